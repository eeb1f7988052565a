/*
 * Reads a parameter in its own units, or writes one through setValueNotifyingHost without a change
 * gesture; every write passes writeNormalised's 0..1 clamp.
 */
#include "common/controls/ParameterWrite.h"

float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

void writeNormalised (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
}

void writeChoice (juce::RangedAudioParameter& parameter, int choice)
{
    const auto& range = parameter.getNormalisableRange();
    // Snapped before normalising: choice 3 of a range 0..4 with step 1 gives 0.75.
    writeNormalised (parameter, range.convertTo0to1 (range.snapToLegalValue ((float) choice)));
}

void writeToggled (juce::RangedAudioParameter& parameter)
{
    writeNormalised (parameter, parameter.getValue() > 0.0f ? 0.0f : 1.0f);
}
