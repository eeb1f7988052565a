#pragma once

#include "PluginHost.h"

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
using host::writeWav;

} // namespace e2e
