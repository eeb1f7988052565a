/*
 * End-to-end tests that drive a separate host helper through e2e::runHost against the Vapella
 * bundle and check what a host sees. They cover identity and bus layout, exported module symbols,
 * the parameter list with defaults, preset values and texts, state round trips, bit-identical
 * renders across sessions and block sizes, the reported tail, bypass and an impulse response. Each
 * test passes command-line style arguments and asserts exit code 0. It then reads the JSON result
 * or WAV files written to a scratch folder. The hostParameters table drives the parameter test by
 * index, and bypass is expected straight after its last row.
 */
#include "HostRunner.h"

#include "PluginHost.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <vector>

namespace
{

// Path of the built bundle, taken from the VAPELLA_BUNDLE compile definition; every runHost call
// below loads the plug-in from it.
const juce::String vapellaBundle { VAPELLA_BUNDLE };

// One row per host-visible parameter. The parameter test compares the row's id with the
// parameter's name and with the derived host id, and checks its default exactly. It checks the
// current value only within tolerance, and the display text only when text is not null.
struct HostParameter
{
    const char* id;
    float defaultValue;   // normalised
    float presetOne;      // normalised, as a fresh instance holds it
    float tolerance;      // half a step for whole-number parameters
    const char* text;     // the text of presetOne, when checked
};

// Defaults follow from the ranges and skews; a fresh instance holds factory preset 1.
// Whole-number parameters hold the nearest whole value, so they are checked to half a step.
constexpr float continuous = 1.0e-6f;
// Half of one step on the normalised scale, plus 1e-6 of slack for float rounding. For TapCount (1
// to 50) it is 0.5 / 49 ≈ 0.0102, so any value that rounds to 18 taps passes.
constexpr float halfStep (int minimum, int maximum) { return 0.5f / (float) (maximum - minimum) + 1.0e-6f; }

// Row i must be host index i, since the test reads both by the same index; the table holds 46
// rows. Texts are matched exactly, trailing spaces included, as in "0.00 ".
const HostParameter hostParameters[] = {
    { "InputMix", 0, 0, continuous, "0.00 " },
    { "PreDelay", 0, 0.07f, halfStep (0, 1000), "70 ms" },
    { "HighPass", 0, 0, continuous, "20.00 Hz" },
    { "LowPass", 1, 0.29000008f, continuous, nullptr },
    { "TapCount", 0, 0.3469388f, halfStep (1, 50), "18 taps" },             // 1 + 0.3469388 x 49 = 18.0
    { "TapLength", 0, 1, halfStep (0, 500), "500 ms" },
    { "TapGain", 0.851646f, 1, continuous, "1.00 " },
    { "TapDecay", 0, 0.8650001f, continuous, "0.87 " },
    { "DiffusionEnabled", 0, 1, continuous, "On" },
    { "DiffusionStages", 0, 0.42857143f, halfStep (1, 8), "4 stages" },
    { "DiffusionDelay", 0, 0.43500006f, halfStep (10, 100), "49 ms" },      // 10 + 0.435 x 90 = 49.15
    { "DiffusionFeedback", 0, 0.72500026f, continuous, nullptr },
    { "LineCount", 0, 1, halfStep (1, 12), "12 parallel delay" },
    { "LineDelay", 0, 0.684854f, continuous, "242.00 ms" },                // 20 + (100^0.684854 - 1) / 99 x 980
    { "LineDecay", 0.408701f, 0.6800001f, continuous, "6.57 s" },           // 0.05 + (1000^0.68 - 1) / 999 x 59.95
    { "LateDiffusionEnabled", 0, 1, continuous, "On" },
    { "LateDiffusionStages", 0, 0.2857143f, halfStep (1, 8), "3 stages" },
    { "LateDiffusionDelay", 0, 0.54499996f, halfStep (10, 100), "59 ms" },
    { "LateDiffusionFeedback", 0.5f, 0.65999997f, continuous, "0.66 " },
    { "PostLowShelfGain", 0.851646f, 0.5199999f, continuous, nullptr },
    { "PostLowShelfFrequency", 1, 0.3149999f, continuous, nullptr },
    { "PostHighShelfGain", 0.851646f, 0.83500004f, continuous, nullptr },
    { "PostHighShelfFrequency", 1, 0.73000014f, continuous, nullptr },
    { "PostCutoffFrequency", 1, 0.73499984f, continuous, nullptr },
    { "EarlyDiffusionModAmount", 0, 0.50000006f, continuous, "1.25 " },
    { "EarlyDiffusionModRate", 0.518713f, 0.4250001f, continuous, nullptr },
    { "LineModAmount", 0, 0.59000003f, continuous, nullptr },
    { "LineModRate", 0.518713f, 0.46999994f, continuous, nullptr },
    { "LateDiffusionModAmount", 0, 0.6199999f, continuous, nullptr },
    { "LateDiffusionModRate", 0.518713f, 0.4250002f, continuous, nullptr },
    { "TapSeed", 0, 0.001149f, halfStep (1, 1000000), "1150 " },            // 1 + 0.001149 x 999999
    { "DiffusionSeed", 0, 0.000188f, halfStep (1, 1000000), "189 " },
    { "DelaySeed", 0, 0.000336f, halfStep (1, 1000000), "337 " },
    { "PostDiffusionSeed", 0, 0.0005f, halfStep (1, 1000000), "501 " },
    { "CrossSeed", 0, 0, continuous, "0.00 " },
    { "DryOut", 1, 0.9012339f, continuous, "-2.23 dB" },                   // 20 log10 ((10^0.9012339 - 1) / 9)
    { "PredelayOut", 0, 0, continuous, "0" },
    { "EarlyOut", 0, 0.624261f, continuous, "-8.96 dB" },
    { "MainOut", 0, 0.570362f, continuous, nullptr },
    { "HiPassEnabled", 0, 0, continuous, "Off" },
    { "LowPassEnabled", 0, 0, continuous, "Off" },
    { "LowShelfEnabled", 0, 0, continuous, "Off" },
    { "HighShelfEnabled", 0, 0, continuous, "Off" },
    { "CutoffEnabled", 0, 1, continuous, "On" },
    { "LateStageTap", 0.5f, 1, continuous, nullptr },
    { "Interpolation", 0, 0, continuous, "Off" },
};

// The "info" mode reports the plug-in as a host sees it. Beyond names, this expects one stereo
// input bus and one stereo output bus, stereo and mono layouts accepted, mono-to-stereo refused,
// zero latency and no MIDI.
TEST (VapellaModule, IdentityAsAHostSeesIt)
{
    const auto result = e2e::runHost ({ "info", vapellaBundle });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto& info = result.json;

    EXPECT_EQ (info["name"].toString(), "Vapella");
    EXPECT_EQ (info["vendor"].toString(), "Orlemax");
    EXPECT_EQ (info["version"].toString(), "0.5");
    EXPECT_EQ (info["category"].toString(), "Fx|Reverb");
    EXPECT_EQ (info["format"].toString(), "VST3");
    EXPECT_EQ (info["processorName"].toString(), "Vapella");
    EXPECT_FALSE ((bool) info["isInstrument"]);
    EXPECT_FALSE ((bool) info["acceptsMidi"]);
    EXPECT_FALSE ((bool) info["producesMidi"]);
    EXPECT_TRUE ((bool) info["hasEditor"]);
    EXPECT_EQ ((int) info["latency"], 0);

    const auto* inputs = info["inputs"].getArray();
    const auto* outputs = info["outputs"].getArray();
    ASSERT_NE (inputs, nullptr);
    ASSERT_NE (outputs, nullptr);
    ASSERT_EQ (inputs->size(), 1);
    ASSERT_EQ (outputs->size(), 1);
    EXPECT_EQ ((*inputs)[0]["name"].toString(), "Input");
    EXPECT_EQ ((int) (*inputs)[0]["channels"], 2);
    EXPECT_EQ ((*outputs)[0]["name"].toString(), "Output");
    EXPECT_EQ ((int) (*outputs)[0]["channels"], 2);

    EXPECT_TRUE ((bool) info["layouts"]["stereo"]);
    EXPECT_TRUE ((bool) info["layouts"]["mono"]);
    EXPECT_FALSE ((bool) info["layouts"]["monoToStereo"]);
}

// Loads the module binary directly with dlopen instead of going through the host, to check the
// three entry points a VST3 host looks up by name. RTLD_NOW binds every symbol at load, so an
// unresolved dependency fails at the ASSERT.
TEST (VapellaModule, ExportsTheVst3EntryPoints)
{
    auto* module = dlopen (VAPELLA_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    for (const auto* symbol : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (module, symbol), nullptr) << symbol;
    dlclose (module);
}

TEST (VapellaModule, FortySixParametersAndBypassAsAHostSeesThem)
{
    const auto result = e2e::runHost ({ "info", vapellaBundle });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto* parameters = result.json["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    // One more than the table holds, because bypass follows the table's last row.
    ASSERT_EQ (parameters->size(), (int) std::size (hostParameters) + 1);

    for (int index = 0; index < (int) std::size (hostParameters); ++index)
    {
        const auto& expected = hostParameters[index];
        const auto& parameter = (*parameters)[index];
        SCOPED_TRACE (expected.id);
        EXPECT_EQ ((int) parameter["index"], index);
        // The expected id comes from the host's own derivation from the string id, so this checks
        // that the plug-in's ids match that derivation.
        EXPECT_EQ (parameter["id"].toString(), host::PluginHost::vst3IdForStringId (expected.id));
        EXPECT_EQ (parameter["name"].toString(), expected.id);
        EXPECT_EQ (parameter["label"].toString(), "");
        EXPECT_TRUE ((bool) parameter["automatable"]);
        // Defaults are checked to 1e-6 whatever the row's tolerance. Only the current value may be
        // off by half a step, because whole-number parameters hold rounded values.
        EXPECT_NEAR ((double) parameter["default"], expected.defaultValue, 1.0e-6);
        EXPECT_NEAR ((double) parameter["value"], expected.presetOne, expected.tolerance);
        if (expected.text != nullptr)
            EXPECT_EQ (parameter["text"].toString(), expected.text);
    }

    // Bypass sits at index 46 and a fresh instance holds it off.
    const auto& bypass = (*parameters)[(int) std::size (hostParameters)];
    EXPECT_EQ (bypass["name"].toString(), "Bypass");
    EXPECT_EQ ((double) bypass["value"], 0.0);
}

TEST (VapellaModule, StateSurvivesARoundTripThroughTheHost)
{
    // Values away from the preset a fresh instance holds: a restore that changed nothing
    // would give back the fresh instance's state.
    const auto result = e2e::runHost ({ "roundtrip", vapellaBundle, "--param", "LineDecay=0.3", "--param", "TapSeed=0.25",
                                        "--param", "CrossSeed=0.5", "--param", "Interpolation=1" });
    // The "roundtrip" mode sets the given values, saves, restores and compares, reporting the
    // result as "identical".
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE ((bool) result.json["identical"]) << result.output;
}

// Writes stereo noise, uniform in [-0.5, 0.5), to in.wav at 48 kHz. The fixed seed 7 makes every
// call give the same samples, and a second call in the same folder overwrites the file. It uses
// EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal asserts need a void function.
juce::File writeNoise (const juce::File& folder, int numSamples)
{
    const auto file = folder.getChildFile ("in.wav");
    juce::AudioBuffer<float> noise (2, numSamples);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);
    EXPECT_TRUE (e2e::writeWav (file, noise, 48000.0));
    return file;
}

// Compares sample for sample with exact float equality. A fatal assert here leaves only this
// helper, so the calling test goes on after the first mismatch is reported.
void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
}

// The first render sets values away from the preset and saves the state. The second passes no
// parameters and only restores that state, over the same input and block size, so identical audio
// shows the restore brought back everything that shapes the sound.
TEST (VapellaModule, ARestoredStateSoundsTheSame)
{
    const auto folder = e2e::scratchFolder ("vapella-state");
    const auto input = writeNoise (folder, 24000);
    const auto state = folder.getChildFile ("state.bin");
    const auto first = folder.getChildFile ("first.wav");
    const auto second = folder.getChildFile ("second.wav");

    auto result = e2e::runHost ({ "render", vapellaBundle, "--in", input.getFullPathName(), "--block", "256",
                                  "--param", "LineDecay=0.3", "--param", "CrossSeed=0.5", "--param", "TapSeed=0.25",
                                  "--state-out", state.getFullPathName(), "--out", first.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // "finite" guards against NaN or infinity in the first render before its output is used as the
    // reference.
    EXPECT_TRUE ((bool) result.json["finite"]);

    result = e2e::runHost ({ "render", vapellaBundle, "--in", input.getFullPathName(), "--block", "256",
                             "--state-in", state.getFullPathName(), "--out", second.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    expectIdentical (e2e::readWav (second), e2e::readWav (first));
}

TEST (VapellaModule, ABounceSoundsTheSameAtEveryBufferSize)
{
    // A host that prepares and plays blocks of 64 or of 4096 samples hears the same reverb,
    // bit for bit (preset 1 with its modulation off: the LFOs start at random phases).
    const auto folder = e2e::scratchFolder ("vapella-buffer-sizes");
    const auto input = writeNoise (folder, 48000);
    std::vector<juce::AudioBuffer<float>> outputs;

    // Both renders use the same input and the same three modulation amounts set to zero; only the
    // block size differs.
    for (const auto* block : { "64", "4096" })
    {
        const auto output = folder.getChildFile (juce::String ("out") + block + ".wav");
        const auto result = e2e::runHost ({ "render", vapellaBundle, "--in", input.getFullPathName(), "--block", block,
                                            "--param", "EarlyDiffusionModAmount=0", "--param", "LineModAmount=0",
                                            "--param", "LateDiffusionModAmount=0", "--out", output.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        outputs.push_back (e2e::readWav (output));
    }

    // Any difference here comes only from how processing is split into blocks.
    expectIdentical (outputs[1], outputs[0]);
}

// The time from sample `from` on to the last sample above -80 dB on any channel.
double heardFrom (const juce::AudioBuffer<float>& rendered, int from)
{
    // Starting at from means a render that is silent from that sample on gives 0 s. The threshold
    // 1e-4 is -80 dB. Example: if the last sample above it is at from + 47999, last becomes from +
    // 48000 and the result is 1.0 s.
    auto last = from;
    for (int c = 0; c < rendered.getNumChannels(); ++c)
        for (int i = from; i < rendered.getNumSamples(); ++i)
            if (std::abs (rendered.getSample (c, i)) > 1.0e-4f)
                last = std::max (last, i + 1);
    return (last - from) / 48000.0;
}

TEST (VapellaModule, TheTailToldCoversWhatAnImpulseAndALoudInputLeave)
{
    // A host that stops processing at the tail told must not cut off what a new instance
    // (preset 1) still plays above -80 dB after an impulse or after 3 s of full-scale noise;
    // nor is it told far more than the longer of the two.
    const auto info = e2e::runHost ({ "info", vapellaBundle });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    // The tail the plug-in reports is read first because both renders below last that long plus 2
    // s, leaving room to hear sound past it.
    const auto told = (double) info.json["tailSeconds"];

    const auto folder = e2e::scratchFolder ("vapella-tail");
    const auto impulse = folder.getChildFile ("impulse.wav");
    auto result = e2e::runHost ({ "render", vapellaBundle, "--signal", "impulse", "--seconds",
                                  juce::String (told + 2.0), "--out", impulse.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Measuring from sample 1 leaves out the dry impulse at sample 0, so only the reverb counts.
    const auto afterImpulse = heardFrom (e2e::readWav (impulse), 1);

    constexpr int noiseLength = 3 * 48000;
    // 3 s of full-scale noise, uniform in [-1, 1), followed by told + 2 s of silence, so the tail
    // can be measured after the noise stops at sample 144000.
    juce::AudioBuffer<float> loud (2, noiseLength + (int) ((told + 2.0) * 48000.0));
    loud.clear();
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noiseLength; ++i)
            loud.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);
    const auto input = folder.getChildFile ("loud.wav");
    ASSERT_TRUE (e2e::writeWav (input, loud, 48000.0));
    const auto output = folder.getChildFile ("loud-out.wav");
    result = e2e::runHost ({ "render", vapellaBundle, "--in", input.getFullPathName(), "--out", output.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Measured from the first sample after the noise, so only what the input leaves behind counts.
    const auto afterNoise = heardFrom (e2e::readWav (output), noiseLength);

    const auto heard = std::max (afterImpulse, afterNoise);
    // The reported tail must cover the longer of the two measured tails, or a host stopping at it
    // would cut off audible sound.
    EXPECT_LE (heard, told) << "heard " << afterImpulse << " s after an impulse, " << afterNoise << " s after noise";
    // Upper bound with slack: if 5 s are heard, up to 12 s may be reported.
    EXPECT_LE (told, 2.0 * heard + 2.0) << "heard " << heard << " s";
}

// With Bypass at 1 the output must equal the input bit for bit, which also rules out any added
// delay or gain change.
TEST (VapellaModule, BypassPassesTheInputThrough)
{
    const auto folder = e2e::scratchFolder ("vapella-bypass");
    const auto input = writeNoise (folder, 4800);
    const auto output = folder.getChildFile ("out.wav");

    const auto result = e2e::runHost ({ "render", vapellaBundle, "--in", input.getFullPathName(), "--block", "256",
                                        "--param", "Bypass=1", "--out", output.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    expectIdentical (e2e::readWav (output), e2e::readWav (input));
}

// The channel count asked of the host, and how many channels the written WAV must then have.
struct RenderCase
{
    const char* channels;
    int expectedChannels;
};

TEST (VapellaModule, AnImpulseLeavesAReverbTail)
{
    const auto folder = e2e::scratchFolder ("vapella-impulse");
    // Stereo first, then mono.
    for (const auto& c : { RenderCase { "2", 2 }, RenderCase { "1", 1 } })
    {
        SCOPED_TRACE (juce::String ("channels ") + c.channels);
        const auto output = folder.getChildFile (juce::String ("out") + c.channels + ".wav");
        const auto result = e2e::runHost ({ "render", vapellaBundle, "--signal", "impulse", "--seconds", "1",
                                            "--channels", c.channels, "--out", output.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE ((bool) result.json["finite"]);

        const auto rendered = e2e::readWav (output);
        ASSERT_EQ (rendered.getNumChannels(), c.expectedChannels);
        // Preset 1: the dry impulse at -2.23 dB, nothing during the 70 ms pre-delay, then
        // reflections and the late tail through the rest of the second.
        constexpr int preDelaySamples = 3360;
        for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
        {
            // The dry impulse at preset 1's DryOut text of -2.23 dB, 10^(-2.23 / 20) ≈ 0.7737.
            EXPECT_NEAR (rendered.getSample (ch, 0), 0.774f, 0.001f);
            // 3360 samples are the 70 ms pre-delay at 48 kHz, 0.07 × 48000, and every one of them
            // after the dry sample must be exactly zero.
            for (int i = 1; i < preDelaySamples; ++i)
                ASSERT_EQ (rendered.getSample (ch, i), 0.0f) << "sample " << i;
            int ringing = 0;
            for (int i = preDelaySamples; i < rendered.getNumSamples(); ++i)
                ringing += rendered.getSample (ch, i) != 0.0f;
            // More than half of what follows the pre-delay must be nonzero. For the 1 s render
            // that is 48000 − 3360 = 44640 samples, so more than 22320 must ring.
            EXPECT_GT (ringing, (rendered.getNumSamples() - preDelaySamples) / 2);
        }
    }
}

} // namespace
