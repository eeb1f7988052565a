#pragma once

#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/FactoryPresets.h"
#include "vapella/ParameterIndex.h"
#include "vapella/ReverbController.h"

#include <array>

// The factory presets as the network receives them: normalised rows turned into plain
// values through the plug-in's own parameter ranges.
namespace vapella::testing
{

inline const std::array<juce::NormalisableRange<float>, parameterCount>& parameterRanges()
{
    static const auto ranges = []
    {
        AudioPluginAudioProcessor processor;
        std::array<juce::NormalisableRange<float>, parameterCount> result;
        const auto& parameters = processor.getParameters();

        for (int i = 0; i < parameterCount; ++i)
            result[(size_t) i] = dynamic_cast<const juce::RangedAudioParameter&> (*parameters[i]).getNormalisableRange();

        return result;
    }();

    return ranges;
}

// The plain value a parameter holds at a normalised position: ints rounded to their
// steps, bools on from 0.5.
inline double plainValue (int index, double normalised)
{
    const auto& range = parameterRanges()[(size_t) index];
    return range.snapToLegalValue (range.convertFrom0to1 ((float) normalised));
}

inline double normalisedValue (int index, double plain)
{
    return parameterRanges()[(size_t) index].convertTo0to1 ((float) plain);
}

// Every parameter's plain value at its default.
inline std::array<double, parameterCount> defaultValues()
{
    AudioPluginAudioProcessor processor;
    std::array<double, parameterCount> values {};

    for (int index = 0; index < parameterCount; ++index)
    {
        const auto& parameter = dynamic_cast<const juce::RangedAudioParameter&> (*processor.getParameters()[index]);
        values[(size_t) index] = plainValue (index, parameter.getDefaultValue());
    }

    return values;
}

// Hands every parameter of preset number (1..9) to the controller in index order, as the
// processor does after a preset load.
inline void applyPreset (ReverbController& reverb, int preset)
{
    const auto& row = factoryPresets[(size_t) (preset - 1)];

    for (int i = 0; i < parameterCount; ++i)
        reverb.setParameter (i, row[(size_t) i], plainValue (i, row[(size_t) i]));
}

} // namespace vapella::testing
