#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

// A small VST3 and LV2 host for tests, demos and benchmarks: loads one plug-in the way a DAW
// does and drives it from the calling (message) thread.
namespace host
{

struct MidiEventText
{
    int samplePosition = 0;
    juce::MidiMessage message;
};

// Lines "<sample> noteon <channel 1..16> <note> <velocity 1..127>", "<sample> noteoff <channel> <note>",
// "<sample> cc <channel> <controller> <value>"; '#' starts a comment.
juce::Array<MidiEventText> parseMidiEvents (const juce::String& text, juce::String& error);

// Writes 32-bit float WAV; false when the file cannot be written.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::String signal = "impulse";     // impulse, noise, sine:<Hz>, silence, or a WAV path in inputFile
    juce::File inputFile;
    juce::File sidechainFile;
    double seconds = 1.0;
    int numChannels = 2;
    double tempo = 120.0;
    bool playing = false;
    bool offline = false;                // processes as a host that bounces offline: nothing waits for the audio
    int program = -1;
    juce::StringPairArray parameters;    // parameter (as findParameter takes it) -> normalised value
    juce::File stateIn, stateOut;
    juce::File pluginStateIn;            // the plug-in's own state bytes (a preset document, say)
    juce::Array<MidiEventText> midiEvents;
    juce::File output;
};

class PluginHost
{
public:
    PluginHost();

    // Loads a VST3 bundle (its path) or an installed LV2 plug-in (its URI); returns an error
    // text or an empty string.
    juce::String load (const juce::String& bundleOrUri, double sampleRate = 48000.0, int blockSize = 512);

    // True when the argument names an LV2 plug-in by its URI rather than a bundle by its path.
    static bool isLv2Uri (const juce::String& bundleOrUri);

    juce::AudioPluginInstance& plugin() { return *instance; }
    const juce::PluginDescription& description() const { return pluginDescription; }

    // Sets each parameter (key as for findParameter) to its normalised value; returns an
    // error text or an empty string.
    juce::String setParameters (const juce::StringPairArray& normalisedValues);

    // The states, program and parameters the settings ask for, in that order; false, with an
    // error text, when a file cannot be read or a parameter is unknown.
    bool applySettings (const RenderSettings& settings, juce::String& error);

    juce::var describe();
    juce::var render (const RenderSettings& settings, juce::String& error);
    juce::var roundTripState (const juce::String& bundleOrUri, juce::String& error);

    // Plays settings.seconds of the signal as render does, in place and without MIDI, and
    // reports the CPU time the calling thread spent inside the plug-in's processing calls per
    // second of audio. Denormals are flushed while it plays, as a DAW's audio thread does.
    juce::var measureCpu (const RenderSettings& settings, juce::String& error);

    // Every automatable parameter against the values a careless host sends: NaN, +inf, -inf,
    // -1 and 2 as normalised values, and the texts "nan", "inf", "" and "abc" typed into a
    // value field. Each case plays settings.seconds of the signal and reports whether the
    // output stayed finite and the value the plug-in holds afterwards.
    juce::var sendCarelessValues (const RenderSettings& settings, juce::String& error);

    // Saves the state, sends settings.parameters as a host does, plays settings.seconds,
    // restores the saved state and reports whether it saves again unchanged and each changed
    // parameter's value before and after.
    juce::var restoreAfterChanges (const RenderSettings& settings, juce::String& error);

    // The parameter a host would reach as `key`: the VST3 ID of a string ID, the ID
    // itself, the parameter's name, or "#<index>" for the one at that index in host order.
    juce::AudioProcessorParameter* findParameter (const juce::String& key);

    static juce::String vst3IdForStringId (const juce::String& stringId);

    // What JUCE's VST3 host keeps as a plug-in's state (the form --state-in reads and
    // --state-out writes) around the bytes the plug-in's component hands over.
    static juce::MemoryBlock vst3HostState (const juce::MemoryBlock& pluginData);

private:
    juce::AudioPluginFormat& formatFor (const juce::String& bundleOrUri);
    juce::AudioBuffer<float> makeSignal (const RenderSettings& settings, int numSamples, juce::String& error);
    // Silence, or the sidechain file's first numSamples.
    juce::AudioBuffer<float> makeSidechain (const RenderSettings& settings, int numSamples, juce::String& error);

    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

} // namespace host
