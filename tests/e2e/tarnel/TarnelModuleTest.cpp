/*
 * Checks the built effect module as a host sees it, both through the test host's JSON and by
 * loading the module directly. It covers the module's identity and buses, its VST3 factory and
 * class ID, the parameter order, defaults and display texts, a bit-exact dry pass at zero mix, and
 * a factory preset that repeats an impulse on both sides at tempo-synced times. Parameters are
 * matched through host::PluginHost::vst3IdForStringId, because the host reports VST3 ids rather
 * than the plug-in's string ids. Each rendering test writes its inputs into its own scratch folder
 * and reads the output WAV back.
 */
#include "HostRunner.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>
#include <dlfcn.h>

namespace
{

const juce::String tarnelBundle { TARNEL_BUNDLE };

// Returns a pointer into info's parameter array, so it stays valid only while info lives; returns
// nullptr when no parameter has the id.
const juce::var* findParameter (const juce::var& info, const juce::String& stringId)
{
    const auto vst3Id = host::PluginHost::vst3IdForStringId (stringId);
    for (const auto& parameter : *info["parameters"].getArray())
        if (parameter["id"].toString() == vst3Id)
            return &parameter;
    return nullptr;
}

TEST (TarnelModule, IdentityAsAHostSeesIt)
{
    const auto result = e2e::runHost ({ "info", tarnelBundle });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto& info = result.json;

    EXPECT_EQ (info["name"].toString(), "Tarnel");
    EXPECT_EQ (info["vendor"].toString(), "Quon");
    EXPECT_EQ (info["version"].toString(), "1.2.3");
    EXPECT_EQ (info["category"].toString(), "Fx");
    EXPECT_EQ (info["format"].toString(), "VST3");
    EXPECT_FALSE ((bool) info["isInstrument"]);
    EXPECT_FALSE ((bool) info["acceptsMidi"]);
    EXPECT_FALSE ((bool) info["producesMidi"]);
    EXPECT_TRUE ((bool) info["hasEditor"]);
    EXPECT_EQ ((double) info["tailSeconds"], 0.0);
    EXPECT_EQ ((int) info["latency"], 0);
    EXPECT_EQ (info["programs"].size(), 0) << "factory presets are not host programs";

    const auto* inputs = info["inputs"].getArray();
    const auto* outputs = info["outputs"].getArray();
    ASSERT_NE (inputs, nullptr);
    ASSERT_NE (outputs, nullptr);
    ASSERT_EQ (inputs->size(), 1);
    ASSERT_EQ (outputs->size(), 1);
    EXPECT_EQ ((*inputs)[0]["name"].toString(), "Input");
    EXPECT_EQ ((int) (*inputs)[0]["channels"], 2);
    EXPECT_TRUE ((bool) (*inputs)[0]["enabled"]);
    EXPECT_EQ ((*outputs)[0]["name"].toString(), "Output");
    EXPECT_EQ ((int) (*outputs)[0]["channels"], 2);

    // The plug-in accepts mono and stereo on both sides, but not mono in with stereo out.
    EXPECT_TRUE ((bool) info["layouts"]["stereo"]);
    EXPECT_TRUE ((bool) info["layouts"]["mono"]);
    EXPECT_FALSE ((bool) info["layouts"]["monoToStereo"]);
}

TEST (TarnelModule, FactoryIsQuonsWithTheClassIdQuonwkox)
{
    // Loaded with RTLD_LOCAL so that its symbols stay out of this process's global lookup. The
    // calls below follow the module protocol: ModuleEntry with the handle, then the factory, then
    // factory release and ModuleExit before dlclose.
    auto* module = dlopen (TARNEL_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    auto* moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
    auto* moduleExit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit"));
    auto* getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory"));
    ASSERT_NE (moduleEntry, nullptr);
    ASSERT_NE (moduleExit, nullptr);
    ASSERT_NE (getFactory, nullptr);
    ASSERT_TRUE (moduleEntry (module));

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);
    Steinberg::PFactoryInfo factoryInfo {};
    factory->getFactoryInfo (&factoryInfo);
    EXPECT_STREQ (factoryInfo.vendor, "Quon");

    juce::StringArray categories;
    // The categories are joined in factory order, so the check after the loop requires exactly a
    // processor class followed by a controller class.
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (i, &info), Steinberg::kResultOk);
        categories.add (info.category);
        if (juce::String (info.category) == "Audio Module Class")
        {
            EXPECT_STREQ (info.name, "Tarnel");
            // The framework's class ID ends with the manufacturer and plug-in codes.
            EXPECT_EQ (std::string (reinterpret_cast<const char*> (info.cid) + 8, 8), "Quonwkox");
        }
    }
    EXPECT_EQ (categories.joinIntoString (","), "Audio Module Class,Component Controller Class");

    // Released before ModuleExit and dlclose, the reverse of the order in which it was obtained.
    factory->release();
    EXPECT_TRUE (moduleExit());
    dlclose (module);
}

TEST (TarnelModule, ParametersInHostOrderWithDefaultsAndTexts)
{
    // Three parameters moved by the host first: their texts follow the new values.
    const auto result = e2e::runHost ({ "info", tarnelBundle, "--param", "mix=0.25", "--param", "link=0.44",
                                        "--param", "rate_sync_r=1" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto* parameters = result.json["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    // Index 111 is the last entry, which is where the framework's bypass is expected.
    ASSERT_EQ (parameters->size(), 112) << "111 and the framework's bypass";

    // A sample of fixed indices is enough to catch a reordering of the host-visible list.
    const std::pair<int, const char*> positions[] = {
        { 0, "mode" }, { 3, "link" }, { 10, "mix" }, { 11, "out_gain" }, { 70, "eq_path" },
        { 71, "inputeq_band1_mode" }, { 91, "decayeq_band1_mode" }, { 110, "decayeq_band4_bypass" },
    };
    for (const auto& [index, id] : positions)
        EXPECT_EQ ((*parameters)[index]["id"].toString(), host::PluginHost::vst3IdForStringId (id)) << id;
    EXPECT_EQ ((*parameters)[111]["name"].toString(), "Bypass");

    // Normalised defaults and the texts the host shows: "out_gain" sits mid-range at 0 dB,
    // the second EQ band at 40 x 250^(1/3) = 251.98 Hz snapped to 252, "link" sent 0.44 holds off.
    struct Case
    {
        const char* id;
        const char* name;
        double normalisedDefault;
        const char* text;
    };
    // A default of -1 skips the default check for that row, while the text is always checked. Each
    // text reflects the current value, not the default. For example, mix defaults to 0.5 but was
    // sent 0.25 and shows 0.25, and rate_sync_r defaults to 0.5 but was sent 1 and shows 1/1.
    const Case cases[] = {
        { "mode", "Mode", 0.0, "Normal" },
        { "link", "Link", 1.0, "Off" },
        { "rate_sync_l", "Rate Sync L", 0.5, "1/8" },
        { "rate_sync_r", "Rate Sync R", 0.5, "1/1" },
        { "mix", "Mix", 0.5, "0.25" },
        { "out_gain", "Out Gain", 0.5, "0.00" },
        { "pan_wet_sum", "Pan Wet Sum", 0.0, "Off" },
        { "crush_upsample", "Crusher Upsample", 1.0, "On" },
        { "dist_trim", "Saturation Trim", 0.375, "-6.00" },
        { "inputeq_band2_freq", "Input EQ Band2 Freq", -1.0, "252" },
        { "decayeq_band4_q", "Decay EQ Band4 Q", -1.0, "0.71" },
    };
    for (const auto& c : cases)
    {
        const auto* parameter = findParameter (result.json, c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        EXPECT_EQ ((*parameter)["name"].toString(), c.name);
        if (c.normalisedDefault >= 0.0)
            EXPECT_NEAR ((double) (*parameter)["default"], c.normalisedDefault, 1e-6) << c.id;
        EXPECT_EQ ((*parameter)["text"].toString(), c.text) << c.id;
    }
}

TEST (TarnelModule, DryOnlyPassesAudioThroughUnchanged)
{
    const auto folder = e2e::scratchFolder ("tarnel-render");
    // Stereo first, then mono; both passes reuse the same file names in one folder, so each pass
    // overwrites the last.
    for (const int channels : { 2, 1 })
    {
        const auto input = folder.getChildFile ("in.wav");
        const auto output = folder.getChildFile ("out.wav");
        juce::AudioBuffer<float> noise (channels, 4800);
        // Seeded with the channel count so that each pass's noise is the same from run to run.
        juce::Random random (channels);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);
        ASSERT_TRUE (e2e::writeWav (input, noise, 48000.0));

        // 4800 samples in blocks of 300 make 16 calls. A tempo and a playing transport are given
        // so that tempo-synced settings have something to follow.
        const auto result = e2e::runHost ({ "render", tarnelBundle, "--in", input.getFullPathName(), "--channels",
                                            juce::String (channels), "--block", "300", "--tempo", "97", "--playing",
                                            "--param", "mix=0", "--out", output.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto rendered = e2e::readWav (output);
        ASSERT_EQ (rendered.getNumChannels(), channels);
        ASSERT_EQ (rendered.getNumSamples(), noise.getNumSamples());
        // Exact equality: with mix at 0, the output must match the input bit for bit, not merely
        // come close.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                ASSERT_EQ (rendered.getSample (c, i), noise.getSample (c, i)) << channels << " channels";
    }
}

float peakOf (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    // The range is half-open, so peakOf (audio, left, 1, 24000) covers samples 1 to 23999 and
    // leaves out the repeat at 24000.
    return audio.getMagnitude (channel, from, to - from);
}

TEST (TarnelModule, FactoryPresetRepeatsAnImpulse)
{
    // "Ping-Mid-Pong": ping-pong with a quarter note on the left and an eighth on the right
    // (24000 and 12000 samples at 120 bpm and 48 kHz), both loops fed alike, feedback 0.62,
    // mix 0.41, a decay EQ that only trims the ends of the spectrum. The loop that starts on
    // the right repeats the impulse there after 12000 samples; the one that starts on the left
    // after 24000; after 36000 each has crossed to the other side. The plug-in gets the preset
    // document as a host hands over a saved state, after preparing, and renders offline: the
    // quarter note needs longer lines than the defaults', which the first block waits for.
    const auto folder = e2e::scratchFolder ("tarnel-preset");
    const auto preset = juce::File (SOURCE_DIR).getChildFile ("resources/tarnel/presets/Preset04.xml");
    ASSERT_TRUE (preset.existsAsFile());
    juce::MemoryBlock document;
    ASSERT_TRUE (preset.loadFileAsData (document));
    const auto state = folder.getChildFile ("preset.state");
    // The preset's raw bytes go into a host state file, so the plug-in receives the document as a
    // saved state.
    ASSERT_TRUE (e2e::writeHostState (state, document));
    const auto output = folder.getChildFile ("out.wav");

    const auto result = e2e::runHost ({ "render", tarnelBundle, "--state-in", state.getFullPathName(), "--signal", "impulse",
                                        "--seconds", "0.8", "--tempo", "120", "--playing", "--offline", "--out", output.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto audio = e2e::readWav (output);
    ASSERT_EQ (audio.getNumChannels(), 2);
    // 0.8 seconds at 48 kHz is 38400 samples, enough to hold the repeats at 36000 plus the
    // 200-sample window.
    ASSERT_EQ (audio.getNumSamples(), 38400);

    constexpr int left = 0, right = 1, window = 200;
    // The dry impulse, then silence until the first repeat.
    EXPECT_NEAR (audio.getSample (left, 0), 1.0f, 1e-6f);
    // Sample 0 holds the dry impulse, so silence is checked from sample 1 onward; these thresholds
    // sit well below the repeats checked next.
    EXPECT_LT (peakOf (audio, left, 1, 24000), 1e-4f);
    EXPECT_LT (peakOf (audio, right, 1, 12000), 1e-4f);
    // The repeats, each well above silence.
    EXPECT_GT (peakOf (audio, right, 12000, 12000 + window), 0.2f);
    EXPECT_GT (peakOf (audio, left, 24000, 24000 + window), 0.2f);
    // These later repeats have passed through the feedback more times, so they are held to a lower
    // floor.
    EXPECT_GT (peakOf (audio, left, 36000, 36000 + window), 0.1f);
    EXPECT_GT (peakOf (audio, right, 36000, 36000 + window), 0.1f);
}

} // namespace
