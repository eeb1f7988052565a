#include "HostRunner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{

const juce::String velmorBundle { VELMOR_BUNDLE };

void setParameterValue (juce::XmlElement& document, const juce::String& id, double value)
{
    for (auto* param : document.getChildByName ("PARAMETERS")->getChildIterator())
        if (param->getStringAttribute ("id") == id)
            param->setAttribute ("value", value);
}

// An export right after a project loads: the host restores a state that names a response file
// once it has prepared the plug-in, then renders offline from the first block, faster than real
// time. The named response plays from the first sample, with nothing of the one loaded before.
TEST (VelmorExport, AnOfflineRenderPlaysTheRestoredResponseFromTheFirstBlock)
{
    constexpr double rate = 48000.0;
    constexpr int due = 16992; // 0.354 s
    const auto folder = e2e::scratchFolder ("velmor-export");

    // Four channels (left to left, left to right, right to left, right to right) of single
    // impulses of 0.5, the left-to-left one at 0.354 s.
    juce::AudioBuffer<float> channels (4, 20001);
    channels.clear();
    for (const auto& [channel, at] : { std::pair { 0, due }, { 1, 100 }, { 2, 200 }, { 3, 20000 } })
        channels.setSample (channel, at, 0.5f);
    const auto response = folder.getChildFile ("export.wav");
    ASSERT_TRUE (e2e::writeWav (response, channels, rate));

    // A fresh state, then the file, a wet-only mix and the send path's cuts out of the way.
    const auto fresh = folder.getChildFile ("fresh.state");
    const auto saved = e2e::runHost ({ "render", velmorBundle, "--seconds", "0", "--state-out", fresh.getFullPathName() });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;
    auto document = e2e::readPluginDocument (fresh);
    ASSERT_NE (document, nullptr);
    document->setAttribute ("irfile", response.getFullPathName());
    setParameterValue (*document, "drywet", 1.0);
    setParameterValue (*document, "irlowcut", 20.0);
    setParameterValue (*document, "irhighcut", 20000.0);
    juce::MemoryBlock pluginState;
    juce::AudioProcessor::copyXmlToBinary (*document, pluginState);
    const auto stateFile = folder.getChildFile ("export.state");
    ASSERT_TRUE (stateFile.replaceWithData (pluginState.getData(), pluginState.getSize()));

    // The host's impulse on both inputs at 0. Each path gives level 1 x 0.5 of the response and
    // width 1 each side at half level: 0.25 where a path lands on that side. The dry impulse
    // comes at the dry gain of "drywet" 1 (-4.4e-8). Nothing else sounds.
    constexpr int length = 24000; // 0.5 s
    juce::AudioBuffer<float> expected (2, length);
    expected.clear();
    for (const auto& [channel, at] : { std::pair { 0, due }, { 0, 200 }, { 1, 100 }, { 1, 20000 } })
        expected.setSample (channel, at, 0.25f);

    for (const auto blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        const auto output = folder.getChildFile ("export-out-" + juce::String (blockSize) + ".wav");
        const auto result = e2e::runHost ({ "render", velmorBundle, "--offline", "--plugin-state", stateFile.getFullPathName(),
                                            "--signal", "impulse", "--seconds", "0.5", "--block", juce::String (blockSize),
                                            "--out", output.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto audio = e2e::readWav (output);
        ASSERT_EQ (audio.getNumSamples(), length);
        ASSERT_EQ (audio.getNumChannels(), 2);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (audio.getSample (channel, i), expected.getSample (channel, i), 1e-4f) << channel << " " << i;
    }
}

} // namespace
