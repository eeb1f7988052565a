#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

// A small VST3 host for tests and demos: loads one bundle the way a DAW does and
// drives it from the calling (message) thread.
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
    int program = -1;
    juce::StringPairArray parameters;    // parameter (string ID, VST3 ID or name) -> normalised value
    juce::File stateIn, stateOut;
    juce::Array<MidiEventText> midiEvents;
    juce::File output;
};

class PluginHost
{
public:
    PluginHost();

    // Loads the bundle; returns an error text or an empty string.
    juce::String load (const juce::File& bundle, double sampleRate = 48000.0, int blockSize = 512);

    juce::AudioPluginInstance& plugin() { return *instance; }
    const juce::PluginDescription& description() const { return pluginDescription; }

    // Sets each parameter (key as for findParameter) to its normalised value; returns an
    // error text or an empty string.
    juce::String setParameters (const juce::StringPairArray& normalisedValues);

    juce::var describe();
    juce::var render (const RenderSettings& settings, juce::String& error);
    juce::var roundTripState (const juce::File& bundle, juce::String& error);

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
    // itself, or the parameter's name.
    juce::AudioProcessorParameter* findParameter (const juce::String& key);

    static juce::String vst3IdForStringId (const juce::String& stringId);

private:
    juce::AudioBuffer<float> makeSignal (const RenderSettings& settings, int numSamples, juce::String& error);

    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

} // namespace host
