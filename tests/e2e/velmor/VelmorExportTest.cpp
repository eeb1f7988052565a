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
// time. The named response plays from the start, not the one loaded before it.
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

    const auto output = folder.getChildFile ("export-out.wav");
    const auto result = e2e::runHost ({ "render", velmorBundle, "--offline", "--plugin-state", stateFile.getFullPathName(),
                                        "--signal", "impulse", "--seconds", "0.5", "--block", "64", "--out",
                                        output.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto audio = e2e::readWav (output);
    ASSERT_GT (audio.getNumSamples(), due);

    // Level 1 x width 1 (each side at half level) x 0.5 = 0.25 at the wet gain of "drywet" 1.
    EXPECT_NEAR (audio.getSample (0, due), 0.25f, 1e-4f);
    // The crossfade from the response loaded before (in the second block, over 2400 samples)
    // is long over: only the file's impulses sound, none of them in between.
    for (int i = 4000; i < due; ++i)
        ASSERT_LT (std::abs (audio.getSample (0, i)), 1e-4f) << i;
}

} // namespace
