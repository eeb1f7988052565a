/*
 * Runs the test host as a child process and hands back three things: its exit code, its combined
 * output, and the JSON object on its last line that starts with a brace. The other helpers give a
 * test a fresh scratch folder, read a WAV file back, and take apart or build the host's state
 * files. In such a file, an outer binary-form XML document holds the plug-in's bytes in base64
 * under IComponent. readPluginDocument then parses those bytes once more as a binary-form
 * document.
 */
#include "HostRunner.h"

namespace e2e
{

HostResult runHost (const juce::StringArray& arguments, const juce::StringArray& environment)
{
    juce::StringArray command;
    // Running through env adds these settings on top of the inherited environment instead of
    // replacing it.
    if (! environment.isEmpty())
    {
        command.add ("env");
        command.addArray (environment);
    }
    command.add (HOST_EXECUTABLE);
    command.addArray (arguments);

    HostResult result;
    juce::ChildProcess process;
    // Both streams: a sanitizer's report on a failing run goes to the error stream.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.exitCode = (int) process.getExitCode();
    // The host prints its JSON as its last line of output; what a plug-in or a sanitizer
    // prints may come before it or, from the error stream, after it.
    const auto lines = juce::StringArray::fromLines (result.output.trim());
    // Searching from the end finds the host's JSON even when a plug-in printed brace-led lines
    // earlier.
    for (int i = lines.size(); --i >= 0;)
    {
        if (lines[i].startsWithChar ('{'))
        {
            result.json = juce::JSON::parse (lines[i]);
            break;
        }
    }
    return result;
}

juce::File scratchFolder (const juce::String& name)
{
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("e2e-scratch").getChildFile (name);
    // Emptied first so that a test never sees files left by an earlier run.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

std::unique_ptr<juce::XmlElement> readPluginDocument (const juce::File& hostState)
{
    juce::MemoryBlock outer;
    if (! hostState.loadFileAsData (outer))
        return nullptr;
    const auto host = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

bool writeHostState (const juce::File& hostState, const juce::MemoryBlock& pluginData)
{
    const auto outer = host::PluginHost::vst3HostState (pluginData);
    return hostState.replaceWithData (outer.getData(), outer.getSize());
}

} // namespace e2e
