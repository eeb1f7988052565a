#include "common/plugin/ParameterState.h"

#include "common/plugin/HostParameters.h"

namespace parameterstate
{

juce::ValueTree sanitise (const juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& stored)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    juce::ValueTree result (parameters.state.getType());
    bool namesAParameter = false;
    for (const auto& child : stored)
    {
        auto copy = child.createCopy();
        if (auto* parameter = parameters.getParameter (child[idKey].toString()))
        {
            namesAParameter = true;
            double value = 0.0;
            if (copy.hasProperty (valueKey) && ! hostparameters::parseNumber (copy[valueKey].toString(), value))
                copy.setProperty (valueKey, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        }
        result.appendChild (copy, nullptr);
    }
    return namesAParameter ? result : juce::ValueTree();
}

} // namespace parameterstate
