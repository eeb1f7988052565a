/*
 * Builds the plug-in's parameter set as one group of ranged parameters, each with a linear or
 * exponentially skewed range and a text function that appends a unit. skewedFrom0to1 and
 * skewedTo0to1 are the forward and inverse mappings behind the skewed ranges. gainToDecibelText
 * and decibelTextToGain turn output gains into decibel text and back.
 */
#include "vapella/ParameterLayout.h"

#include "common/plugin/HostParameters.h"

#include <cmath>
#include <limits>

namespace vapella
{

// Indexed by ParameterIndex. Each entry must match the id string written out in the matching add
// call below, because createParameterLayout does not read this array.
const std::array<const char*, parameterCount> parameterIds {
    "InputMix", "PreDelay", "HighPass", "LowPass", "TapCount", "TapLength", "TapGain", "TapDecay",
    "DiffusionEnabled", "DiffusionStages", "DiffusionDelay", "DiffusionFeedback", "LineCount",
    "LineDelay", "LineDecay", "LateDiffusionEnabled", "LateDiffusionStages", "LateDiffusionDelay",
    "LateDiffusionFeedback", "PostLowShelfGain", "PostLowShelfFrequency", "PostHighShelfGain",
    "PostHighShelfFrequency", "PostCutoffFrequency", "EarlyDiffusionModAmount", "EarlyDiffusionModRate",
    "LineModAmount", "LineModRate", "LateDiffusionModAmount", "LateDiffusionModRate", "TapSeed",
    "DiffusionSeed", "DelaySeed", "PostDiffusionSeed", "CrossSeed", "DryOut", "PredelayOut", "EarlyOut",
    "MainOut", "HiPassEnabled", "LowPassEnabled", "LowShelfEnabled", "HighShelfEnabled", "CutoffEnabled",
    "LateStageTap", "Interpolation"
};

namespace
{

// A larger base gives more knob travel to the low end: at half travel, base 16 reaches a fifth of
// the span, base 100 about 9 percent and base 1000 about 3 percent.
constexpr double frequencySkewBase = 16.0;
constexpr double gainAndTimeSkewBase = 100.0;
constexpr double decaySkewBase = 1000.0;
constexpr double outputLevelSkewBase = 10.0;

// Id, display name and separator of the single group that holds every parameter.
const juce::String groupId { "Vapella_ID" };
const juce::String groupName { "Vapella" };
const juce::String groupSeparator { "|" };

using Parameter = std::unique_ptr<juce::RangedAudioParameter>;

// The version-0 id and the display name are both id. The parse function is attached only when one
// is given; otherwise the framework's default parsing stays.
Parameter makeFloatParameter (const char* id, juce::NormalisableRange<float> range, float defaultValue,
                              std::function<juce::String (float, int)> toText,
                              std::function<float (const juce::String&)> fromText = {})
{
    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (std::move (toText));
    if (fromText != nullptr)
        attributes = attributes.withValueFromStringFunction (std::move (fromText));
    return std::make_unique<FloatParameter> (juce::ParameterID { id, 0 }, id, std::move (range),
                                                        defaultValue, attributes);
}

// No text functions, so the framework's default formatting and parsing apply.
Parameter makeFloatParameter (const char* id, juce::NormalisableRange<float> range, float defaultValue)
{
    return std::make_unique<FloatParameter> (juce::ParameterID { id, 0 }, id, std::move (range),
                                                        defaultValue);
}

Parameter makeIntParameter (const char* id, int minimum, int maximum, int defaultValue,
                            std::function<juce::String (int, int)> toText)
{
    return std::make_unique<IntParameter> (
        juce::ParameterID { id, 0 }, id, minimum, maximum, defaultValue,
        juce::AudioParameterIntAttributes().withStringFromValueFunction (std::move (toText)));
}

Parameter makeBoolParameter (const char* id, const juce::String& name, bool defaultValue)
{
    // Unlike the other makers, this one takes the display name separately from the id.
    return std::make_unique<BoolParameter> (juce::ParameterID { id, 0 }, name, defaultValue);
}

std::unique_ptr<juce::AudioProcessorParameterGroup> makeParameterGroup()
{
    return std::make_unique<juce::AudioProcessorParameterGroup> (groupId, groupName, groupSeparator);
}

std::function<juce::String (float, int)> floatText (const juce::String& unit)
{
    // Captures the unit by value so the function outlives the argument. The second argument,
    // JUCE's maximum string length, is ignored.
    return [unit] (float value, int) { return floatParameterText (value, unit); };
}

std::function<juce::String (int, int)> intText (const juce::String& unit)
{
    return [unit] (int value, int) { return intParameterText (value, unit); };
}

std::function<juce::String (float, int)> decibelText()
{
    return [] (float value, int) { return gainToDecibelText (value); };
}

} // namespace

float skewedFrom0to1 (float start, float end, float normalised, double base)
{
    // Maps 0..1 along (base^x - 1)/(base - 1), so 0 gives start and 1 gives end. With 20..1000 Hz
    // and base 16, x = 0.5 gives 20 + 3/15 x 980 = 216 Hz.
    const auto span = (double) (end - start);
    return (float) ((double) start + (std::pow (base, (double) normalised) - 1.0) / (base - 1.0) * span);
}

float skewedTo0to1 (float start, float end, float value, double base)
{
    // A value outside the range would take the logarithm of zero or less.
    const auto clamped = juce::jlimit (start, end, value);
    // Inverse of skewedFrom0to1: t runs from 1 to base, so its base-base logarithm runs from 0 to
    // 1. For example, 216 Hz in 20..1000 with base 16 gives t = 4, and log16(4) = 0.5.
    const auto t = (clamped - start) / (end - start) * (float) (base - 1.0) + 1.0f;
    return (float) ((double) std::log (t) / std::log (base));
}

juce::NormalisableRange<float> linearRange (float start, float end)
{
    return { start, end };
}

juce::NormalisableRange<float> skewedRange (float start, float end, double base)
{
    // Both lambdas capture base by value and get start and end from the range, so the range needs
    // no other state.
    return { start, end,
             [base] (float s, float e, float x) { return skewedFrom0to1 (s, e, x, base); },
             [base] (float s, float e, float v) { return skewedTo0to1 (s, e, v, base); } };
}

juce::String floatParameterText (float value, const juce::String& unit)
{
    // Two decimals, a space, then the unit; an empty unit leaves a trailing space, as in "0.50 ".
    return juce::String (value, 2) + " " + unit;
}

juce::String intParameterText (int value, const juce::String& unit)
{
    return juce::String (value) + " " + unit;
}

juce::String gainToDecibelText (float gain)
{
    // Gain 0 reads "0" rather than minus infinity. Gain 1 reads "0.00 dB" and gain 0.5 about
    // "-6.02 dB".
    if (gain == 0.0f)
        return "0";
    return juce::String (20.0f * std::log10 (gain), 2) + " dB";
}

float decibelTextToGain (const juce::String& text)
{
    const auto trimmed = text.trim();
    // "0" and any text starting with -inf both mean silence, so the text written for gain 0 reads
    // back as 0.
    if (trimmed == "0" || trimmed.startsWithIgnoreCase ("-inf"))
        return 0.0f;

    double decibels = 0.0;
    // Text that is not a number gives NaN, not a gain. A number such as -6 gives 10^(-0.3), about
    // 0.501.
    if (! hostparameters::parseNumber (trimmed, decibels))
        return std::numeric_limits<float>::quiet_NaN();
    return std::pow (10.0f, (float) decibels / 20.0f);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const auto b16 = frequencySkewBase;
    const auto b100 = gainAndTimeSkewBase;
    const auto b1000 = decaySkewBase;

    auto group = makeParameterGroup();
    auto add = [&group] (Parameter parameter) { group->addChild (std::move (parameter)); };
    // Output levels are gains 0..1 on a base-10 skew, shown and typed in decibels.
    auto level = [&add] (const char* id, float defaultValue)
    {
        add (makeFloatParameter (id, skewedRange (0.0f, 1.0f, outputLevelSkewBase), defaultValue, decibelText(),
                                 [] (const juce::String& text) { return decibelTextToGain (text); }));
    };

    // The adds must follow ParameterIndex order, InputMix first, because the indexes count the
    // order of creation.
    add (makeFloatParameter ("InputMix", linearRange (0.0f, 1.0f), 0.0f, floatText ("")));
    add (makeIntParameter ("PreDelay", 0, 1000, 0, intText ("ms")));
    add (makeFloatParameter ("HighPass", skewedRange (20.0f, 1000.0f, b16), 20.0f, floatText ("Hz")));
    add (makeFloatParameter ("LowPass", skewedRange (400.0f, 20000.0f, b16), 20000.0f, floatText ("Hz")));
    // The maximum of 50 equals MultitapDelay::maxTaps.
    add (makeIntParameter ("TapCount", 1, 50, 1, intText ("taps")));
    add (makeIntParameter ("TapLength", 0, 500, 0, intText ("ms")));
    add (makeFloatParameter ("TapGain", skewedRange (0.0f, 1.0f, b100), 0.5f, floatText ("")));
    add (makeFloatParameter ("TapDecay", linearRange (0.0f, 1.0f), 0.0f, floatText ("")));
    add (makeBoolParameter ("DiffusionEnabled", "DiffusionEnabled", false));
    add (makeIntParameter ("DiffusionStages", 1, 8, 1, intText ("stages")));
    add (makeIntParameter ("DiffusionDelay", 10, 100, 10, intText ("ms")));
    add (makeFloatParameter ("DiffusionFeedback", linearRange (0.0f, 1.0f), 0.0f, floatText ("")));
    add (makeIntParameter ("LineCount", 1, 12, 1, intText ("parallel delay")));
    add (makeFloatParameter ("LineDelay", skewedRange (20.0f, 1000.0f, b100), 20.0f, floatText ("ms")));
    // The 1 s default lies far below mid-travel: with base 1000, half travel is 0.05 + 0.0307 x
    // 59.95, about 1.89 s.
    add (makeFloatParameter ("LineDecay", skewedRange (0.05f, 60.0f, b1000), 1.0f, floatText ("s")));
    add (makeBoolParameter ("LateDiffusionEnabled", "LateDiffusionEnabled", false));
    add (makeIntParameter ("LateDiffusionStages", 1, 8, 1, intText ("stages")));
    add (makeIntParameter ("LateDiffusionDelay", 10, 100, 10, intText ("ms")));
    add (makeFloatParameter ("LateDiffusionFeedback", linearRange (0.0f, 1.0f), 0.5f, floatText ("")));
    add (makeFloatParameter ("PostLowShelfGain", skewedRange (0.0f, 1.0f, b100), 0.5f, floatText ("")));
    add (makeFloatParameter ("PostLowShelfFrequency", skewedRange (20.0f, 1000.0f, b16), 1000.0f, floatText ("Hz")));
    add (makeFloatParameter ("PostHighShelfGain", skewedRange (0.0f, 1.0f, b100), 0.5f, floatText ("")));
    add (makeFloatParameter ("PostHighShelfFrequency", skewedRange (400.0f, 20000.0f, b16), 20000.0f, floatText ("Hz")));
    add (makeFloatParameter ("PostCutoffFrequency", skewedRange (400.0f, 20000.0f, b16), 20000.0f, floatText ("Hz")));
    add (makeFloatParameter ("EarlyDiffusionModAmount", linearRange (0.0f, 2.5f), 0.0f, floatText ("")));
    add (makeFloatParameter ("EarlyDiffusionModRate", skewedRange (0.0f, 5.0f, b100), 0.5f, floatText ("Hz")));
    add (makeFloatParameter ("LineModAmount", linearRange (0.0f, 2.5f), 0.0f, floatText ("")));
    add (makeFloatParameter ("LineModRate", skewedRange (0.0f, 5.0f, b100), 0.5f, floatText ("Hz")));
    add (makeFloatParameter ("LateDiffusionModAmount", linearRange (0.0f, 2.5f), 0.0f, floatText ("")));
    add (makeFloatParameter ("LateDiffusionModRate", skewedRange (0.0f, 5.0f, b100), 0.5f, floatText ("Hz")));
    // Seeds are whole numbers from 1 to 1000000, and their text has no unit.
    add (makeIntParameter ("TapSeed", 1, 1000000, 1, intText ("")));
    add (makeIntParameter ("DiffusionSeed", 1, 1000000, 1, intText ("")));
    add (makeIntParameter ("DelaySeed", 1, 1000000, 1, intText ("")));
    add (makeIntParameter ("PostDiffusionSeed", 1, 1000000, 1, intText ("")));
    add (makeFloatParameter ("CrossSeed", linearRange (0.0f, 1.0f), 0.0f, floatText ("")));
    // DryOut defaults to gain 1 (0.00 dB), and the other three levels default to gain 0.
    level ("DryOut", 1.0f);
    level ("PredelayOut", 0.0f);
    level ("EarlyOut", 0.0f);
    level ("MainOut", 0.0f);
    add (makeBoolParameter ("HiPassEnabled", "HiPassEnabled", false));
    add (makeBoolParameter ("LowPassEnabled", "LowPassEnabled", false));
    add (makeBoolParameter ("LowShelfEnabled", "LowShelfEnabled", false));
    add (makeBoolParameter ("HighShelfEnabled", "HighShelfEnabled", false));
    add (makeBoolParameter ("CutoffEnabled", "CutoffEnabled", false));
    // The only float parameter without text functions, so it uses the framework's default
    // formatting.
    add (makeFloatParameter ("LateStageTap", linearRange (0.0f, 1.0f), 0.5f));
    add (makeBoolParameter ("Interpolation", "Interpolation", false));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The whole group moves into the layout, so every parameter sits under the one Vapella group.
    layout.add (std::move (group));
    return layout;
}

} // namespace vapella
