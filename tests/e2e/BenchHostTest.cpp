// What scripts/bench-peer.sh needs of the host: LV2 plug-ins loaded by URI as VST3 bundles are
// by path, the bench command, parameters by index and a plug-in's own state document. The LV2
// plug-in here is the LV2 examples' amplifier (Debian's lv2-examples, installed by
// scripts/setup.sh): one gain port in dB from -90 to 24, one mono input, one mono output,
// out = in * 10^(gain / 20), and silence at -90.
#include "HostRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

const juce::String amplifier = "http://lv2plug.in/plugins/eg-amp";

// The host sends normalised values; the port's range maps them linearly onto -90..24 dB.
juce::String normalisedGain (double gainDb)
{
    return "sym:gain=" + juce::String ((gainDb + 90.0) / 114.0, 10);
}

juce::String describe (const e2e::HostResult& result)
{
    return "exit " + juce::String (result.exitCode) + ": " + result.output;
}

struct GainCase
{
    double gainDb;
    float expectedFactor;   // 10^(gain / 20)
};

class Lv2AmplifierGain : public ::testing::TestWithParam<GainCase> {};

// A ramp through blocks of 64 that do not divide its length: every sample, the last short
// block's included, comes back scaled by the gain and nowhere else.
TEST_P (Lv2AmplifierGain, ScalesEverySampleByTheGain)
{
    const auto folder = e2e::scratchFolder ("lv2-gain-" + juce::String (GetParam().gainDb));
    constexpr int length = 1000;
    juce::AudioBuffer<float> input (1, length);
    for (int i = 0; i < length; ++i)
        input.setSample (0, i, (float) (i - length / 2) / (float) length);
    const auto in = folder.getChildFile ("in.wav");
    const auto out = folder.getChildFile ("out.wav");
    ASSERT_TRUE (e2e::writeWav (in, input, 48000.0));

    const auto result = e2e::runHost ({ "render", amplifier, "--in", in.getFullPathName(), "--block", "64",
                                        "--param", normalisedGain (GetParam().gainDb), "--out", out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << describe (result);
    EXPECT_EQ ((int) result.json["samples"], length);

    const auto output = e2e::readWav (out);
    ASSERT_EQ (output.getNumChannels(), 1);
    ASSERT_EQ (output.getNumSamples(), length);
    const auto factor = GetParam().expectedFactor;
    for (int i = 0; i < length; ++i)
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i) * factor, 1.0e-5f * (1.0f + factor)) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Gains, Lv2AmplifierGain,
                          ::testing::Values (GainCase { 20.0, 10.0f }, GainCase { 0.0, 1.0f },
                                             GainCase { -20.0, 0.1f }, GainCase { -90.0, 0.0f }),
                          [] (const auto& info)
                          {
                              const auto gain = info.param.gainDb;
                              return std::string (gain < 0 ? "minus" : "plus") + std::to_string ((int) std::abs (gain)) + "dB";
                          });

TEST (Lv2Host, DescribesThePluginByItsUri)
{
    const auto result = e2e::runHost ({ "info", amplifier });
    ASSERT_EQ (result.exitCode, 0) << describe (result);
    EXPECT_EQ (result.json["format"].toString(), "LV2");
    EXPECT_EQ (result.json["name"].toString(), "Simple Amplifier");
    const auto* parameters = result.json["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    ASSERT_EQ (parameters->size(), 1);
    EXPECT_EQ ((*parameters)[0]["id"].toString(), "sym:gain");
    EXPECT_NEAR ((double) (*parameters)[0]["default"], 90.0 / 114.0, 1.0e-6); // 0 dB
}

// The one parameter is #0; 1.0 is the top of its range, 24 dB.
TEST (Lv2Host, ReachesAParameterByItsIndex)
{
    const auto result = e2e::runHost ({ "info", amplifier, "--param", "#0=1" });
    ASSERT_EQ (result.exitCode, 0) << describe (result);
    EXPECT_EQ ((double) result.json["parameters"][0]["value"], 1.0);
    EXPECT_EQ (result.json["parameters"][0]["text"].toString(), "24");

    const auto outside = e2e::runHost ({ "info", amplifier, "--param", "#1=1" });
    EXPECT_EQ (outside.exitCode, 1);
    EXPECT_EQ (outside.json["error"].toString(), "unknown parameter: #1");
}

TEST (Lv2Host, ReportsAPluginThatIsNotInstalled)
{
    const auto result = e2e::runHost ({ "info", "http://lv2plug.in/plugins/eg-none" });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.json["error"].toString().contains ("no LV2 plug-in")) << result.output;
}

// Half a second in blocks of 64 is 24000 samples in 375 calls; an impulse at +20 dB comes out
// at 10, so the timed loop ran the plug-in on the signal with its parameter set.
TEST (Lv2Host, BenchTimesTheProcessingOfTheWholeSignal)
{
    const auto result = e2e::runHost ({ "bench", amplifier, "--signal", "impulse", "--seconds", "0.5", "--block", "64",
                                        "--param", normalisedGain (20.0) });
    ASSERT_EQ (result.exitCode, 0) << describe (result);
    EXPECT_EQ ((int) result.json["samples"], 24000);
    EXPECT_EQ ((int) result.json["blocks"], 375);
    EXPECT_NEAR ((double) result.json["peak"], 10.0, 1.0e-4);
    EXPECT_TRUE ((bool) result.json["finite"]);
    EXPECT_GE ((double) result.json["cpuMsPerSecond"], 0.0);
    EXPECT_NEAR ((double) result.json["cpuMsPerSecond"], (double) result.json["cpuMs"] * 2.0, 1.0e-9);
}

#ifdef TARNEL_BUNDLE
// A factory preset document handed to the plug-in as its own state: "Shimmer Echo" sets Mix to
// 0.36 and Feedback to 0.58 where a fresh instance holds 0.50 and 0.50.
TEST (Vst3Host, RestoresThePluginsOwnStateDocument)
{
    const auto preset = juce::File (SOURCE_DIR).getChildFile ("resources/tarnel/presets/Preset16.xml");
    ASSERT_TRUE (preset.loadFileAsString().contains ("preset=\"Shimmer Echo\""));

    const auto parameterText = [] (const juce::var& info, const juce::String& name)
    {
        if (const auto* parameters = info["parameters"].getArray())
            for (const auto& parameter : *parameters)
                if (parameter["name"].toString() == name)
                    return parameter["text"].toString();
        return juce::String ("missing");
    };

    const auto fresh = e2e::runHost ({ "info", TARNEL_BUNDLE });
    const auto restored = e2e::runHost ({ "info", TARNEL_BUNDLE, "--plugin-state", preset.getFullPathName() });
    ASSERT_EQ (fresh.exitCode, 0) << describe (fresh);
    ASSERT_EQ (restored.exitCode, 0) << describe (restored);
    EXPECT_EQ (parameterText (fresh.json, "Mix"), "0.50");
    EXPECT_EQ (parameterText (fresh.json, "Feedback"), "0.50");
    EXPECT_EQ (parameterText (restored.json, "Mix"), "0.36");
    EXPECT_EQ (parameterText (restored.json, "Feedback"), "0.58");
}
#endif

} // namespace
