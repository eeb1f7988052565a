#include "common/plugin/ParameterState.h"

#include "common/plugin/HostParameters.h"

#include <optional>

namespace parameterstate
{
namespace
{

// The plain value the parameter holds once given the stored text, or nothing when the
// stored text may pass as it is.
std::optional<float> legalValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    double number = 0.0;
    if (! hostparameters::parseNumber (text, number))
        return parameter.convertFrom0to1 (parameter.getDefaultValue());

    const auto& range = parameter.getNormalisableRange();
    const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, number);
    const auto legal = parameter.convertFrom0to1 (parameter.convertTo0to1 (clamped));
    const bool outside = number < range.start || number > range.end;
    // In-range values of continuous parameters are left to the framework's snapping, which
    // a saved value has already been through.
    if (outside || (parameter.isDiscrete() && (double) legal != number))
        return legal;
    return std::nullopt;
}

} // namespace

juce::ValueTree sanitise (const juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& stored)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    juce::ValueTree result (parameters.state.getType());
    bool namesAParameter = false;
    for (const auto& child : stored)
    {
        auto copy = child.createCopy();
        if (const auto* parameter = parameters.getParameter (child[idKey].toString()))
        {
            namesAParameter = true;
            if (copy.hasProperty (valueKey))
                if (const auto legal = legalValue (*parameter, copy[valueKey].toString()))
                    copy.setProperty (valueKey, *legal, nullptr);
        }
        result.appendChild (copy, nullptr);
    }
    return namesAParameter ? result : juce::ValueTree();
}

} // namespace parameterstate
