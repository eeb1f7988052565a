/*
 * Checks that the processor exposes exactly the parameters a fixed table expects, in host order.
 * `allRows` joins the hand-written `singleRows` with the two generated EQ blocks, and the first
 * test walks those rows and the hosted parameters in lockstep. For each one it compares ID, name,
 * label, flags, normalisable range, default, toggle status and choice list. The other tests check
 * which toggles start on, and that value texts convert both ways.
 */
#include "tests/tarnel/TarnelTestSupport.h"

#include "common/plugin/HostParameters.h"

namespace
{

using namespace tarneltest;

// Picks the type checks a row gets: a toggle must report `isBoolean`, a choice must cast to
// `ChoiceParameter` with matching choices, and a floating row must be neither.
enum class Kind { floating, toggle, choice };

// One row per parameter in host order: kind, range (choices: 0 to count - 1), step, skew,
// default as the tree holds it (after snapping to the step) and the choices.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, step, skew;
    // Compared against `range.symmetricSkew`; only `haas_width` and the `freq_shift` rows set it.
    bool symmetricSkew;
    float defaultValue;
    // Choices joined by "|", compared only for choice rows; their count sets the range, so four
    // entries give 0 to 3.
    const char* choices = "";
    // Expected `isMetaParameter()`; true only for the link, sync, rate and rate sync rows.
    bool meta = false;
};

// Single-letter kinds keep each table row on one line.
constexpr auto F = Kind::floating;
constexpr auto B = Kind::toggle;
constexpr auto C = Kind::choice;

// Shared by `sync_l`, `sync_r` and `phaser_sync`.
const char* const syncChoices = "RateHz|Straight|Triplet|Dotted";
const char* const divisionChoices = "1/64|1/32|1/16|1/8|1/4|1/2|1/1";

// 71 rows here plus 40 generated EQ rows make the 111 the first test asserts.
const Row singleRows[] = {
    { "mode", "Mode", C, 0, 3, 1, 1, false, 0, "Normal|Ping-Pong|Tap|Classic Ping-Pong" },
    { "reverse", "Reverse", B, 0, 1, 1, 1, false, 0 },
    { "disable_clipping", "Disable Clipping", B, 0, 1, 1, 1, false, 0 },
    { "link", "Link", B, 0, 1, 1, 1, false, 1, "", true },
    { "sync_l", "Sync L", C, 0, 3, 1, 1, false, 1, syncChoices, true },
    { "sync_r", "Sync R", C, 0, 3, 1, 1, false, 1, syncChoices, true },
    { "rate_l", "Rate L", F, 0, 5, 0.001f, 0.3f, false, 0.5f, "", true },
    { "rate_r", "Rate R", F, 0, 5, 0.001f, 0.3f, false, 0.5f, "", true },
    { "rate_sync_l", "Rate Sync L", C, 0, 6, 1, 1, false, 3, divisionChoices, true },
    { "rate_sync_r", "Rate Sync R", C, 0, 6, 1, 1, false, 3, divisionChoices, true },
    { "mix", "Mix", F, 0, 1, 0.01f, 1, false, 0.5f },
    { "out_gain", "Out Gain", F, -18, 18, 0.01f, 1, false, 0 },
    { "feedback", "Feedback", F, -1, 1, 0.01f, 1, false, 0.5f },
    { "pipo_width", "Pipo Width", F, -1, 1, 0.01f, 1, false, 1 },
    { "haas_width", "Haas Width", F, -1, 1, 0.0001f, 0.3f, true, 0 },
    { "pan_dry", "Pan Dry", F, 0, 1, 0.01f, 1, false, 0.5f },
    { "pan_dry_sum", "Pan Dry Sum", B, 0, 1, 1, 1, false, 0 },
    { "pan_wet", "Pan Wet", F, 0, 1, 0.01f, 1, false, 0.5f },
    { "pan_wet_sum", "Pan Wet Sum", B, 0, 1, 1, 1, false, 0 },
    { "stereo", "Stereo Width", F, 0, 2, 0.01f, 1, false, 1 },
    { "swing", "Swing", F, -1, 1, 0.01f, 1, false, 0 },
    { "feel", "Feel", F, -1, 1, 0.01f, 1, false, 0 },
    { "accent", "Accent", F, -1, 1, 0.01f, 1, false, 0 },
    { "diff_legacy", "Legacy Diffusion", B, 0, 1, 1, 1, false, 0 },
    { "diff_amt", "Diffusion Amt", F, 0, 1, 0.01f, 1, false, 0 },
    { "diff_size", "Diffusion Size", F, 0, 1, 0.01f, 1, false, 0 },
    { "diff_path", "Diffusion Path", C, 0, 1, 1, 1, false, 0, "Pre|Post" },
    { "mod_depth", "Modulation Amt", F, 0, 1, 0.01f, 1, false, 0 },
    { "mod_rate", "Modulation Rate", F, 0.01f, 10, 0.0001f, 0.5f, false, 0.01f },
    { "dist_pre", "Saturation Pre", F, 0, 1, 0.01f, 1, false, 0 },
    { "dist_pre_path", "Saturation Pre Path", C, 0, 1, 1, 1, false, 0, "Pre|Feedback" },
    { "dist_post", "Saturation Post", F, 0, 1, 0.01f, 1, false, 0 },
    { "dist_mode", "Saturation Mode", C, 0, 1, 1, 1, false, 0, "Tape|Tube" },
    { "dist_drive", "Saturation Drive", F, 0, 1, 0.01f, 1, false, 0.5f },
    { "dist_trim", "Saturation Trim", F, -24, 24, 0.01f, 1, false, -6 },
    { "dist_color", "Saturation Color", F, 0, 1, 0.01f, 1, false, 0 },
    { "dist_bias", "Saturation Bias", F, 0, 1, 0.01f, 1, false, 0 },
    { "dist_dyn", "Saturation Dynamics", F, 0, 1, 0.01f, 1, false, 0 },
    { "crush_path", "Crusher Path", C, 0, 2, 1, 1, false, 0, "Pre|Post|Feedback" },
    { "crush_upsample", "Crusher Upsample", B, 0, 1, 1, 1, false, 1 },
    { "crush_srate", "Crusher Samplerate", F, 0, 1, 0.01f, 1, false, 0 },
    { "crush_bits", "Crusher Bitrate", F, 0, 1, 0.01f, 1, false, 0 },
    { "tape_amt", "Tape Amount", F, 0, 1, 0.01f, 1, false, 0 },
    { "flutter_rate", "Flutter Rate", F, 0.01f, 50, 0.0001f, 0.3f, false, 10 },
    { "flutter_depth", "Flutter Depth", F, 0, 1, 0.01f, 1, false, 0.1f },
    { "wow_rate", "Wow Rate", F, 0.01f, 6, 0.0001f, 0.5f, false, 0.5f },
    { "wow_depth", "Wow Depth", F, 0, 1, 0.01f, 1, false, 0.5f },
    { "wow_drift", "Wow Drift", F, 0, 1, 0.01f, 1, false, 0.25f },
    { "wow_var", "Wow Variance", F, 0, 1, 0.01f, 1, false, 0.25f },
    { "shifter_mode", "Shifter Mode", C, 0, 1, 1, 1, false, 0, "Pitch|Frequency" },
    { "freq_shift", "Frequency Shift", F, -1000, 1000, 0.1f, 0.35f, true, 0 },
    { "pitch_shift", "Pitch Shift", F, -12, 12, 0.01f, 1, false, 0 },
    { "pitch_mode", "Pitch Mode", C, 0, 2, 1, 1, false, 1, "Drums|General|Smooth" },
    { "pitch_path", "Pitch Path", C, 0, 1, 1, 1, false, 1, "Feedback|Post" },
    { "pitch_mix", "Pitch Mix", F, 0, 1, 0.01f, 1, false, 1 },
    { "duck_thres", "Duck Threshold", F, 0, 0.999f, 0.001f, 3, false, 0.999f },
    { "duck_amt", "Duck Amount", F, 0, 0.999f, 0.001f, 3, false, 0 },
    { "duck_atk", "Duck Attack", F, 0.01f, 200, 0.01f, 0.75f, false, 5 },
    { "duck_hld", "Duck Hold", F, 0, 1000, 0, 1, false, 0 },
    { "duck_rel", "Duck Release", F, 10, 5000, 1, 0.5f, false, 500 },
    { "phaser_path", "Phaser Path", C, 0, 1, 1, 1, false, 1, "Feedback|Post" },
    { "phaser_center", "Phaser LFO Center", F, 20, 20000, 1, 0.3f, false, 2000 },
    { "phaser_depth", "Phaser LFO Depth", F, 0, 48, 0.01f, 1, false, 12 },
    { "phaser_sync", "Phaser Sync", C, 0, 3, 1, 1, false, 1, syncChoices },
    { "phaser_rate", "Phaser LFO Rate", F, 0.01f, 10, 0.0001f, 0.5f, false, 1 },
    { "phaser_rate_sync", "Phaser Rate Sync", C, 0, 11, 1, 1, false, 3, "1/64|1/32|1/16|1/8|1/4|1/2|1/1|2/1|4/1|8/1|16/1|32/1" },
    { "phaser_res", "Phaser Resonance", F, 0, 1, 0.01f, 1, false, 0 },
    { "phaser_morph", "Phaser Morph", F, 0, 1, 0.01f, 1, false, 0 },
    { "phaser_stereo", "Phaser Stereo", F, 0, 1, 0.01f, 1, false, 0 },
    { "phaser_mix", "Phaser Mix", F, 0, 1, 0.01f, 1, false, 0 },
    { "eq_path", "EQ Path", C, 0, 1, 1, 1, false, 0, "Input|Output" },
};

// The two EQ blocks: five parameters per band; band k defaults to 40 x 250^((k - 1) / 3) Hz
// (40, 251.98, 1587.40, 10000) snapped to whole hertz, and to a Q of 0.707 snapped to 0.71.
std::vector<Row> allRows()
{
    // `Row` holds `const char*`, so the composed strings must outlive the returned vector.
    static std::vector<std::string> texts; // keeps the composed IDs and names alive
    // Clearing drops the texts of any earlier call, so rows from a previous call must not be used
    // once `allRows` runs again.
    texts.clear();
    // Two blocks × four bands × five parameters × two texts is 80. Reserving exactly that means
    // `emplace_back` never reallocates, which would leave earlier `c_str()` pointers dangling.
    texts.reserve (80);
    auto text = [] (const juce::String& s) { return texts.emplace_back (s.toStdString()).c_str(); };

    std::vector<Row> rows (std::begin (singleRows), std::end (singleRows));
    const float frequencies[] = { 40, 252, 1587, 10000 };
    // The input block comes before the decay block, and within a band the order is mode, freq, q,
    // gain, bypass, matching host order.
    for (const auto& [idPrefix, namePrefix] : { std::pair { "inputeq_band", "Input EQ Band" }, std::pair { "decayeq_band", "Decay EQ Band" } })
    {
        for (int band = 1; band <= 4; ++band)
        {
            // For example "inputeq_band" plus 3 gives "inputeq_band3", which with "_freq" names
            // the parameter the text test uses.
            const auto id = juce::String (idPrefix) + juce::String (band);
            const auto name = juce::String (namePrefix) + juce::String (band);
            rows.push_back ({ text (id + "_mode"), text (name + " Mode"), C, 0, 2, 1, 1, false, 1, "Filter|EQ|Filter2" });
            rows.push_back ({ text (id + "_freq"), text (name + " Freq"), F, 20, 20000, 1, 0.3f, false, frequencies[band - 1] });
            rows.push_back ({ text (id + "_q"), text (name + " Q"), F, 0.2f, 8, 0.01f, 1, false, 0.71f });
            rows.push_back ({ text (id + "_gain"), text (name + " Gain"), F, -24, 24, 0.01f, 1, false, 0 });
            rows.push_back ({ text (id + "_bypass"), text (name + " Bypass"), B, 0, 1, 1, 1, false, 0 });
        }
    }
    return rows;
}

using TarnelParameterLayoutTest = TarnelTest;

TEST_F (TarnelParameterLayoutTest, HoldsThe111ParametersInHostOrder)
{
    TarnelAudioProcessor processor;
    const auto rows = allRows();
    const auto& hosted = processor.getParameters();
    // Both sizes are asserted first so that indexing `rows` by the hosted index below stays in
    // bounds.
    ASSERT_EQ (rows.size(), 111u);
    ASSERT_EQ (hosted.size(), 111);

    for (int i = 0; i < hosted.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        // Failures inside the loop are labelled with the parameter ID.
        SCOPED_TRACE (row.id);
        const auto* p = dynamic_cast<juce::RangedAudioParameter*> (hosted[i]);
        // `ASSERT` ends the test here rather than letting the next lines dereference null.
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 0);
        // A limit of 100 keeps `getName` from shortening any name in the table.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->isMetaParameter(), row.meta);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_EQ (range.symmetricSkew, row.symmetricSkew);
        // The current value of a fresh processor is checked against the snapped default; 1e-5
        // absorbs float error, so band 2's 252 Hz must match although the formula gives 251.98.
        EXPECT_NEAR (getParameter (processor, row.id), row.defaultValue, 1e-5f);

        EXPECT_EQ (p->isBoolean(), row.kind == B);
        // Choice lists are joined with "|" so they compare directly with the row's string.
        if (row.kind == C)
            EXPECT_EQ (dynamic_cast<const ChoiceParameter*> (p)->choices.joinIntoString ("|"), row.choices);
        else
            EXPECT_EQ (dynamic_cast<const ChoiceParameter*> (p), nullptr);
    }
}

TEST_F (TarnelParameterLayoutTest, OnlyLinkAndCrusherUpsampleStartSwitchedOn)
{
    TarnelAudioProcessor processor;
    juce::StringArray on;
    // Only toggles at or above 0.5 are collected, in host order, so the expected text checks both
    // which toggles are on and their order: link is the 4th parameter, `crush_upsample` the 40th.
    for (auto* p : processor.getParameters())
        if (p->isBoolean() && p->getValue() >= 0.5f)
            on.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    EXPECT_EQ (on.joinIntoString (","), "link,crush_upsample");
}

TEST_F (TarnelParameterLayoutTest, ValueTextsReadAsTheFrameworkWritesThem)
{
    TarnelAudioProcessor processor;
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };
    // Decimal places follow the step: 0.01 gives "-6.50", 0.001 gives "1.234", 0.0001 gives
    // "-0.3193", 1 gives "1451", and `duck_hld` with step 0 gives seven. Choices show their label
    // and toggles "Off".
    const Case cases[] = {
        { "mode", 3, "Classic Ping-Pong" },
        { "rate_sync_l", 6, "1/1" },
        { "link", 0, "Off" },
        { "mix", 0.25f, "0.25" },
        { "out_gain", -6.5f, "-6.50" },
        { "rate_l", 1.234f, "1.234" },
        { "haas_width", -0.3193f, "-0.3193" },
        { "duck_hld", 12.5f, "12.5000000" },
        { "inputeq_band3_freq", 1451, "1451" },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        // A maximum length of 0 leaves the text uncut; the plain value goes through the normalised
        // form as a host would send it.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 0), c.text) << c.id;
        // Parsing the text back must land within 1e-4 of the plain value, so each text
        // round-trips.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.plain, 1e-4f) << c.id;
    }
}

} // namespace
