/*
 * Builds the host parameter layout. Small helpers make bool, int, choice and float parameters with
 * version-0 IDs and push them onto a list; addEnvelopeFollower and addEQBands add groups that
 * repeat under an ID prefix. createParameterLayout fills the list in one fixed order and moves it
 * into the returned layout. The ID strings are the keys the rest of the processor and stored state
 * look up, e.g. "pattern".
 */
#include "velmor/engine/VelmorAudioProcessor.h"

#include "common/plugin/HostParameters.h"

namespace
{

using Parameters = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

juce::NormalisableRange<float> range (float start, float end)
{
    return { start, end };
}

juce::NormalisableRange<float> range (float start, float end, float interval)
{
    return { start, end, interval };
}

// A skew below 1 gives the lower part of the range more of the control's travel; symmetricSkew
// applies it outward from the middle, as for the −5..5 follower amount.
juce::NormalisableRange<float> range (float start, float end, float interval, float skew, bool symmetricSkew)
{
    return { start, end, interval, skew, symmetricSkew };
}

void addBool (Parameters& list, const juce::String& id, const juce::String& name, bool defaultValue)
{
    // Every parameter gets version 0 in its ID.
    list.push_back (std::make_unique<BoolParameter> (juce::ParameterID { id, 0 }, name, defaultValue));
}

void addInt (Parameters& list, const juce::String& id, const juce::String& name, int minimum, int maximum, int defaultValue)
{
    list.push_back (std::make_unique<IntParameter> (juce::ParameterID { id, 0 }, name, minimum, maximum, defaultValue));
}

void addChoice (Parameters& list, const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex)
{
    list.push_back (std::make_unique<ChoiceParameter> (juce::ParameterID { id, 0 }, name, choices, defaultIndex));
}

void addFloat (Parameters& list, const juce::String& id, const juce::String& name, juce::NormalisableRange<float> floatRange, float defaultValue)
{
    list.push_back (std::make_unique<FloatParameter> (juce::ParameterID { id, 0 }, name, floatRange, defaultValue));
}

void addFloat (Parameters& list, const juce::String& id, const juce::String& name, float minimum, float maximum, float defaultValue)
{
    addFloat (list, id, name, range (minimum, maximum), defaultValue);
}

void addEnvelopeFollower (Parameters& list, const juce::String& prefix, const juce::String& namePrefix,
                          const juce::String& lowCutName)
{
    // IDs join the prefix directly, e.g. "sendenvthresh", named "Send Env Thresh".
    addBool (list, prefix + "on", namePrefix + " ON", false);
    addFloat (list, prefix + "thresh", namePrefix + " Thresh", 0.0f, 1.0f, 0.0f);
    addFloat (list, prefix + "amt", namePrefix + " Amount", range (-5.0f, 5.0f, 0.01f, 0.5f, true), 0.0f);
    addFloat (list, prefix + "atk", namePrefix + " Attack", range (0.0f, 1.0f, 0.0001f, 0.75f, false), 0.005f);
    addFloat (list, prefix + "rel", namePrefix + " Release", range (0.0f, 1.0f, 0.0001f, 0.5f, false), 0.05f);
    addFloat (list, prefix + "hold", namePrefix + " Hold", range (0.0f, 1.0f, 0.0001f, 0.75f, false), 0.0f);
    // The low-cut name comes from the caller because the two groups spell it differently ("
    // Lowcut" and " LowCut").
    addFloat (list, prefix + "lowcut", namePrefix + lowCutName, range (20.0f, 20000.0f, 1.0f, 0.3f, false), 20.0f);
    addFloat (list, prefix + "highcut", namePrefix + " HighCut", range (20.0f, 20000.0f, 1.0f, 0.3f, false), 20000.0f);
}

void addEQBands (Parameters& list, const juce::String& idPrefix, const juce::String& namePrefix)
{
    // Four bands per group, with IDs such as "posteq_band1_freq" and names such as "Post EQ Band1
    // Freq".
    for (int i = 0; i < 4; ++i)
    {
        const auto id = idPrefix + juce::String (i + 1);
        const auto name = namePrefix + juce::String (i + 1);
        // Default index 1 is "Shelf".
        addChoice (list, id + "_mode", name + " Mode", { "Filter", "Shelf", "Filter2" }, 1);
        addFloat (list, id + "_freq", name + " Freq", range (20.0f, 20000.0f, 1.0f, 0.3f, false), eqBandDefaultFrequency (i));
        addFloat (list, id + "_q", name + " Q", 0.707f, 8.0f, 0.707f);
        addFloat (list, id + "_gain", name + " Gain", -24.0f, 24.0f, 0.0f);
        addBool (list, id + "_bypass", name + " Bypass", false);
    }
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VelmorAudioProcessor::createParameterLayout()
{
    // One set of slope choices is shared by the splitter and both IR cut filters.
    const juce::StringArray slopes { "6dB", "12dB", "24dB" };
    const auto frequencyRange = range (20.0f, 20000.0f, 1.0f, 0.3f, false);
    const auto splitRange = range (20.0f, 20000.0f, 1.0f, 0.35f, false);

    Parameters list;
    addBool (list, "showviewport", "Show Viewport", true);
    addBool (list, "tsenabled", "TrueStereo Enabled", true);
    // 1..12 matches the 12 patterns a note's pitch class can select.
    addInt (list, "pattern", "Pattern", 1, 12, 1);
    addChoice (list, "patsync", "Pattern Sync", { "Off", "1/4 Beat", "1/2 Beat", "1 Beat", "2 Beats", "4 Beats" }, 0);
    addChoice (list, "trigger", "Trigger", { "Sync", "MIDI", "Audio", "Free" }, 0);
    // Default 9 is "1/1"; index 0 uses the "rate" parameter in Hz.
    addChoice (list, "sync", "Sync",
               { "Rate Hz", "1/256", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1",
                 "1/16t", "1/8t", "1/4t", "1/2t", "1/1t", "1/16.", "1/8.", "1/4.", "1/2.", "1/1." },
               9);
    // A skew of 0.2 spreads the 0.01..5000 Hz range so low rates get most of the travel.
    addFloat (list, "rate", "Rate Hz", range (0.01f, 5000.0f, 0.00001f, 0.2f, false), 1.0f);
    addFloat (list, "phase", "Phase", 0.0f, 1.0f, 0.0f);
    addFloat (list, "min", "Min", 0.0f, 1.0f, 0.0f);
    addFloat (list, "max", "Max", 0.0f, 1.0f, 1.0f);
    addFloat (list, "smooth", "Smooth", 0.0f, 1.0f, 0.0f);
    addFloat (list, "attack", "Attack", 0.0f, 1.0f, 0.0f);
    addFloat (list, "release", "Release", 0.0f, 1.0f, 0.0f);
    addFloat (list, "tension", "Tension", -1.0f, 1.0f, 0.0f);
    addFloat (list, "tensionatk", "Attack Tension", -1.0f, 1.0f, 0.0f);
    addFloat (list, "tensionrel", "Release Tension", -1.0f, 1.0f, 0.0f);
    addFloat (list, "split_low", "Split Low", splitRange, 20.0f);
    addFloat (list, "split_high", "Split High", splitRange, 20000.0f);
    addChoice (list, "split_slope", "Split Slope", slopes, 0);
    addBool (list, "snap", "Snap", false);
    // 0..8 indexes the nine-entry grid table; the default 2 is 16 cells.
    addInt (list, "grid", "Grid", 0, 8, 2);
    addInt (list, "seqstep", "Sequencer Step", 0, 8, 2);
    addFloat (list, "reverb", "Reverb", 0.0f, 1.0f, 1.0f);
    addFloat (list, "send", "Send", 0.0f, 1.0f, 1.0f);
    addFloat (list, "sendoffset", "Send Offset", -1.0f, 1.0f, 0.0f);
    addFloat (list, "revoffset", "Reverb Offset", -1.0f, 1.0f, 0.0f);
    addFloat (list, "predelay", "Pre-Delay", range (0.0f, 250.0f, 1.0f), 0.0f);
    addChoice (list, "predelaysync", "Pre-Delay Sync", { "Off", "1/64", "1/32", "1/16", "1/8", "1/8T", "1/8.", "1/4" }, 0);
    addBool (list, "predelayusesync", "Pre-Delay Use Sync", false);
    addFloat (list, "width", "Width", 0.0f, 2.0f, 1.0f);
    addFloat (list, "irdecayrate", "IR Decay Rate", 0.0f, 2.0f, 1.0f);
    addFloat (list, "irattack", "IR Attack", 0.0f, 1.0f, 0.0f);
    addFloat (list, "irdecay", "IR Decay", 0.0f, 1.0f, 0.0f);
    addFloat (list, "irtrimleft", "IR Trim Left", 0.0f, 1.0f, 0.0f);
    addFloat (list, "irtrimright", "IR Trim Right", 0.0f, 1.0f, 0.0f);
    addFloat (list, "irstretch", "IR Stretch", -1.0f, 1.0f, 0.0f);
    addFloat (list, "irgain", "IR Gain", -24.0f, 24.0f, 0.0f);
    addBool (list, "irreverse", "IR Reverse", false);
    addFloat (list, "irlowcut", "IR LowCut", frequencyRange, 240.0f);
    addFloat (list, "irhighcut", "IR HighCut", frequencyRange, 20000.0f);
    addChoice (list, "irlowcutslope", "IR Lowcut Slope", slopes, 0);
    addChoice (list, "irhighcutslope", "IR Highcut Slope", slopes, 0);
    addFloat (list, "drywet", "DryWet Mix", 0.0f, 1.0f, 0.25f);
    addChoice (list, "algo", "Audio Algorithm", { "Simple", "Drums" }, 0);
    addFloat (list, "threshold", "Audio Threshold", 0.0f, 1.0f, 0.5f);
    addFloat (list, "sense", "Audio Sensitivity", 0.0f, 1.0f, 0.5f);
    addFloat (list, "lowcut", "Audio LowCut", frequencyRange, 20.0f);
    addFloat (list, "highcut", "Audio HighCut", frequencyRange, 20000.0f);
    addFloat (list, "offset", "Audio Offset", -1.0f, 1.0f, 0.0f);
    addEnvelopeFollower (list, "sendenv", "Send Env", " Lowcut");
    addEnvelopeFollower (list, "revenv", "Rev Env", " LowCut");
    addEQBands (list, "posteq_band", "Post EQ Band");
    addEQBands (list, "decayeq_band", "Decay EQ Band");
    // The layout takes ownership of the parameters from the list.
    return { list.begin(), list.end() };
}
