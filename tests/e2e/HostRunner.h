#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Runs the command-line test host on a built bundle, as the end-to-end tests see it.
namespace e2e
{

struct HostResult
{
    int exitCode = -1;
    juce::String output;
    juce::var json;
};

HostResult runHost (const juce::StringArray& arguments);

// A folder under the build tree for the files one test writes.
juce::File scratchFolder (const juce::String& name);

juce::AudioBuffer<float> readWav (const juce::File& file);
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

} // namespace e2e
