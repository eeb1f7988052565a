/*
 * Compares FloatParameter, IntParameter, BoolParameter and ChoiceParameter with the JUCE parameter
 * classes paired with them. For legal host values the two must agree on defaults, steps, text,
 * stored values and parsed text. Out-of-range or non-finite host values, unparseable text, and
 * non-finite results from custom parsers must still leave a legal value. Each test builds fresh
 * pairs through makePairs, because setValue changes the parameters.
 */
#include "common/plugin/HostParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Each of our parameters beside the framework's parameter it stands in for.
struct Pair
{
    const char* name;
    // Both are held through the shared base class, so every check calls the same virtual interface
    // on each side.
    std::unique_ptr<juce::RangedAudioParameter> ours, framework;
};

std::vector<Pair> makePairs()
{
    const juce::ParameterID id { "p", 0 };
    // A skew of 0.3 makes the mapping between normalised and real values nonlinear, so both sides
    // must convert through the range the same way.
    const juce::NormalisableRange<float> skewed { 20.0f, 20000.0f, 1.0f, 0.3f };
    // The final true makes the skew symmetric about the centre of the range.
    const juce::NormalisableRange<float> symmetric { -5.0f, 5.0f, 0.01f, 0.5f, true };
    const juce::StringArray choices { "Off", "1/4 Beat", "1/2 Beat", "1 Beat" };

    std::vector<Pair> pairs;
    pairs.push_back ({ "float", std::make_unique<FloatParameter> (id, "F", juce::NormalisableRange<float> { 0.0f, 1.0f, 0.01f }, 0.25f),
                       std::make_unique<juce::AudioParameterFloat> (id, "F", juce::NormalisableRange<float> { 0.0f, 1.0f, 0.01f }, 0.25f) });
    pairs.push_back ({ "skewed float", std::make_unique<FloatParameter> (id, "S", skewed, 240.0f),
                       std::make_unique<juce::AudioParameterFloat> (id, "S", skewed, 240.0f) });
    pairs.push_back ({ "symmetric float", std::make_unique<FloatParameter> (id, "Y", symmetric, 0.0f),
                       std::make_unique<juce::AudioParameterFloat> (id, "Y", symmetric, 0.0f) });
    pairs.push_back ({ "int", std::make_unique<IntParameter> (id, "I", 1, 12, 1),
                       std::make_unique<juce::AudioParameterInt> (id, "I", 1, 12, 1) });
    pairs.push_back ({ "bool", std::make_unique<BoolParameter> (id, "B", true),
                       std::make_unique<juce::AudioParameterBool> (id, "B", true) });
    pairs.push_back ({ "choice", std::make_unique<ChoiceParameter> (id, "C", choices, 2),
                       std::make_unique<juce::AudioParameterChoice> (id, "C", choices, 2) });
    return pairs;
}

bool isLegal (const juce::RangedAudioParameter& p)
{
    const auto v = p.getValue();
    // A legal value is finite and lies within 0..1.
    if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
        return false;
    if (! p.isDiscrete())
        return true;
    // A discrete parameter reads back one of its steps exactly.
    const auto steps = (float) (p.getNumSteps() - 1);
    return std::abs (v * steps - std::round (v * steps)) < 1.0e-5f;
}

TEST (HostParameters, LegalHostValuesBehaveAsTheFrameworkParameters)
{
    for (auto& pair : makePairs())
    {
        EXPECT_EQ (pair.ours->getDefaultValue(), pair.framework->getDefaultValue()) << pair.name;
        EXPECT_EQ (pair.ours->getNumSteps(), pair.framework->getNumSteps()) << pair.name;
        EXPECT_EQ (pair.ours->isDiscrete(), pair.framework->isDiscrete()) << pair.name;
        EXPECT_EQ (pair.ours->isBoolean(), pair.framework->isBoolean()) << pair.name;

        // 41 normalised values from 0 to 1, 0.025 apart.
        for (int i = 0; i <= 40; ++i)
        {
            const auto normalised = (float) i / 40.0f;
            pair.ours->setValue (normalised);
            pair.framework->setValue (normalised);
            EXPECT_EQ (pair.ours->getText (normalised, 0), pair.framework->getText (normalised, 0)) << pair.name << " " << normalised;
            EXPECT_EQ (pair.ours->getCurrentValueAsText(), pair.framework->getCurrentValueAsText()) << pair.name << " " << normalised;
            // Stored values are compared for every kind except bool; for bool only text and
            // parsing must match.
            if (! pair.ours->isBoolean())
                EXPECT_EQ (pair.ours->getValue(), pair.framework->getValue()) << pair.name << " " << normalised;

            // Text made by the framework must parse to the same normalised value on both sides.
            const auto text = pair.framework->getText (normalised, 0);
            EXPECT_EQ (pair.ours->getValueForText (text), pair.framework->getValueForText (text)) << pair.name << " " << text;
        }
    }
}

TEST (HostParameters, HostValuesOutsideTheRangeOrNotFiniteLeaveALegalValue)
{
    struct Case
    {
        float hostValue;
        bool keepsPrevious; // not finite: ignored; else clamped to the nearer end
        float end;
    };
    const Case cases[] = { { nan, true, 0 }, { inf, true, 0 }, { -inf, true, 0 }, { -1.0f, false, 0 }, { 2.0f, false, 1 } };

    for (auto& pair : makePairs())
    {
        for (const auto& c : cases)
        {
            // Setting 0.5 first gives a known previous value. Discrete types snap it, so it is
            // read back rather than assumed.
            pair.ours->setValue (0.5f);
            const auto before = pair.ours->getValue();
            pair.ours->setValue (c.hostValue);
            EXPECT_TRUE (isLegal (*pair.ours)) << pair.name << " " << c.hostValue;
            EXPECT_EQ (pair.ours->getValue(), c.keepsPrevious ? before : c.end) << pair.name << " " << c.hostValue;
            // getText must produce text even for the raw bad host value, not only for the stored
            // one.
            EXPECT_FALSE (pair.ours->getText (c.hostValue, 0).isEmpty()) << pair.name << " " << c.hostValue;
        }
    }
}

TEST (HostParameters, DiscreteParametersStoreTheSnappedValue)
{
    const juce::ParameterID id { "p", 0 };
    BoolParameter toggle (id, "B", false);
    // A bool snaps at 0.5: 0.44 stores 0, and 0.5 stores 1.
    toggle.setValue (0.44f);
    EXPECT_EQ (toggle.getValue(), 0.0f);
    toggle.setValue (0.5f);
    EXPECT_EQ (toggle.getValue(), 1.0f);

    // Four choices sit at 0, 1/3, 2/3 and 1; 0.44 is nearest to 1/3.
    ChoiceParameter choice (id, "C", { "a", "b", "c", "d" }, 0);
    choice.setValue (0.44f);
    EXPECT_EQ (choice.getIndex(), 1);
    EXPECT_FLOAT_EQ (choice.getValue(), 1.0f / 3.0f);

    // Twelve values 1..12 sit 1/11 apart; 0.44 x 11 = 4.84 rounds to step 5, the value 6.
    IntParameter whole (id, "I", 1, 12, 1);
    whole.setValue (0.44f);
    EXPECT_EQ (whole.get(), 6);
    // The stored normalised value is step 5 of 11, not the 0.44 that was given.
    EXPECT_FLOAT_EQ (whole.getValue(), 5.0f / 11.0f);
}

TEST (HostParameters, TextThatIsNotAValueGivesTheCurrentValue)
{
    for (auto& pair : makePairs())
    {
        pair.ours->setValue (1.0f);
        // 1e999 overflows to infinity, so it counts as not a value; 1.0 is the value set just
        // above.
        for (const char* text : { "nan", "NaN", "inf", "-inf", "", "   ", "abc", "-", ".", "1e999" })
            EXPECT_EQ (pair.ours->getValueForText (text), 1.0f) << pair.name << " '" << text << "'";
    }
}

TEST (HostParameters, TypedNumbersAreReadAndLimitedToTheRange)
{
    const juce::ParameterID id { "p", 0 };
    FloatParameter level (id, "F", { -24.0f, 24.0f, 0.01f }, 0.0f);
    EXPECT_FLOAT_EQ (level.getValueForText ("12"), 0.75f);       // (12 + 24) / 48
    EXPECT_FLOAT_EQ (level.getValueForText (" -6 dB"), 0.375f);  // a unit after the number is ignored
    EXPECT_FLOAT_EQ (level.getValueForText ("+.5e1"), 29.0f / 48.0f);
    // Numbers beyond the range clamp to its ends, 0 and 1.
    EXPECT_EQ (level.getValueForText ("1e30"), 1.0f);
    EXPECT_EQ (level.getValueForText ("-1e30"), 0.0f);

    BoolParameter toggle (id, "B", false);
    // Bool text accepts both words and digits.
    EXPECT_EQ (toggle.getValueForText ("On"), 1.0f);
    EXPECT_EQ (toggle.getValueForText ("no"), 0.0f);
    EXPECT_EQ (toggle.getValueForText ("1"), 1.0f);
    EXPECT_EQ (toggle.getValueForText ("0"), 0.0f);
}

TEST (HostParameters, CustomTextFunctionsAreKeptAndTheirNonFiniteResultsRefused)
{
    const juce::ParameterID id { "p", 0 };
    // A formatter with one decimal and a dB suffix, and a parser that turns -inf into negative
    // infinity.
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([] (float v, int) { return juce::String (v, 1) + " dB"; })
                                .withValueFromStringFunction ([] (const juce::String& t) {
                                    return t == "-inf" ? -std::numeric_limits<float>::infinity() : t.getFloatValue();
                                });
    FloatParameter level (id, "F", { -60.0f, 0.0f, 0.1f }, -6.0f, attributes);
    EXPECT_EQ (level.getCurrentValueAsText(), "-6.0 dB");
    // -30 lies halfway along -60..0, so it parses to 0.5.
    EXPECT_FLOAT_EQ (level.getValueForText ("-30"), 0.5f);
    // The parser's infinite result is refused, and the current normalised value is returned
    // instead.
    EXPECT_EQ (level.getValueForText ("-inf"), level.getValue());
}

TEST (HostParameters, MetaAndAutomationAttributesReachTheHost)
{
    const juce::ParameterID id { "p", 0 };
    // withMeta (true) must show through isMetaParameter, while the parameter stays automatable as
    // by default.
    BoolParameter link (id, "Link", true, juce::AudioParameterBoolAttributes().withMeta (true));
    EXPECT_TRUE (link.isMetaParameter());
    EXPECT_TRUE (link.isAutomatable());
}

} // namespace
