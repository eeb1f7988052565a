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

// environment: "NAME=value" settings the host runs with besides this process's own.
HostResult runHost (const juce::StringArray& arguments, const juce::StringArray& environment = {});

// A folder under the build tree for the files one test writes.
juce::File scratchFolder (const juce::String& name);

juce::AudioBuffer<float> readWav (const juce::File& file);

// The plug-in's own state document inside a state file the host wrote: the host wraps the
// component's state (the plug-in's data plus the framework's trailer) in base64.
std::unique_ptr<juce::XmlElement> readPluginDocument (const juce::File& hostState);

// A state file for the host's --state-in that hands exactly these bytes to the plug-in.
bool writeHostState (const juce::File& hostState, const juce::MemoryBlock& pluginData);
using host::writeWav;

} // namespace e2e
