/*
 * Checks the processor's parameter layout against fixed expectations: count, order and IDs; a
 * single group holding everything; each range, step and default; skewed mappings worked out by
 * hand; clamping of out-of-range plain values; display texts; and parsing of typed decibel texts.
 * The helpers find a parameter by ID and sort it into floating, integer or boolean by its dynamic
 * type. Each test builds a fresh processor and works only through convertFrom0to1, convertTo0to1,
 * getText and getValueForText. The range table has to follow the index order of
 * vapella::parameterIds, because it is checked row by row against that order.
 */
#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/ParameterLayout.h"

#include "common/plugin/HostParameters.h"

#include <gtest/gtest.h>

namespace
{

// EXPECT_NE reports a missing ID with the ID in the message but does not stop the test.
juce::RangedAudioParameter& parameter (AudioPluginAudioProcessor& processor, const char* id)
{
    auto* found = processor.getValueTreeState().getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}

enum class Kind { floating, integer, boolean };

// The bool type is tested before the int type; any parameter that is neither counts as floating,
// whatever its class.
Kind kindOf (const juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<const BoolParameter*> (p) != nullptr)
        return Kind::boolean;
    if (dynamic_cast<const IntParameter*> (p) != nullptr)
        return Kind::integer;
    return Kind::floating;
}

TEST (ParameterLayout, FortySixParametersInIndexOrderNamedByTheirIds)
{
    AudioPluginAudioProcessor processor;
    const auto& all = processor.getParameters();
    // ASSERT stops the test before the loop could index past the end of the parameter list.
    ASSERT_EQ (all.size(), vapella::parameterCount);

    int floats = 0, ints = 0, bools = 0;
    for (int index = 0; index < vapella::parameterCount; ++index)
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[index]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (vapella::parameterIds[(size_t) index]));
        // The name, even when allowed up to 100 characters, must be exactly the ID.
        EXPECT_EQ (ranged->getName (100), ranged->getParameterID());
        EXPECT_EQ (ranged->getLabel(), juce::String());
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_EQ (ranged->getVersionHint(), 0);
        const auto kind = kindOf (ranged);
        floats += kind == Kind::floating;
        ints += kind == Kind::integer;
        bools += kind == Kind::boolean;
    }
    // 26 + 12 + 8 = 46, so the three kinds together account for every parameter.
    EXPECT_EQ (floats, 26);
    EXPECT_EQ (ints, 12);
    EXPECT_EQ (bools, 8);

    // Spot checks that the index names and the IDs agree.
    EXPECT_STREQ (vapella::parameterIds[vapella::LineDecay], "LineDecay");
    EXPECT_STREQ (vapella::parameterIds[vapella::CrossSeed], "CrossSeed");
    EXPECT_STREQ (vapella::parameterIds[vapella::Interpolation], "Interpolation");
}

TEST (ParameterLayout, OneGroupHoldsEveryParameter)
{
    AudioPluginAudioProcessor processor;
    const auto& tree = processor.getParameterTree();
    const auto subgroups = tree.getSubgroups (false);
    // getSubgroups (false) lists direct children only; with exactly one group and no parameters
    // directly on the root, every parameter sits in that group.
    ASSERT_EQ (subgroups.size(), 1);
    EXPECT_EQ (subgroups[0]->getID(), "Vapella_ID");
    EXPECT_EQ (subgroups[0]->getName(), "Vapella");
    EXPECT_EQ (subgroups[0]->getSeparator(), "|");
    EXPECT_EQ (subgroups[0]->getParameters (false).size(), vapella::parameterCount);
    EXPECT_EQ (tree.getParameters (false).size(), 0);
}

struct RangeCase
{
    const char* id;
    Kind kind;
    float start, end, defaultValue;
};

TEST (ParameterLayout, RangesAndDefaults)
{
    // One row per parameter, in index order: ID, kind, plain range start and end, and the default
    // in plain units.
    const RangeCase cases[] = {
        { "InputMix", Kind::floating, 0, 1, 0 },          { "PreDelay", Kind::integer, 0, 1000, 0 },
        { "HighPass", Kind::floating, 20, 1000, 20 },      { "LowPass", Kind::floating, 400, 20000, 20000 },
        { "TapCount", Kind::integer, 1, 50, 1 },           { "TapLength", Kind::integer, 0, 500, 0 },
        { "TapGain", Kind::floating, 0, 1, 0.5f },         { "TapDecay", Kind::floating, 0, 1, 0 },
        { "DiffusionEnabled", Kind::boolean, 0, 1, 0 },    { "DiffusionStages", Kind::integer, 1, 8, 1 },
        { "DiffusionDelay", Kind::integer, 10, 100, 10 },  { "DiffusionFeedback", Kind::floating, 0, 1, 0 },
        { "LineCount", Kind::integer, 1, 12, 1 },          { "LineDelay", Kind::floating, 20, 1000, 20 },
        { "LineDecay", Kind::floating, 0.05f, 60, 1 },     { "LateDiffusionEnabled", Kind::boolean, 0, 1, 0 },
        { "LateDiffusionStages", Kind::integer, 1, 8, 1 }, { "LateDiffusionDelay", Kind::integer, 10, 100, 10 },
        { "LateDiffusionFeedback", Kind::floating, 0, 1, 0.5f },
        { "PostLowShelfGain", Kind::floating, 0, 1, 0.5f },
        { "PostLowShelfFrequency", Kind::floating, 20, 1000, 1000 },
        { "PostHighShelfGain", Kind::floating, 0, 1, 0.5f },
        { "PostHighShelfFrequency", Kind::floating, 400, 20000, 20000 },
        { "PostCutoffFrequency", Kind::floating, 400, 20000, 20000 },
        { "EarlyDiffusionModAmount", Kind::floating, 0, 2.5f, 0 },
        { "EarlyDiffusionModRate", Kind::floating, 0, 5, 0.5f },
        { "LineModAmount", Kind::floating, 0, 2.5f, 0 },   { "LineModRate", Kind::floating, 0, 5, 0.5f },
        { "LateDiffusionModAmount", Kind::floating, 0, 2.5f, 0 },
        { "LateDiffusionModRate", Kind::floating, 0, 5, 0.5f },
        { "TapSeed", Kind::integer, 1, 1000000, 1 },       { "DiffusionSeed", Kind::integer, 1, 1000000, 1 },
        { "DelaySeed", Kind::integer, 1, 1000000, 1 },     { "PostDiffusionSeed", Kind::integer, 1, 1000000, 1 },
        { "CrossSeed", Kind::floating, 0, 1, 0 },          { "DryOut", Kind::floating, 0, 1, 1 },
        { "PredelayOut", Kind::floating, 0, 1, 0 },        { "EarlyOut", Kind::floating, 0, 1, 0 },
        { "MainOut", Kind::floating, 0, 1, 0 },            { "HiPassEnabled", Kind::boolean, 0, 1, 0 },
        { "LowPassEnabled", Kind::boolean, 0, 1, 0 },      { "LowShelfEnabled", Kind::boolean, 0, 1, 0 },
        { "HighShelfEnabled", Kind::boolean, 0, 1, 0 },    { "CutoffEnabled", Kind::boolean, 0, 1, 0 },
        { "LateStageTap", Kind::floating, 0, 1, 0.5f },    { "Interpolation", Kind::boolean, 0, 1, 0 },
    };
    // Guards that the table covers every parameter, so the ID-order check in the loop reaches each
    // index.
    ASSERT_EQ (std::size (cases), (size_t) vapella::parameterCount);

    AudioPluginAudioProcessor processor;
    for (size_t index = 0; index < std::size (cases); ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE (c.id);
        EXPECT_STREQ (vapella::parameterIds[index], c.id);
        auto& p = parameter (processor, c.id);
        EXPECT_EQ (kindOf (&p), c.kind);
        const auto& range = p.getNormalisableRange();
        EXPECT_EQ (range.start, c.start);
        EXPECT_EQ (range.end, c.end);
        // Floats are continuous with interval 0; integers and booleans step by 1.
        EXPECT_EQ (range.interval, c.kind == Kind::floating ? 0.0f : 1.0f);
        // The default is held normalised, so it is mapped back to plain units first; FLOAT_EQ
        // allows a few ulps because a skewed default does not return exactly.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), c.defaultValue);
        // Normalised 0 and 1 give exactly the ends of the range.
        EXPECT_EQ (p.convertFrom0to1 (0.0f), c.start);
        EXPECT_EQ (p.convertFrom0to1 (1.0f), c.end);
    }
}

struct SkewCase
{
    const char* id;
    float normalised;
    float plain;
};

TEST (ParameterLayout, SkewedRangesMapNormalisedValues)
{
    // Values of start + (b^x - 1) / (b - 1) x (end - start) worked out by hand.
    const SkewCase cases[] = {
        { "HighPass", 0.5f, 216.0f },                 // 20 + 3 / 15 x 980
        { "LowPass", 0.5f, 4320.0f },                 // 400 + 3 / 15 x 19600
        { "TapGain", 0.5f, 0.090909f },               // 9 / 99
        { "LineDelay", 0.5f, 109.0909f },             // 20 + 9 / 99 x 980
        { "LineDecay", 0.5f, 1.887673f },             // 0.05 + 30.6228 / 999 x 59.95
        { "LineModRate", 0.5f, 0.454545f },           // 9 / 99 x 5
        { "DryOut", 0.5f, 0.240253f },                // 2.16228 / 9
        { "TapGain", 0.851646f, 0.5f },               // defaults back from their normalised positions
        { "LineDecay", 0.408701f, 1.0f },
        { "EarlyDiffusionModRate", 0.518713f, 0.5f },
        { "PostLowShelfFrequency", 1.0f, 1000.0f },
    };

    AudioPluginAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (processor, c.id);
        // The figures are given to six or seven digits.
        EXPECT_NEAR (p.convertFrom0to1 (c.normalised), c.plain, std::abs (c.plain) * 5.0e-6f);
        // The reverse mapping gets an absolute tolerance, since normalised values all lie in 0..1.
        EXPECT_NEAR (p.convertTo0to1 (c.plain), c.normalised, 2.0e-6f);
    }
}

TEST (ParameterLayout, PlainValuesOutsideARangeAreClampedBeforeNormalising)
{
    AudioPluginAudioProcessor processor;
    auto& highPass = parameter (processor, "HighPass");
    // convertTo0to1 clamps first: 5000 Hz above the 1000 Hz end gives exactly 1, and 1 Hz below
    // the 20 Hz start gives exactly 0.
    EXPECT_EQ (highPass.convertTo0to1 (5000.0f), 1.0f);
    EXPECT_EQ (highPass.convertTo0to1 (1.0f), 0.0f);
    // The free skewing helper clamps the same way: -50 below the 20..1000 range gives 0.
    EXPECT_EQ (vapella::skewedTo0to1 (20.0f, 1000.0f, -50.0f, 16.0), 0.0f);
}

struct TextCase
{
    const char* id;
    float plain;
    const char* text;
};

TEST (ParameterLayout, ValueTexts)
{
    // Floats show two decimals and integers whole numbers, followed by a space and the unit, which
    // may be empty as in "0.50 ". The level outputs show gain in decibels: 0.5 gives 20 log10 0.5
    // = -6.02 dB, 0.1 gives -20 dB, and 0 gives "0".
    const TextCase cases[] = {
        { "InputMix", 0.5f, "0.50 " },
        { "TapSeed", 123.0f, "123 " },
        { "LineCount", 8.0f, "8 parallel delay" },
        { "PreDelay", 250.0f, "250 ms" },
        { "LineDecay", 1.0f, "1.00 s" },
        { "HighPass", 216.0f, "216.00 Hz" },
        { "TapCount", 18.0f, "18 taps" },
        { "DiffusionStages", 4.0f, "4 stages" },
        { "DryOut", 1.0f, "0.00 dB" },
        { "DryOut", 0.0f, "0" },
        { "DryOut", 0.5f, "-6.02 dB" },
        { "MainOut", 0.1f, "-20.00 dB" },
    };

    AudioPluginAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (processor, c.id);
        // Passing a maximum length of 0 and of 3 both yield the full text.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 0), juce::String (c.text));
        // The host's length limit does not shorten the texts.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 3), juce::String (c.text));
    }
}

struct TypedCase
{
    const char* typed;
    const char* shown;
};

TEST (ParameterLayout, TypedDecibelsComeBackAsTheSameLevel)
{
    // The cases run in order on one parameter, so a text that fails to parse leaves the -12 dB set
    // by the case before it. The unit is optional, surrounding spaces are trimmed, "-inf dB" gives
    // silence, and +3 dB clamps to unity.
    const TypedCase cases[] = {
        { "-6.02 dB", "-6.02 dB" }, { "0.00 dB", "0.00 dB" },     { "-0.01 dB", "-0.01 dB" },
        { "-3.00 dB", "-3.00 dB" }, { "-12.34 dB", "-12.34 dB" }, { "-40.00 dB", "-40.00 dB" },
        { "-60.00 dB", "-60.00 dB" },
        { "0", "0" },               // the text of silence
        { "-6.02", "-6.02 dB" },    // typed without the unit
        { "-6.02dB", "-6.02 dB" },
        { " -20 dB ", "-20.00 dB" },
        { "-inf dB", "0" },
        { "+3 dB", "0.00 dB" },     // above the range: clamped to unity gain
        { "-12 dB", "-12.00 dB" },
        { "abc", "-12.00 dB" },     // no number: the level stays
        { "nan", "-12.00 dB" },
        { "inf", "-12.00 dB" },
        { "", "-12.00 dB" },
    };

    AudioPluginAudioProcessor processor;
    // All four output-level parameters must parse and show decibels the same way.
    for (const auto* id : { "DryOut", "PredelayOut", "EarlyOut", "MainOut" })
    {
        auto& p = parameter (processor, id);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + " typed \"" + c.typed + "\"");
            // setValueNotifyingHost carries the level from one case to the next, which the
            // unparseable rows rely on.
            p.setValueNotifyingHost (p.getValueForText (c.typed));
            EXPECT_EQ (p.getCurrentValueAsText(), juce::String (c.shown));
        }
    }
}

TEST (ParameterLayout, ShownTextsReadBackAsTheSameValue)
{
    AudioPluginAudioProcessor processor;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        SCOPED_TRACE (ranged->getParameterID());
        if (ranged->getParameterID() == "LateStageTap" || kindOf (ranged) == Kind::boolean)
            continue;
        // The round trip is tried at both ends of the range and at two points between them.
        for (const auto normalised : { 0.0f, 0.3f, 0.77f, 1.0f })
        {
            const auto text = ranged->getText (normalised, 0);
            // Texts are compared rather than values, so parsing may land on a slightly different
            // value as long as it prints the same text.
            EXPECT_EQ (ranged->getText (ranged->getValueForText (text), 0), text);
        }
    }
}

} // namespace
