/*
 * End-to-end checks of the plug-in as a separate host program sees it: its identity, buses and
 * layouts, its exported entry points, its parameter list, rendered audio under a few settings,
 * MIDI behaviour and a state round trip. Each test runs the host through e2e::runHost with
 * command-line options. The test then reads the exit code, the captured output (streamed into
 * failure messages) and the parsed JSON the host reports. Audio goes in and out through WAV files
 * in per-test scratch folders. One test loads the module directly with dlopen instead of going
 * through the host.
 */
#include "HostRunner.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdlib>

namespace
{

// VELMOR_BUNDLE comes from the build; it is the bundle path handed to the host, whereas the dlopen
// test uses VELMOR_MODULE, the shared library itself.
const juce::String velmorBundle { VELMOR_BUNDLE };

TEST (VelmorModule, IdentityAsAHostSeesIt)
{
    const auto result = e2e::runHost ({ "info", velmorBundle });
    // The assertion stops the test before the JSON is read, because a failed host run leaves
    // nothing meaningful in it.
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

    // getArray gives nullptr when the key is missing or is not an array, so the two ASSERT_NE
    // lines must come before any dereference.
    const auto* inputs = info["inputs"].getArray();
    const auto* outputs = info["outputs"].getArray();
    ASSERT_NE (inputs, nullptr);
    ASSERT_NE (outputs, nullptr);
    // Asserting the sizes first keeps the indexing below within range: two inputs (main and
    // sidechain) and one output.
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

// A host whose system refuses the plug-in semaphores (sem_init fails for the module's calls)
// creates it through the module's factory while scanning, and plays it: nothing the plug-in
// throws reaches the host, which reads the plug-in as ever and hears the default response's tail.
// (The sanitizer runtime, which the host loads first, comes after the preloaded library here.)
TEST (VelmorModule, AHostWhoseSystemRefusesSemaphoresCreatesAndPlaysIt)
{
    const auto* asanOptions = std::getenv ("ASAN_OPTIONS");
    // The extra variables go to the host process only: a preloaded library that fails sem_init for
    // calls from the named module. The test's own ASAN_OPTIONS are kept, with the link-order check
    // switched off after them. When ASAN_OPTIONS is unset, the value starts with ":", which still
    // leaves a single option.
    const juce::StringArray refusing { "LD_PRELOAD=" REFUSE_SEMAPHORES_LIBRARY, "REFUSE_SEMAPHORES_TO=Velmor.so",
                                       "ASAN_OPTIONS=" + juce::String (asanOptions != nullptr ? asanOptions : "")
                                           + ":verify_asan_link_order=0" };

    // Passing the same environment to both runs means the refusal applies to scanning and to
    // playing alike.
    const auto scanned = e2e::runHost ({ "info", velmorBundle }, refusing);
    ASSERT_EQ (scanned.exitCode, 0) << scanned.output;
    EXPECT_EQ (scanned.json["name"].toString(), "Velmor") << scanned.output;

    // An impulse through the default response: the dry part at 0.92388 and a tail after it.
    const auto output = e2e::scratchFolder ("velmor-refused-semaphores").getChildFile ("out.wav");
    const auto played = e2e::runHost ({ "render", velmorBundle, "--signal", "impulse", "--seconds", "1", "--block", "512",
                                        "--out", output.getFullPathName() },
                                      refusing);
    ASSERT_EQ (played.exitCode, 0) << played.output;
    const auto rendered = e2e::readWav (output);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    // Sample (0, 0) is the left channel's first frame; the dry impulse must come out there
    // undelayed and at the expected level.
    EXPECT_NEAR (rendered.getSample (0, 0), 0.92388f, 1e-4f);
    // getMagnitude (channel 0, start 1000, length numSamples - 1000) covers sample 1000 to the
    // end. The impulse's dry part at the start is left out, so only a real tail can push the peak
    // above 1e-3.
    EXPECT_GT (rendered.getMagnitude (0, 1000, rendered.getNumSamples() - 1000), 1e-3f) << "no tail";
}

TEST (VelmorModule, ExportsTheVst3EntryPoints)
{
    // RTLD_NOW resolves every undefined symbol at load, so a module with an unresolved reference
    // fails here rather than on first use; RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    auto* module = dlopen (VELMOR_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    for (const auto* symbol : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (module, symbol), nullptr) << symbol;
    // Closed only after every lookup, since the symbol addresses are meaningless once the module
    // is unloaded.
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

// A fixed seed of 7 makes the noise identical on every run. Each sample is nextFloat() - 0.5, so
// it lies in [-0.5, 0.5) on both channels.
juce::AudioBuffer<float> noiseInput (int length)
{
    juce::AudioBuffer<float> noise (2, length);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);
    return noise;
}

// 4800 samples at 48000 Hz is 0.1 s. With a 256-sample block that is 18 full blocks and a last one
// of 192 samples, so a partial final block is exercised too.
TEST (VelmorModule, DryOnlyMixReturnsTheInput)
{
    const auto folder = e2e::scratchFolder ("velmor-render");
    const auto input = folder.getChildFile ("in.wav");
    const auto output = folder.getChildFile ("out.wav");
    const auto noise = noiseInput (4800);
    ASSERT_TRUE (e2e::writeWav (input, noise, 48000.0));

    const auto result = e2e::runHost ({ "render", velmorBundle, "--in", input.getFullPathName(), "--block", "256",
                                        "--param", "drywet=0", "--out", output.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE ((bool) result.json["finite"]);

    const auto rendered = e2e::readWav (output);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    // Equal lengths mean the render adds or trims nothing; with no latency at dry-only, sample i
    // of the output lines up with sample i of the input.
    ASSERT_EQ (rendered.getNumSamples(), noise.getNumSamples());
    // Exact equality, not a tolerance: any gain, filtering or rounding on the dry path fails here.
    // ASSERT stops at the first mismatch instead of reporting thousands.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            ASSERT_EQ (rendered.getSample (c, i), noise.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST (VelmorModule, DefaultMixAddsTheReverbTail)
{
    // An impulse through the default response: the dry part at 0.92388 and a tail after it.
    const auto result = e2e::runHost ({ "render", velmorBundle, "--signal", "impulse", "--seconds", "1", "--block", "512" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE ((bool) result.json["finite"]);
    const auto& left = result.json["channels"][0];
    // firstNonZero 0 shows the default settings add no delay before the dry impulse.
    EXPECT_EQ ((int) left["firstNonZero"], 0);
    EXPECT_NEAR ((double) left["peak"], 0.92388, 1e-4);
    EXPECT_GT ((double) left["rms"], 0.0);
}

TEST (VelmorModule, ParametersAsAHostSeesThem)
{
    const auto result = e2e::runHost ({ "info", velmorBundle });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto* parameters = result.json["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    // The plug-in's 105 come first; the framework adds its bypass (and, for a plug-in that
    // takes MIDI, parameters standing in for MIDI controllers).
    ASSERT_GT (parameters->size(), 105);
    int bypassCount = 0;
    for (const auto& parameter : *parameters)
        bypassCount += parameter["name"].toString() == "Bypass" ? 1 : 0;
    EXPECT_EQ (bypassCount, 1);

    struct Row { int index; const char* id; const char* name; const char* text; };
    const Row rows[] = {
        { 0, "showviewport", "Show Viewport", "On" },
        { 2, "pattern", "Pattern", "1" },
        { 4, "trigger", "Trigger", "Sync" },
        { 5, "sync", "Sync", "1/1" },
        { 38, "irlowcut", "IR LowCut", "240" },
        { 65, "posteq_band1_mode", "Post EQ Band1 Mode", "Shelf" },
        { 104, "decayeq_band4_bypass", "Decay EQ Band4 Bypass", "Off" },
    };
    for (const auto& row : rows)
    {
        const auto& parameter = (*parameters)[row.index];
        // The host-visible id is the plug-in's string id turned into its JUCE hash code, with the
        // sign bit masked off so the value is non-negative, then printed in decimal.
        EXPECT_EQ (parameter["id"].toString(), juce::String ((juce::int32) (juce::String (row.id).hashCode() & 0x7fffffff))) << row.id;
        EXPECT_EQ (parameter["name"].toString(), row.name) << row.id;
        EXPECT_EQ (parameter["text"].toString(), row.text) << row.id;
    }
    // Index 42 is read as drywet's normalised default; 0.25 here is the host's 0..1 value.
    EXPECT_NEAR ((double) (*parameters)[42]["value"], 0.25, 1e-6); // "drywet", linear 0..1
    EXPECT_EQ ((int) result.json["latency"], 0);
}

TEST (VelmorModule, AudioTriggerDelaysTheSignalByItsLatency)
{
    // "trigger" Audio is choice 2 of 4: normalised 2/3. At 44100 Hz the latency is
    // ceil(176.4) = 177 samples, and the whole signal comes out that late. (The test host
    // runs no message loop for the module, so the report itself is checked in-process.)
    const auto result = e2e::runHost ({ "render", velmorBundle, "--rate", "44100", "--signal", "drums", "--seconds", "1",
                                        "--param", "trigger=0.6666667", "--param", "drywet=0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE ((bool) result.json["finite"]);
    // Both channels are checked, since a latency applied to one channel only would pass a
    // left-only check.
    EXPECT_EQ ((int) result.json["channels"][0]["firstNonZero"], 177);
    EXPECT_EQ ((int) result.json["channels"][1]["firstNonZero"], 177);
}

TEST (VelmorModule, NoMidiPassesThrough)
{
    const auto folder = e2e::scratchFolder ("velmor-midi");
    const auto events = folder.getChildFile ("events.txt");
    // Three events for the host's --midi option: a note on, a controller change and a note off.
    ASSERT_TRUE (events.replaceWithText ("10 noteon 1 60 100\n20 cc 1 7 100\n300 noteoff 1 60\n"));
    const auto result = e2e::runHost ({ "render", velmorBundle, "--seconds", "0.1", "--midi", events.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto* midiOut = result.json["midiOut"].getArray();
    ASSERT_NE (midiOut, nullptr);
    // The plug-in declares MIDI output, yet no incoming event may be passed on; an empty array,
    // not a missing one, is expected.
    EXPECT_TRUE (midiOut->isEmpty());
}

} // namespace
