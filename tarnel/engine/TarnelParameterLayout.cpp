/*
 * Builds the plug-in's parameter layout: every host-visible parameter with its ID, name, range and
 * default. Small factories wrap the float, bool and choice parameter types and their meta
 * variants, all with version hint 0. createParameterLayout adds the parameters group by group,
 * then the EQ path choice and two four-band EQ blocks made by addEqBlock. Choice labels for sync
 * kinds and note divisions come from the tables syncKinds and noteDivisions, so a choice's stored
 * index is a position in those tables. The order of the add calls is the order the host sees.
 */
#include "tarnel/engine/TarnelAudioProcessor.h"

#include "tarnel/engine/Delay.h"
#include "tarnel/engine/MetaParameter.h"
#include "tarnel/engine/TempoSync.h"

#include <cmath>

namespace
{

using Parameter = std::unique_ptr<juce::RangedAudioParameter>;

// The framework's plain float step for parameters declared by their ends alone.
constexpr float defaultStep = 0.01f;
// The band count each EQ block adds, matching the four EQBand entries the processor's EQ readers
// return.
constexpr int numEqBands = 4;

// A skew below 1 gives more of a control's travel to the low end; with symmetricSkew the skew runs
// outward from the centre, as haas_width and freq_shift use for ranges that span negative to
// positive.
juce::NormalisableRange<float> range (float start, float end, float step, float skew = 1.0f, bool symmetricSkew = false)
{
    return { start, end, step, skew, symmetricSkew };
}

// Every parameter is made through one of these factories with version hint 0 in its ParameterID.
Parameter makeRangedFloatParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> floatRange,
                                    float defaultValue)
{
    return std::make_unique<FloatParameter> (juce::ParameterID { id, 0 }, name, floatRange, defaultValue);
}

// A plain range with no skew and the 0.01 step; for example, dist_trim moves from -24 to 24 in
// steps of 0.01.
Parameter makeFloatParameter (const juce::String& id, const juce::String& name, float minimum, float maximum, float defaultValue)
{
    return makeRangedFloatParameter (id, name, range (minimum, maximum, defaultStep), defaultValue);
}

Parameter makeBoolParameter (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<BoolParameter> (juce::ParameterID { id, 0 }, name, defaultValue);
}

Parameter makeChoiceParameter (const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<ChoiceParameter> (juce::ParameterID { id, 0 }, name, choices, defaultIndex);
}

// The link switch has a fixed ID and is on by default; it is a meta parameter, like the sync and
// rate parameters added beside it.
Parameter makeLinkParameter()
{
    return std::make_unique<MetaParameterBool> (juce::ParameterID { "link", 0 }, "Link", true);
}

Parameter makeMetaChoiceParameter (const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<MetaParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex);
}

Parameter makeMetaFloatParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> floatRange,
                                  float defaultValue)
{
    return std::make_unique<MetaParameterFloat> (juce::ParameterID { id, 0 }, name, floatRange, defaultValue);
}

// One label per entry of syncKinds, in table order.
juce::StringArray syncChoices()
{
    juce::StringArray labels;
    for (const auto& kind : syncKinds)
        labels.add (kind.label);
    return labels;
}

// The first count labels of noteDivisions; count must be at most the table's size, since the index
// is not checked.
juce::StringArray divisionChoices (int count)
{
    juce::StringArray labels;
    for (int i = 0; i < count; ++i)
        labels.add (noteDivisions[(size_t) i].label);
    return labels;
}

// Five parameters per band: mode, frequency, Q, gain and bypass, bands 1 to 4.
void addEqBlock (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& idPrefix,
                 const juce::String& namePrefix)
{
    for (int band = 1; band <= numEqBands; ++band)
    {
        const auto id = idPrefix + juce::String (band);
        const auto name = namePrefix + juce::String (band);
        // Computed in single precision, as the stored defaults were.
        const auto frequency = 40.0f * std::pow (250.0f, (float) (band - 1) / 3.0f);
        // IDs take the form "inputeq_band1_freq". The mode defaults to index 1, "EQ". The
        // frequency range runs 20 to 20000 in whole steps with skew 0.3.
        layout.add (makeChoiceParameter (id + "_mode", name + " Mode", { "Filter", "EQ", "Filter2" }, 1),
                    makeRangedFloatParameter (id + "_freq", name + " Freq", range (20.0f, 20000.0f, 1.0f, 0.3f), frequency),
                    makeFloatParameter (id + "_q", name + " Q", 0.2f, 8.0f, 0.707f),
                    makeFloatParameter (id + "_gain", name + " Gain", -24.0f, 24.0f, 0.0f),
                    makeBoolParameter (id + "_bypass", name + " Bypass", false));
    }
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TarnelAudioProcessor::createParameterLayout()
{
    // Each label list is built once and shared by every parameter that offers it.
    const auto sync = syncChoices();
    // The delay's divisions are the first delayDivisionCount entries of noteDivisions, while
    // phaser_rate_sync offers the whole table. Both default to index 3, which names the same label
    // in each as long as delayDivisionCount exceeds 3.
    const auto delayDivisions = divisionChoices (delayDivisionCount);
    const juce::StringArray prePost { "Pre", "Post" };
    const juce::StringArray feedbackPost { "Feedback", "Post" };

    // The order is the host's parameter order: append only.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The mode labels come from delayModeLabels. Both sync choices default to index 1, the second
    // entry of syncKinds.
    layout.add (makeChoiceParameter ("mode", "Mode", juce::StringArray (delayModeLabels.data(), (int) delayModeLabels.size()), 0),
                makeBoolParameter ("reverse", "Reverse", false),
                makeBoolParameter ("disable_clipping", "Disable Clipping", false),
                makeLinkParameter(),
                makeMetaChoiceParameter ("sync_l", "Sync L", sync, 1),
                makeMetaChoiceParameter ("sync_r", "Sync R", sync, 1),
                makeMetaFloatParameter ("rate_l", "Rate L", range (0.0f, 5.0f, 0.001f, 0.3f), 0.5f),
                makeMetaFloatParameter ("rate_r", "Rate R", range (0.0f, 5.0f, 0.001f, 0.3f), 0.5f),
                makeMetaChoiceParameter ("rate_sync_l", "Rate Sync L", delayDivisions, 3),
                makeMetaChoiceParameter ("rate_sync_r", "Rate Sync R", delayDivisions, 3));

    // Both pans are centred at 0.5. Stereo width runs 0 to 2 with 1 as its default.
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 0.5f),
                makeFloatParameter ("out_gain", "Out Gain", -18.0f, 18.0f, 0.0f),
                makeFloatParameter ("feedback", "Feedback", -1.0f, 1.0f, 0.5f),
                makeFloatParameter ("pipo_width", "Pipo Width", -1.0f, 1.0f, 1.0f),
                makeRangedFloatParameter ("haas_width", "Haas Width", range (-1.0f, 1.0f, 0.0001f, 0.3f, true), 0.0f),
                makeFloatParameter ("pan_dry", "Pan Dry", 0.0f, 1.0f, 0.5f),
                makeBoolParameter ("pan_dry_sum", "Pan Dry Sum", false),
                makeFloatParameter ("pan_wet", "Pan Wet", 0.0f, 1.0f, 0.5f),
                makeBoolParameter ("pan_wet_sum", "Pan Wet Sum", false),
                makeFloatParameter ("stereo", "Stereo Width", 0.0f, 2.0f, 1.0f),
                makeFloatParameter ("swing", "Swing", -1.0f, 1.0f, 0.0f),
                makeFloatParameter ("feel", "Feel", -1.0f, 1.0f, 0.0f),
                makeFloatParameter ("accent", "Accent", -1.0f, 1.0f, 0.0f));

    // diff_path indices are 0 Pre and 1 Post. mod_rate defaults to the bottom of its range, 0.01.
    layout.add (makeBoolParameter ("diff_legacy", "Legacy Diffusion", false),
                makeFloatParameter ("diff_amt", "Diffusion Amt", 0.0f, 1.0f, 0.0f),
                makeFloatParameter ("diff_size", "Diffusion Size", 0.0f, 1.0f, 0.0f),
                makeChoiceParameter ("diff_path", "Diffusion Path", prePost, 0),
                makeFloatParameter ("mod_depth", "Modulation Amt", 0.0f, 1.0f, 0.0f),
                makeRangedFloatParameter ("mod_rate", "Modulation Rate", range (0.01f, 10.0f, 0.0001f, 0.5f), 0.01f));

    // dist_pre_path's indices, 0 Pre and 1 Feedback, are the values the processor caches in
    // distPrePath for the editor's menu.
    layout.add (makeFloatParameter ("dist_pre", "Saturation Pre", 0.0f, 1.0f, 0.0f),
                makeChoiceParameter ("dist_pre_path", "Saturation Pre Path", { "Pre", "Feedback" }, 0),
                makeFloatParameter ("dist_post", "Saturation Post", 0.0f, 1.0f, 0.0f),
                makeChoiceParameter ("dist_mode", "Saturation Mode", { "Tape", "Tube" }, 0),
                makeFloatParameter ("dist_drive", "Saturation Drive", 0.0f, 1.0f, 0.5f),
                makeFloatParameter ("dist_trim", "Saturation Trim", -24.0f, 24.0f, -6.0f),
                makeFloatParameter ("dist_color", "Saturation Color", 0.0f, 1.0f, 0.0f),
                makeFloatParameter ("dist_bias", "Saturation Bias", 0.0f, 1.0f, 0.0f),
                makeFloatParameter ("dist_dyn", "Saturation Dynamics", 0.0f, 1.0f, 0.0f));

    // The crusher alone has three paths, so its index 2 means Feedback, whereas the two-choice
    // lists elsewhere use other orders.
    layout.add (makeChoiceParameter ("crush_path", "Crusher Path", { "Pre", "Post", "Feedback" }, 0),
                makeBoolParameter ("crush_upsample", "Crusher Upsample", true),
                makeFloatParameter ("crush_srate", "Crusher Samplerate", 0.0f, 1.0f, 0.0f),
                makeFloatParameter ("crush_bits", "Crusher Bitrate", 0.0f, 1.0f, 0.0f));

    layout.add (makeFloatParameter ("tape_amt", "Tape Amount", 0.0f, 1.0f, 0.0f),
                makeRangedFloatParameter ("flutter_rate", "Flutter Rate", range (0.01f, 50.0f, 0.0001f, 0.3f), 10.0f),
                makeFloatParameter ("flutter_depth", "Flutter Depth", 0.0f, 1.0f, 0.1f),
                makeRangedFloatParameter ("wow_rate", "Wow Rate", range (0.01f, 6.0f, 0.0001f, 0.5f), 0.5f),
                makeFloatParameter ("wow_depth", "Wow Depth", 0.0f, 1.0f, 0.5f),
                makeFloatParameter ("wow_drift", "Wow Drift", 0.0f, 1.0f, 0.25f),
                makeFloatParameter ("wow_var", "Wow Variance", 0.0f, 1.0f, 0.25f));

    // pitch_path uses feedbackPost, so index 0 is Feedback and 1 is Post; it defaults to Post.
    layout.add (makeChoiceParameter ("shifter_mode", "Shifter Mode", { "Pitch", "Frequency" }, 0),
                makeRangedFloatParameter ("freq_shift", "Frequency Shift", range (-1000.0f, 1000.0f, 0.1f, 0.35f, true), 0.0f),
                makeFloatParameter ("pitch_shift", "Pitch Shift", -12.0f, 12.0f, 0.0f),
                makeChoiceParameter ("pitch_mode", "Pitch Mode", { "Drums", "General", "Smooth" }, 1),
                makeChoiceParameter ("pitch_path", "Pitch Path", feedbackPost, 1),
                makeFloatParameter ("pitch_mix", "Pitch Mix", 0.0f, 1.0f, 1.0f));

    // duck_thres and duck_amt stop at 0.999, and skew 3 gives most of their travel to the top of
    // the range. duck_hld's step of 0 leaves it continuous with no snapping.
    layout.add (makeRangedFloatParameter ("duck_thres", "Duck Threshold", range (0.0f, 0.999f, 0.001f, 3.0f), 0.999f),
                makeRangedFloatParameter ("duck_amt", "Duck Amount", range (0.0f, 0.999f, 0.001f, 3.0f), 0.0f),
                makeRangedFloatParameter ("duck_atk", "Duck Attack", range (0.01f, 200.0f, 0.01f, 0.75f), 5.0f),
                makeRangedFloatParameter ("duck_hld", "Duck Hold", range (0.0f, 1000.0f, 0.0f), 0.0f),
                makeRangedFloatParameter ("duck_rel", "Duck Release", range (10.0f, 5000.0f, 1.0f, 0.5f), 500.0f));

    // phaser_path defaults to Post, as pitch_path does, and its sync choice defaults to the second
    // sync kind.
    layout.add (makeChoiceParameter ("phaser_path", "Phaser Path", feedbackPost, 1),
                makeRangedFloatParameter ("phaser_center", "Phaser LFO Center", range (20.0f, 20000.0f, 1.0f, 0.3f), 2000.0f),
                makeFloatParameter ("phaser_depth", "Phaser LFO Depth", 0.0f, 48.0f, 12.0f),
                makeChoiceParameter ("phaser_sync", "Phaser Sync", sync, 1),
                makeRangedFloatParameter ("phaser_rate", "Phaser LFO Rate", range (0.01f, 10.0f, 0.0001f, 0.5f), 1.0f),
                makeChoiceParameter ("phaser_rate_sync", "Phaser Rate Sync", divisionChoices ((int) noteDivisions.size()), 3),
                makeFloatParameter ("phaser_res", "Phaser Resonance", 0.0f, 1.0f, 0.0f),
                makeFloatParameter ("phaser_morph", "Phaser Morph", 0.0f, 1.0f, 0.0f),
                makeFloatParameter ("phaser_stereo", "Phaser Stereo", 0.0f, 1.0f, 0.0f),
                makeFloatParameter ("phaser_mix", "Phaser Mix", 0.0f, 1.0f, 0.0f));

    // eq_path's indices, 0 Input and 1 Output, are the values mirrored by the eqPath atomic. Each
    // EQ block after it adds 20 parameters, 4 bands of 5 each, with the input EQ block first and
    // the decay EQ block last.
    layout.add (makeChoiceParameter ("eq_path", "EQ Path", { "Input", "Output" }, 0));
    addEqBlock (layout, "inputeq_band", "Input EQ Band");
    addEqBlock (layout, "decayeq_band", "Decay EQ Band");
    return layout;
}
