/*
 * Checks how the processor's parameters reach the host: their order, IDs, names, defaults and
 * default texts; how ranges, skews, steps and choice lists map known points; and how buildEQBands
 * turns the post and decay EQ parameters into a list of bands with type, frequency, Q and linear
 * gain. Most tests build a fresh VelmorAudioProcessor, so settings from one case never carry into
 * another. Table-driven loops over ParameterRow and BandCase rows do most of the checking, and
 * eqBandsEqual is checked for its tolerance and length rules.
 */
#include "ProcessorTestSupport.h"

#include "common/plugin/HostParameters.h"

namespace
{

using namespace velmortest;

// Looks up the parameter at a host-order index. juce::Array::operator[] yields nullptr for an
// index out of range, and dynamic_cast yields nullptr for a parameter that is not ranged, so the
// first test asserts non-null before use.
juce::RangedAudioParameter* parameterAt (VelmorAudioProcessor& processor, int index)
{
    return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
}

// One expected parameter. A null defaultText means the test does not compare the text for that
// row, only the ID, name and default.
struct ParameterRow
{
    int index; // 0-based host order
    const char* id;
    const char* name;
    // In plain units, not normalised; compared with a tolerance of 1e-3.
    float defaultValue;
    const char* defaultText;
};

// Only the listed indices are checked, but the count assertion pins the full layout at 105
// entries.
TEST (VelmorAudioProcessorParameters, HostSeesTheRowsInOrderWithNamesAndDefaults)
{
    // Rows of the layout table, 0-based; texts are the framework's default value texts, with
    // as many decimals as the step has. The tree holds band defaults snapped to their 1 Hz
    // step: 251.9842 reads 252 and 1587.4012 reads 1587.
    const ParameterRow rows[] = {
        { 0, "showviewport", "Show Viewport", 1.0f, "On" },
        { 1, "tsenabled", "TrueStereo Enabled", 1.0f, "On" },
        { 2, "pattern", "Pattern", 1.0f, "1" },
        { 3, "patsync", "Pattern Sync", 0.0f, "Off" },
        { 4, "trigger", "Trigger", 0.0f, "Sync" },
        { 5, "sync", "Sync", 9.0f, "1/1" },
        { 6, "rate", "Rate Hz", 1.0f, nullptr },
        { 16, "split_low", "Split Low", 20.0f, "20" },
        { 17, "split_high", "Split High", 20000.0f, "20000" },
        { 18, "split_slope", "Split Slope", 0.0f, "6dB" },
        { 20, "grid", "Grid", 2.0f, "2" },
        { 21, "seqstep", "Sequencer Step", 2.0f, "2" },
        { 26, "predelay", "Pre-Delay", 0.0f, "0" },
        { 27, "predelaysync", "Pre-Delay Sync", 0.0f, "Off" },
        { 38, "irlowcut", "IR LowCut", 240.0f, "240" },
        { 40, "irlowcutslope", "IR Lowcut Slope", 0.0f, "6dB" },
        { 42, "drywet", "DryWet Mix", 0.25f, nullptr },
        { 43, "algo", "Audio Algorithm", 0.0f, "Simple" },
        { 49, "sendenvon", "Send Env ON", 0.0f, "Off" },
        { 51, "sendenvamt", "Send Env Amount", 0.0f, "0.00" },
        { 52, "sendenvatk", "Send Env Attack", 0.005f, "0.0050" },
        { 55, "sendenvlowcut", "Send Env Lowcut", 20.0f, "20" },
        { 57, "revenvon", "Rev Env ON", 0.0f, "Off" },
        { 63, "revenvlowcut", "Rev Env LowCut", 20.0f, "20" },
        { 64, "revenvhighcut", "Rev Env HighCut", 20000.0f, "20000" },
        { 65, "posteq_band1_mode", "Post EQ Band1 Mode", 1.0f, "Shelf" },
        { 66, "posteq_band1_freq", "Post EQ Band1 Freq", 40.0f, nullptr },
        { 67, "posteq_band1_q", "Post EQ Band1 Q", 0.707f, nullptr },
        { 68, "posteq_band1_gain", "Post EQ Band1 Gain", 0.0f, nullptr },
        { 69, "posteq_band1_bypass", "Post EQ Band1 Bypass", 0.0f, "Off" },
        { 71, "posteq_band2_freq", "Post EQ Band2 Freq", 252.0f, "252" },
        { 76, "posteq_band3_freq", "Post EQ Band3 Freq", 1587.0f, "1587" },
        { 81, "posteq_band4_freq", "Post EQ Band4 Freq", 10000.0f, nullptr },
        { 85, "decayeq_band1_mode", "Decay EQ Band1 Mode", 1.0f, "Shelf" },
        { 91, "decayeq_band2_freq", "Decay EQ Band2 Freq", 252.0f, nullptr },
        { 104, "decayeq_band4_bypass", "Decay EQ Band4 Bypass", 0.0f, "Off" },
    };

    VelmorAudioProcessor processor;
    // Adding or removing any parameter changes this count and shifts the host indices in the
    // table.
    ASSERT_EQ (processor.getParameters().size(), 105);
    for (const auto& row : rows)
    {
        auto* parameter = parameterAt (processor, row.index);
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getParameterID(), row.id) << row.index;
        EXPECT_EQ (parameter->getName (100), row.name) << row.id;
        // The default is checked twice: once as the parameter's stored default mapped back from
        // 0..1, and once as the value a fresh processor holds. For example, band 2's 251.9842
        // snaps to 252, which is within 1e-3 of the row's 252.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue, 1e-3f) << row.id;
        EXPECT_NEAR (getParameter (processor, row.id), row.defaultValue, 1e-3f) << row.id;
        if (row.defaultText != nullptr)
            EXPECT_EQ (parameter->getCurrentValueAsText(), row.defaultText) << row.id;
    }
}

TEST (VelmorAudioProcessorParameters, EveryIdIsUniqueAndEqBandsFollowTheirPattern)
{
    VelmorAudioProcessor processor;
    juce::StringArray ids;
    // addIfNotAlreadyThere drops repeats, so reaching 105 entries for 105 parameters shows that no
    // ID occurs twice.
    for (auto* parameter : processor.getParameters())
        ids.addIfNotAlreadyThere (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());
    EXPECT_EQ (ids.size(), 105);

    const char* kinds[] = { "_mode", "_freq", "_q", "_gain", "_bypass" };
    for (int eq = 0; eq < 2; ++eq)
        for (int band = 0; band < 4; ++band)
            for (int kind = 0; kind < 5; ++kind)
            {
                // The two EQs take 20 slots each, in blocks of five per band. For example, decay
                // EQ band 2 gain is 65 + 20 + 5 + 3 = 93, and the last slot is 65 + 20 + 15 + 4 =
                // 104, which is "decayeq_band4_bypass", matching the table row.
                const auto index = 65 + eq * 20 + band * 5 + kind;
                const auto expected = juce::String (eq == 0 ? "posteq_band" : "decayeq_band") + juce::String (band + 1) + kinds[kind];
                EXPECT_EQ (parameterAt (processor, index)->getParameterID(), expected);
            }
}

TEST (VelmorAudioProcessorParameters, RangesAndSkewsMapKnownPoints)
{
    VelmorAudioProcessor processor;
    auto* amount = processor.parameters.getParameter ("revenvamt");
    // Symmetric skew: 0 sits in the middle of the normalised range.
    EXPECT_NEAR (amount->convertTo0to1 (0.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (processor.parameters.getParameter ("sendenvamt")->convertTo0to1 (0.0f), 0.5f, 1e-6f);

    // Skew 0.3 over 20..20000: normalised v gives 20 + 19980 * v^(1/0.3).
    auto* lowCut = processor.parameters.getParameter ("irlowcut");
    // At v = 0.5, 0.5^(1/0.3) ≈ 0.09921, so 20 + 19980 × 0.09921 ≈ 2002.3, which rounds to 2002.
    // The 0.5 tolerance allows for the 1 Hz snap.
    EXPECT_NEAR (lowCut->convertFrom0to1 (0.5f), std::round (20.0f + 19980.0f * std::pow (0.5f, 1.0f / 0.3f)), 0.5f);

    // Step 1 ms for the pre-delay; rate keeps five decimals.
    auto* predelay = processor.parameters.getParameter ("predelay");
    // The round trip through the normalised value applies the step, so 10.4 ms lands on 10 ms.
    EXPECT_FLOAT_EQ (predelay->convertFrom0to1 (predelay->convertTo0to1 (10.4f)), 10.0f);

    // The cast yields nullptr if "sync" is not a ChoiceParameter; the assertion stops the test
    // before choices is read.
    auto* sync = dynamic_cast<ChoiceParameter*> (processor.parameters.getParameter ("sync"));
    ASSERT_NE (sync, nullptr);
    EXPECT_EQ (sync->choices.size(), 22);
    EXPECT_EQ (sync->choices[13], "1/8t");
    EXPECT_EQ (sync->choices[21], "1/1.");

    auto* grid = processor.parameters.getParameter ("grid");
    // A parameter with 10 values reports 9 steps here.
    EXPECT_EQ (grid->getNumSteps(), 9);
}

TEST (VelmorAudioProcessorParameters, DefaultBandFrequencies)
{
    // Consecutive values share the ratio 250^(1/3) ≈ 6.2996: 40 × 6.2996 ≈ 251.98, and 251.98 ×
    // 6.2996 ≈ 1587.4, which reaches 10000 at the fourth band.
    const float expected[] = { 40.0f, 251.9842f, 1587.4012f, 10000.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (eqBandDefaultFrequency (i), expected[i], 1e-3f) << i;
}

// Each setting's suffix is appended to "posteq" or "decayeq". The expected types list only the
// bands buildEQBands keeps, in band order.
struct BandCase
{
    const char* description;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<SVF::EQType> expectedTypes;
};

TEST (VelmorAudioProcessorParameters, BuildEQBandsKeepsOnlyBandsThatShape)
{
    // Going by the descriptions, mode 0 is a filter, 1 is a shelf and 2 is Filter2. The same
    // filter mode yields HighPass on band 1, BandPass on band 2 and LowPass on band 4. A shelf or
    // peak at 0 dB, a bypassed band, and Filter2 on band 2 at 0 dB are all dropped, while Filter2
    // on band 2 at +3 dB is kept with type Off.
    const BandCase cases[] = {
        { "defaults: shelves and peaks at 0 dB", {}, {} },
        { "band 1 as filter at 0 dB", { { "_band1_mode", 0.0f } }, { SVF::HighPass } },
        { "band 1 as filter, bypassed", { { "_band1_mode", 0.0f }, { "_band1_bypass", 1.0f } }, {} },
        { "band 2 as Filter2 at 0 dB", { { "_band2_mode", 2.0f } }, {} },
        { "band 2 as Filter2 at +3 dB", { { "_band2_mode", 2.0f }, { "_band2_gain", 3.0f } }, { SVF::Off } },
        { "band 4 as filter, band 3 peak +6 dB", { { "_band4_mode", 0.0f }, { "_band3_gain", 6.0f } }, { SVF::Peak, SVF::LowPass } },
        { "band 1 Filter2, band 4 Filter2", { { "_band1_mode", 2.0f }, { "_band4_mode", 2.0f } }, { SVF::OnePoleHighPass, SVF::OnePoleLowPass } },
        { "band 1 shelf at -1 dB, band 2 filter", { { "_band1_gain", -1.0f }, { "_band2_mode", 0.0f } }, { SVF::LowShelf, SVF::BandPass } },
        { "band 4 shelf +2 dB", { { "_band4_gain", 2.0f } }, { SVF::HighShelf } },
    };

    // Every case runs against both EQs on a new processor, so earlier settings cannot leak into
    // the next case.
    for (const auto decay : { false, true })
        for (const auto& c : cases)
        {
            VelmorAudioProcessor processor;
            const juce::String prefix = decay ? "decayeq" : "posteq";
            for (const auto& [suffix, value] : c.settings)
                setParameter (processor, prefix + suffix, value);

            const auto bands = processor.buildEQBands (decay);
            ASSERT_EQ (bands.size(), c.expectedTypes.size()) << c.description;
            for (size_t i = 0; i < bands.size(); ++i)
                EXPECT_EQ (bands[i].type, c.expectedTypes[i]) << c.description;
            // The other EQ is untouched by these settings.
            EXPECT_TRUE (processor.buildEQBands (! decay).empty()) << c.description;
        }
}

TEST (VelmorAudioProcessorParameters, BuildEQBandsCarriesFrequencyQAndLinearGain)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "posteq_band3_gain", 6.0f);
    setParameter (processor, "posteq_band3_q", 2.0f);
    setParameter (processor, "posteq_band3_freq", 1000.0f);
    const auto bands = processor.buildEQBands (false);
    ASSERT_EQ (bands.size(), 1u);
    EXPECT_EQ (bands[0].type, SVF::Peak);
    EXPECT_FLOAT_EQ (bands[0].frequency, 1000.0f);
    EXPECT_NEAR (bands[0].q, 2.0f, 1e-6f);
    // 6 dB becomes the linear factor 10^(6/20) ≈ 1.9953.
    EXPECT_NEAR (bands[0].gain, std::pow (10.0f, 6.0f / 20.0f), 1e-5f);
}

TEST (VelmorAudioProcessorParameters, EqBandListsCompareWithinTolerance)
{
    // The fields are filled in the order type, frequency, Q, gain, matching how the test reads
    // them.
    const std::vector<EQBand> a { { SVF::Peak, 1000.0f, 1.0f, 2.0f } };
    auto b = a;
    b[0].q += 5e-7f; // within 1e-6
    EXPECT_TRUE (eqBandsEqual (a, b));
    // A gain difference of 1e-3 is well beyond the 1e-6 that the Q change stayed within.
    b[0].gain += 1e-3f;
    EXPECT_FALSE (eqBandsEqual (a, b));
    auto c = a;
    c[0].type = SVF::LowShelf;
    EXPECT_FALSE (eqBandsEqual (a, c));
    // Lists of different lengths compare unequal, while two empty lists compare equal.
    EXPECT_FALSE (eqBandsEqual (a, {}));
    EXPECT_TRUE (eqBandsEqual ({}, {}));
}

} // namespace
