#include "HostRunner.h"

namespace e2e
{

HostResult runHost (const juce::StringArray& arguments)
{
    juce::StringArray command { HOST_EXECUTABLE };
    command.addArray (arguments);

    HostResult result;
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.exitCode = (int) process.getExitCode();
    // The host prints its JSON as the last line; anything a plug-in prints comes before it.
    auto lines = juce::StringArray::fromLines (result.output.trim());
    result.json = juce::JSON::parse (lines[lines.size() - 1]);
    return result;
}

juce::File scratchFolder (const juce::String& name)
{
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("e2e-scratch").getChildFile (name);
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

} // namespace e2e
