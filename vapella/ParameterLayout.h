#pragma once

#include "vapella/ParameterIndex.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Vapella's 46 parameters: IDs in index order, their ranges, skews, defaults and texts.
// The order of creation is the parameter index everything else uses, and it is the order
// a host sees.
namespace vapella
{

extern const std::array<const char*, parameterCount> parameterIds;

// Skew of base b over [start, end]: start + (b^x - 1) / (b - 1) x (end - start). The
// precision of every step is fixed so that saved normalised values keep meaning the same
// plain values.
float skewedFrom0to1 (float start, float end, float normalised, double base);
float skewedTo0to1 (float start, float end, float value, double base);

juce::NormalisableRange<float> linearRange (float start, float end);
juce::NormalisableRange<float> skewedRange (float start, float end, double base);

// Value texts: "<value with two decimals> <unit>", "<integer> <unit>", and decibels of a
// linear gain ("0" for silence). The space stays when the unit is empty.
juce::String floatParameterText (float value, const juce::String& unit);
juce::String intParameterText (int value, const juce::String& unit);
juce::String gainToDecibelText (float gain);

// Reads what gainToDecibelText writes (and plain dB figures a user types) back as a
// linear gain, so a typed level never collapses to silence. Text that is no number gives
// NaN, which the parameter takes as "keep the current value".
float decibelTextToGain (const juce::String& text);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace vapella
