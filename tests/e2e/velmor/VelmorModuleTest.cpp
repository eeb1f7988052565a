#include "HostRunner.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

namespace
{

const juce::String velmorBundle { VELMOR_BUNDLE };

TEST (VelmorModule, IdentityAsAHostSeesIt)
{
    const auto result = e2e::runHost ({ "info", velmorBundle });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto& info = result.json;

    EXPECT_EQ (info["name"].toString(), "Velmor");
    EXPECT_EQ (info["vendor"].toString(), "Quon");
    EXPECT_EQ (info["version"].toString(), "1.4.0");
    EXPECT_EQ (info["category"].toString(), "Fx");
    EXPECT_EQ (info["format"].toString(), "VST3");
    EXPECT_FALSE ((bool) info["isInstrument"]);
    EXPECT_TRUE ((bool) info["acceptsMidi"]);
    EXPECT_TRUE ((bool) info["producesMidi"]);

    const auto* inputs = info["inputs"].getArray();
    const auto* outputs = info["outputs"].getArray();
    ASSERT_NE (inputs, nullptr);
    ASSERT_NE (outputs, nullptr);
    ASSERT_EQ (inputs->size(), 2);
    ASSERT_EQ (outputs->size(), 1);
    EXPECT_EQ ((*inputs)[0]["name"].toString(), "Input");
    EXPECT_EQ ((int) (*inputs)[0]["channels"], 2);
    EXPECT_EQ ((*inputs)[1]["name"].toString(), "Sidechain");
    EXPECT_EQ ((int) (*inputs)[1]["channels"], 2);
    EXPECT_EQ ((*outputs)[0]["name"].toString(), "Output");
    EXPECT_EQ ((int) (*outputs)[0]["channels"], 2);

    EXPECT_TRUE ((bool) info["layouts"]["stereo"]);
    EXPECT_TRUE ((bool) info["layouts"]["mono"]);
    EXPECT_FALSE ((bool) info["layouts"]["monoToStereo"]);
}

TEST (VelmorModule, ExportsTheVst3EntryPoints)
{
    auto* module = dlopen (VELMOR_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    for (const auto* symbol : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (module, symbol), nullptr) << symbol;
    dlclose (module);
}

TEST (VelmorModule, StateSurvivesARoundTripThroughTheHost)
{
    const auto result = e2e::runHost ({ "roundtrip", velmorBundle });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE ((bool) result.json["identical"]) << result.output;
}

} // namespace

namespace
{

TEST (VelmorModule, RendersAudioThroughTheBundle)
{
    const auto folder = e2e::scratchFolder ("velmor-render");
    const auto input = folder.getChildFile ("in.wav");
    const auto output = folder.getChildFile ("out.wav");

    juce::AudioBuffer<float> noise (2, 4800);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);
    ASSERT_TRUE (e2e::writeWav (input, noise, 48000.0));

    const auto result = e2e::runHost ({ "render", velmorBundle, "--in", input.getFullPathName(),
                                        "--block", "256", "--out", output.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE ((bool) result.json["finite"]);

    const auto rendered = e2e::readWav (output);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), noise.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            ASSERT_EQ (rendered.getSample (c, i), noise.getSample (c, i)) << "channel " << c << " sample " << i;
}

} // namespace
