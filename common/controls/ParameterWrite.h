#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Parameter access for the displays that edit parameters without a change gesture.

// The parameter's value in its own units (Hz, dB, a choice index, 0 or 1), snapped to a legal
// value as the tree's raw value is.
float plainValueOf (const juce::RangedAudioParameter& parameter);

// Sets the normalised value, limited to 0..1, and notifies the host and the listeners. The
// framework hands the host whatever it is given; only the parameter itself would clamp.
void writeNormalised (juce::RangedAudioParameter& parameter, float normalisedValue);

// Sets a choice (or any value in the parameter's own units) snapped to a legal value.
void writeChoice (juce::RangedAudioParameter& parameter, int choice);

// Flips a two-valued setting between its ends: 0 when its normalised value is above 0, else 1.
void writeToggled (juce::RangedAudioParameter& parameter);
