#include "vapella/ReverbController.h"
#include "vapella/Sha256.h"

#include "tests/support/DigestText.h"
#include "NetworkPresets.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using vapella::ReverbController;
using namespace vapella::testing;

std::vector<float> noise (size_t length, std::uint32_t seed)
{
    std::vector<float> values (length);

    for (auto& v : values)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) ((double) (seed >> 8) / 8388608.0 - 1.0);
    }

    return values;
}

struct Stereo
{
    std::vector<float> left, right;
};

Stereo stereoNoise (size_t length)
{
    return { noise (length, 1), noise (length, 2) };
}

// Runs the stereo signal through the controller in calls of the given lengths (repeated)
// and returns the output.
Stereo render (ReverbController& reverb, Stereo signal, const std::vector<int>& callLengths)
{
    size_t start = 0;

    for (size_t call = 0; start < signal.left.size(); ++call)
    {
        const auto n = (int) std::min ((size_t) callLengths[call % callLengths.size()], signal.left.size() - start);
        float* channels[] = { signal.left.data() + start, signal.right.data() + start };
        reverb.processStereo (channels, channels, n);
        start += (size_t) n;
    }

    return signal;
}

void set (ReverbController& reverb, vapella::ParameterIndex index, double plain)
{
    reverb.setParameter (index, normalisedValue (index, plain), plain);
}

void onlyOutput (ReverbController& reverb, vapella::ParameterIndex output)
{
    for (auto index : { vapella::DryOut, vapella::PredelayOut, vapella::EarlyOut, vapella::MainOut })
        set (reverb, index, index == output ? 1.0 : 0.0);
}

std::unique_ptr<ReverbController> makeReverb (double sampleRate, int blockSize, int preset)
{
    auto reverb = std::make_unique<ReverbController>();
    reverb->prepare (sampleRate, blockSize);
    applyPreset (*reverb, preset);
    return reverb;
}

TEST (ReverbController, DryOutputAloneIsTheInputExactly)
{
    for (double fs : { 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        auto reverb = makeReverb (fs, 512, 9);
        set (*reverb, vapella::InputMix, 0.0);
        onlyOutput (*reverb, vapella::DryOut);

        const auto input = stereoNoise (10000);
        const auto output = render (*reverb, input, { 512 });

        EXPECT_EQ (output.left, input.left) << fs;
        EXPECT_EQ (output.right, input.right) << fs;
    }
}

TEST (ReverbController, PreDelayedImpulseLandsAtTheTruncatedSampleCount)
{
    struct Case { double sampleRate; int preDelayMs; size_t expected; };

    const Case cases[] = {
        { 32000.0, 77, 2464 },
        { 44100.0, 123, 5424 },   // 5424.3
        { 44100.5, 123, 5424 },   // the rate is truncated to 44100 Hz
        { 48000.0, 1000, 48000 },
        { 96000.0, 3, 288 },
        { 48000.0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        auto reverb = makeReverb (c.sampleRate, 256, 5);
        onlyOutput (*reverb, vapella::PredelayOut);
        set (*reverb, vapella::HiPassEnabled, 0.0);
        set (*reverb, vapella::LowPassEnabled, 0.0);
        set (*reverb, vapella::PreDelay, c.preDelayMs);

        Stereo impulse { std::vector<float> (c.expected + 1000, 0.0f), std::vector<float> (c.expected + 1000, 0.0f) };
        impulse.left[0] = 1.0f;
        const auto output = render (*reverb, impulse, { 256 });

        for (size_t i = 0; i < output.left.size(); ++i)
            ASSERT_EQ (output.left[i], i == c.expected ? 1.0f : 0.0f) << c.sampleRate << " Hz, " << c.preDelayMs << " ms, sample " << i;
    }
}

TEST (ReverbController, InputMixFeedsBothNetworksTheBlend)
{
    auto reverb = makeReverb (48000.0, 512, 1);
    onlyOutput (*reverb, vapella::DryOut);
    set (*reverb, vapella::InputMix, 0.5);

    const auto input = stereoNoise (4096);
    const auto output = render (*reverb, input, { 512 });

    // m = 0.25: each side keeps three quarters of itself and takes a quarter of the other.
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        const double l = input.left[i], r = input.right[i];
        ASSERT_EQ (output.left[i], (float) (l * 0.75 + r * 0.25)) << i;
        ASSERT_EQ (output.right[i], (float) (l * 0.25 + r * 0.75)) << i;
    }
}

TEST (ReverbController, AMovedInputMixSlidesOverOneNetworkBlockInCallsOfAnyLength)
{
    // Left 1, right 0, dry only: each side hears its share of the other, m. InputMix 0 -> 1
    // moves m from 0 to 0.5; over the 128 samples of the slide, here in calls of 8, it takes
    // 0.5 x (i + 1) / 128 at sample i (256ths), so the left falls 255/256, 254/256 .. 128/256
    // while the right rises; then it holds 0.5. After a prepare the first call starts on the
    // blend as set.
    auto reverb = makeReverb (48000.0, 128, 1);
    onlyOutput (*reverb, vapella::DryOut);
    set (*reverb, vapella::InputMix, 0.0);
    const Stereo ones { std::vector<float> (8, 1.0f), std::vector<float> (8, 0.0f) };

    auto output = render (*reverb, ones, { 8 });
    EXPECT_EQ (output.left, std::vector<float> (8, 1.0f));

    set (*reverb, vapella::InputMix, 1.0);
    for (int call = 0; call < 16; ++call)
    {
        const auto moving = render (*reverb, ones, { 8 });

        for (size_t i = 0; i < 8; ++i)
        {
            const auto k = (float) ((size_t) call * 8 + i);
            EXPECT_EQ (moving.left[i], 1.0f - (k + 1.0f) / 256.0f) << k;
            EXPECT_EQ (moving.right[i], (k + 1.0f) / 256.0f) << k;
        }
    }

    const auto held = render (*reverb, ones, { 8 });
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (held.left[i], 0.5f) << i;
        EXPECT_EQ (held.right[i], 0.5f) << i;
    }

    reverb->prepare (48000.0, 128);
    set (*reverb, vapella::InputMix, 0.0);
    output = render (*reverb, ones, { 8 });
    EXPECT_EQ (output.left, ones.left);
    EXPECT_EQ (output.right, ones.right);
}

TEST (ReverbController, SplitCallsGiveTheSameOutputAsFullBlocks)
{
    // The late lines' feedback runs through exactly one prepared block, so the host's
    // call lengths do not matter, longer calls included.
    for (int preset : { 9, 3 })
    {
        auto full = makeReverb (48000.0, 512, preset);
        auto split = makeReverb (48000.0, 512, preset);
        auto oversized = makeReverb (48000.0, 512, preset);
        const auto input = stereoNoise (36000);

        const auto reference = render (*full, input, { 512 });
        const auto pieces = render (*split, input, { 512, 100, 412, 7, 1, 511, 3 });
        const auto longCalls = render (*oversized, input, { 3000, 1025 });

        EXPECT_EQ (pieces.left, reference.left) << preset;
        EXPECT_EQ (pieces.right, reference.right) << preset;
        EXPECT_EQ (longCalls.left, reference.left) << preset;
        EXPECT_EQ (longCalls.right, reference.right) << preset;
    }
}

TEST (ReverbController, EveryPresetGivesTheSameOutputForEveryCallLength)
{
    // Prepared for 512, called in pieces of 1, 64, 256, 512, two blocks, and mixes of lengths
    // that start and end anywhere inside the LFOs' refresh periods and the swept stretches.
    const auto input = stereoNoise (6000);
    const std::vector<std::vector<int>> patterns { { 1 }, { 64 }, { 256 }, { 512 }, { 1024 },
                                                   { 13, 500, 8, 1, 3, 256, 77 }, { 700, 1024, 5, 600 } };

    for (int preset = 1; preset <= 9; ++preset)
    {
        std::vector<Stereo> outputs;

        for (const auto& pattern : patterns)
        {
            auto reverb = makeReverb (48000.0, 512, preset);
            outputs.push_back (render (*reverb, input, pattern));
        }

        for (size_t k = 1; k < outputs.size(); ++k)
        {
            EXPECT_EQ (outputs[k].left, outputs[0].left) << "preset " << preset << ", pattern " << k;
            EXPECT_EQ (outputs[k].right, outputs[0].right) << "preset " << preset << ", pattern " << k;
        }
    }
}

TEST (ReverbController, DryPreDelayAndEarlyOutputsDoNotDependOnTheBlockSize)
{
    const auto input = stereoNoise (30000);
    std::vector<Stereo> outputs;

    for (int blockSize : { 64, 512, 1000 })
    {
        auto reverb = makeReverb (44100.0, blockSize, 3);
        set (*reverb, vapella::MainOut, 0.0);
        set (*reverb, vapella::PredelayOut, 0.5);
        set (*reverb, vapella::PreDelay, 20.0);
        outputs.push_back (render (*reverb, input, { blockSize }));
    }

    for (size_t i = 1; i < outputs.size(); ++i)
    {
        EXPECT_EQ (outputs[i].left, outputs[0].left);
        EXPECT_EQ (outputs[i].right, outputs[0].right);
    }
}

TEST (ReverbController, FreshInstancesRenderBitIdenticalOutput)
{
    auto first = makeReverb (48000.0, 256, 9);
    auto second = makeReverb (48000.0, 256, 9);
    const auto input = stereoNoise (24000);

    const auto a = render (*first, input, { 256 });
    const auto b = render (*second, input, { 256 });
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (ReverbController, CrossSeedZeroLaysBothChannelsOutAlike)
{
    // With the modulation off the LFO phases do not matter, so equal inputs give equal
    // outputs exactly when the layouts are equal.
    for (double cross : { 0.0, 0.5 })
    {
        auto reverb = makeReverb (48000.0, 512, 9);

        for (auto index : { vapella::EarlyDiffusionModAmount, vapella::LineModAmount, vapella::LateDiffusionModAmount })
            set (*reverb, index, 0.0);

        set (*reverb, vapella::CrossSeed, cross);
        const auto mono = noise (24000, 7);
        const auto output = render (*reverb, { mono, mono }, { 512 });

        if (cross == 0.0)
            EXPECT_EQ (output.left, output.right);
        else
            EXPECT_NE (output.left, output.right);
    }
}

TEST (ReverbController, MonoRunsTheLeftNetworkAndRestartsTheRightFromSilence)
{
    auto reverb = makeReverb (48000.0, 512, 1);
    render (*reverb, stereoNoise (24000), { 512 });

    // Mono: channel 0 only.
    auto monoSignal = noise (4096, 3);
    const auto monoInput = monoSignal;
    float* channel[] = { monoSignal.data() };
    reverb->processMono (channel, channel, 4096);
    EXPECT_NE (monoSignal, monoInput);

    // Back to stereo on silence: the left tail goes on, the right network was cleared.
    const auto tail = render (*reverb, { std::vector<float> (24000, 0.0f), std::vector<float> (24000, 0.0f) }, { 512 });
    EXPECT_NE (tail.left, std::vector<float> (24000, 0.0f));
    EXPECT_EQ (tail.right, std::vector<float> (24000, 0.0f));
}

TEST (ReverbController, ResetSilencesBothTails)
{
    auto reverb = makeReverb (48000.0, 512, 4);
    render (*reverb, stereoNoise (24000), { 512 });
    reverb->reset();

    const std::vector<float> silence (24000, 0.0f);
    const auto output = render (*reverb, { silence, silence }, { 512 });
    EXPECT_EQ (output.left, silence);
    EXPECT_EQ (output.right, silence);
}

TEST (ReverbController, PreparingAgainKeepsTimesInMilliseconds)
{
    // 250 ms: 12000 samples at 48 kHz, 24000 at 96 kHz.
    auto reverb = makeReverb (48000.0, 512, 5);
    onlyOutput (*reverb, vapella::PredelayOut);
    set (*reverb, vapella::LowPassEnabled, 0.0);
    set (*reverb, vapella::PreDelay, 250.0);

    for (auto [fs, expected] : { std::pair<double, size_t> { 48000.0, 12000 }, { 96000.0, 24000 }, { 32000.0, 8000 } })
    {
        reverb->prepare (fs, 512);
        Stereo impulse { std::vector<float> (30000, 0.0f), std::vector<float> (30000, 0.0f) };
        impulse.left[0] = 1.0f;
        const auto output = render (*reverb, impulse, { 512 });

        for (size_t i = 0; i < output.left.size(); ++i)
            ASSERT_EQ (output.left[i], i == expected ? 1.0f : 0.0f) << fs << " Hz, sample " << i;
    }
}

// Presets without modulation, where a network's sound does not depend on how far its LFOs
// have run: preset 5 has none, preset 9 with its three depths at 0.
std::unique_ptr<ReverbController> unmodulated (int preset)
{
    auto reverb = makeReverb (48000.0, 256, preset);

    for (auto index : { vapella::EarlyDiffusionModAmount, vapella::LineModAmount, vapella::LateDiffusionModAmount })
        set (*reverb, index, 0.0);

    return reverb;
}

TEST (ReverbController, AResetNetworkSoundsLikeAFreshOne)
{
    // The reset only marks the memories stale; whether a resumed block finds them zeroed,
    // half zeroed or not at all, it must hear silence from them.
    for (int preset : { 5, 9 })
    {
        for (int clearingBlocks : { 0, 3, 1000 })
        {
            auto used = unmodulated (preset);
            auto fresh = unmodulated (preset);
            render (*used, stereoNoise (48000), { 256 });
            used->reset();

            for (int block = 0; block < clearingBlocks; ++block)
                used->continueClearing (256);

            const auto input = stereoNoise (24000);
            const auto a = render (*used, input, { 256 });
            const auto b = render (*fresh, input, { 256 });
            EXPECT_EQ (a.left, b.left) << "preset " << preset << ", " << clearingBlocks << " blocks of clearing";
            EXPECT_EQ (a.right, b.right) << "preset " << preset << ", " << clearingBlocks << " blocks of clearing";
        }
    }
}

TEST (ReverbController, ClearingTakesABoundedSliceOfEachBlock)
{
    auto reverb = makeReverb (96000.0, 64, 9);
    render (*reverb, stereoNoise (96000), { 64 });
    EXPECT_EQ (reverb->staleSamples(), 0);

    reverb->reset();
    const auto stale = reverb->staleSamples();
    const auto slice = ReverbController::clearingSamplesPerSample * 64;
    ASSERT_GT (stale, 100 * slice);

    // Full slices until the rest fits in one; then nothing is left to do.
    auto zeroed = 0;
    for (int block = 0; zeroed < stale; ++block)
    {
        const auto now = reverb->continueClearing (64);
        ASSERT_EQ (now, std::min (slice, stale - zeroed)) << "block " << block;
        zeroed += now;
        ASSERT_EQ (reverb->staleSamples(), stale - zeroed) << "block " << block;
    }

    EXPECT_EQ (reverb->continueClearing (64), 0);
}

TEST (ReverbController, EitherDiffusionDelayDroppingBetweenOddCallsKeepsTheOutputFinite)
{
    // A host's blocks of 101 samples end inside the swept stages' refresh periods: after
    // 48003 samples (3 into a period of 8) the tap drawn for 100 ms is still in force when the
    // delay drops to 10 ms, also when diffusion was off while the delay dropped. The stages
    // must keep reading inside their rings (the sanitizer build stops at any read outside)
    // and the output stays finite.
    for (const auto index : { vapella::DiffusionDelay, vapella::LateDiffusionDelay })
    {
        for (const auto switchedOff : { false, true })
        {
            auto reverb = makeReverb (48000.0, 512, 9);
            set (*reverb, index, 100.0);
            auto output = render (*reverb, stereoNoise (48003), { 101 });

            const auto enabled = index == vapella::DiffusionDelay ? vapella::DiffusionEnabled : vapella::LateDiffusionEnabled;
            if (switchedOff)
                set (*reverb, enabled, 0.0);

            set (*reverb, index, 10.0);

            if (switchedOff)
            {
                render (*reverb, stereoNoise (104), { 101 });
                set (*reverb, enabled, 1.0);
            }

            output = render (*reverb, stereoNoise (24000), { 101 });

            for (size_t i = 0; i < output.left.size(); ++i)
                ASSERT_TRUE (std::isfinite (output.left[i]) && std::isfinite (output.right[i]))
                    << (index == vapella::DiffusionDelay ? "early" : "late") << (switchedOff ? ", switched off" : "")
                    << ", sample " << i;
        }
    }
}

TEST (ReverbController, RendersWithoutASweepInTheLoopKeepTheirBits)
{
    // Only the swept reads inside the loop, the late stages' and the lines', are bounded: a
    // stage or line that does not sweep and the early stages read as they always did. Each
    // preset with its loop still (LateDiffusionModAmount and LineModAmount 0; its early
    // stages swept as set), fed a second of full-scale noise and heard for a second more at
    // 48 kHz in calls of 128: the SHA-256 of its output (left, then right, as floats), as
    // rendered before the loop's reads were bounded.
    const char* const digests[] = {
        "35964e31b79e32e3eeb46f7cc387f214af06907efb420ba9df500333cf0fefb6",
        "9713179fef707540ae88dea007e1bbf415b85f34d9d11719eb69dc173db191dc",
        "312c98f80dd75fa92c948d167a01097e5a7f2305fda17022ca5c224a8c73d813",
        "10da870b3c4bc1baabde4001844987a64abfbf8d068b1ff5243e31ddeeeaa595",
        "633be52ca66c2e83b763258d4a9be277721b60ac66907b83354e97463835a536",
        "d7cd4db05a03f960f719b0f578b77f694ac4e16dd2ac2e83200727f5257a8f0f",
        "2cbcd8a933eee242fb42f707d5da0a88fb4d7754f59abc6647f9e450e1f72e3f",
        "549521751310224f8100520ef67cfee1a0eb063d0070ae1770113f322e47b0e4",
        "1335fb1b613bff18e41b6e5bf5e3e83476e40852906ae59c4ff51c010ba4f408",
    };

    for (int preset = 1; preset <= vapella::factoryPresetCount; ++preset)
    {
        auto reverb = makeReverb (48000.0, 128, preset);
        set (*reverb, vapella::LateDiffusionModAmount, 0.0);
        set (*reverb, vapella::LineModAmount, 0.0);

        auto signal = stereoNoise (96000);
        std::fill (signal.left.begin() + 48000, signal.left.end(), 0.0f);
        std::fill (signal.right.begin() + 48000, signal.right.end(), 0.0f);
        auto output = render (*reverb, signal, { 128 });
        output.left.insert (output.left.end(), output.right.begin(), output.right.end());

        const auto digest = vapella::sha256 (reinterpret_cast<const std::uint8_t*> (output.left.data()),
                                             output.left.size() * sizeof (float));
        EXPECT_EQ (digestText (digest), digests[preset - 1]) << "preset " << preset;
    }
}

// A setting without any sweep: every parameter at its default but for the changes, the late
// sum alone heard, through late stages.
struct StillSetting
{
    const char* what;
    double rate;
    std::vector<std::pair<vapella::ParameterIndex, double>> changes;
    const char* digest;
};

TEST (ReverbController, StillRendersKeepTheirBitsAtEveryVectorWidth)
{
    // Each setting with nothing swept, fed 0.3 s of full-scale noise and heard for 0.5 s more
    // in calls of 128, at every vector width: the SHA-256 of its output (left, then right, as
    // floats), as rendered before the swept reads were bounded. Only swept reads changed.
    using namespace vapella;
    const StillSetting settings[] = {
        { "12 lines of 20 ms decaying in 60 s, late stages of 100 ms at 0.99", 44100.0,
          { { LineCount, 12.0 }, { LineDecay, 60.0 }, { LateDiffusionStages, 8.0 }, { LateDiffusionDelay, 100.0 },
            { LateDiffusionFeedback, 0.99 }, { Interpolation, 1.0 } },
          "5fb9d10c6eeb52c4fc48e236a49b4ebddd299ccab49e1c238fd8c64471d1a855" },
        { "8 lines of 100 ms, late stages of 10 ms at 0.99, not interpolating", 44100.0,
          { { LineCount, 8.0 }, { LineDelay, 100.0 }, { LineDecay, 60.0 }, { LateDiffusionStages, 8.0 },
            { LateDiffusionDelay, 10.0 }, { LateDiffusionFeedback, 0.99 } },
          "8460516c1a8462fee431f83da7cfc25d7ad2733b4be7bda6937d1acd2b973efd" },
        { "the same at gain 1 and 96 kHz", 96000.0,
          { { LineCount, 8.0 }, { LineDelay, 100.0 }, { LineDecay, 60.0 }, { LateDiffusionStages, 8.0 },
            { LateDiffusionDelay, 10.0 }, { LateDiffusionFeedback, 1.0 } },
          "6ecdffa37859d29ffa1e613957ec5359e721edd4afdeecc3835dcce5065eefe5" },
        { "one line, one late stage, other seeds", 48000.0,
          { { LineDelay, 37.0 }, { LineDecay, 20.0 }, { LateDiffusionDelay, 23.0 }, { LateDiffusionFeedback, 0.99 },
            { DelaySeed, 9001.0 }, { PostDiffusionSeed, 7.0 }, { Interpolation, 1.0 } },
          "0fe23ad00248e789dcc92563af4c64360d5d5dd4029761afb3310cce184a6df3" },
        { "stages after the delay at gain 1, crossed seeds, filters", 48000.0,
          { { LineCount, 5.0 }, { LineDelay, 60.0 }, { LineDecay, 30.0 }, { LateDiffusionStages, 4.0 },
            { LateDiffusionDelay, 40.0 }, { LateDiffusionFeedback, 1.0 }, { LateStageTap, 0.0 }, { CrossSeed, 0.5 },
            { DelaySeed, 424242.0 }, { PostDiffusionSeed, 31.0 }, { CutoffEnabled, 1.0 }, { PostCutoffFrequency, 6000.0 },
            { LowShelfEnabled, 1.0 }, { Interpolation, 1.0 } },
          "030ddee88f37dc9e7ed4bab70c809001e59513f8aa1d2a088566a4f2c84b0b1a" },
        { "early diffuser, taps and lines at 96 kHz", 96000.0,
          { { DiffusionEnabled, 1.0 }, { DiffusionStages, 6.0 }, { DiffusionDelay, 50.0 }, { DiffusionFeedback, 0.7 },
            { TapCount, 20.0 }, { TapLength, 200.0 }, { TapGain, 0.5 }, { LineCount, 3.0 }, { LineDelay, 300.0 },
            { LineDecay, 5.0 }, { LateDiffusionFeedback, 0.95 }, { EarlyOut, 0.5 } },
          "bb04a2d1b8d703059ac6bc2bfbedc1890bbafc1e51d17b06e5a46c1b0b296552" },
    };

    for (const auto& setting : settings)
    {
        auto values = defaultValues();
        for (const auto& [index, plain] : std::initializer_list<std::pair<ParameterIndex, double>> {
                 { TapGain, 0.0 }, { DryOut, 0.0 }, { EarlyOut, 0.0 }, { MainOut, 1.0 }, { LateDiffusionEnabled, 1.0 } })
            values[(size_t) index] = plain;
        for (const auto& [index, plain] : setting.changes)
            values[(size_t) index] = plain;

        const auto length = (size_t) (0.8 * setting.rate);
        auto signal = stereoNoise (length);
        std::fill (signal.left.begin() + (long) (0.3 * setting.rate), signal.left.end(), 0.0f);
        std::fill (signal.right.begin() + (long) (0.3 * setting.rate), signal.right.end(), 0.0f);

        for (const auto level : { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 })
        {
            if (! runsSimdLevel (level))
                continue;

            ReverbController reverb;
            reverb.setSimdLevel (level);
            reverb.prepare (setting.rate, 128);
            for (int index = 0; index < parameterCount; ++index)
                reverb.setParameter (index, normalisedValue (index, values[(size_t) index]), values[(size_t) index]);

            auto output = render (reverb, signal, { 128 });
            output.left.insert (output.left.end(), output.right.begin(), output.right.end());
            const auto digest = sha256 (reinterpret_cast<const std::uint8_t*> (output.left.data()),
                                        output.left.size() * sizeof (float));
            EXPECT_EQ (digestText (digest), setting.digest) << setting.what << ", level " << (int) level;
        }
    }
}

// By hand, in Release: each preset after 3 s of full-scale noise and 12 s of its tail at
// 48 kHz, against the render kept in the folder VAPELLA_REFERENCE_DIR names (written there
// where it is missing). The level of every second stays within 0.1 dB and every sample within
// 0.01; prints the largest differences.
TEST (ReverbController, DISABLED_PresetsStayCloseToAReference)
{
    const char* folder = std::getenv ("VAPELLA_REFERENCE_DIR");
    ASSERT_NE (folder, nullptr) << "VAPELLA_REFERENCE_DIR names the folder of the reference renders";
    constexpr double rate = 48000.0;
    const auto noiseLength = (size_t) (3.0 * rate);
    const auto length = (size_t) (15.0 * rate);

    auto secondLevels = [] (const Stereo& s)
    {
        std::vector<double> levels;
        for (size_t start = 0; start + (size_t) rate <= s.left.size(); start += (size_t) rate)
        {
            double sum = 0.0;
            for (size_t i = start; i < start + (size_t) rate; ++i)
                sum += 0.5 * ((double) s.left[i] * s.left[i] + (double) s.right[i] * s.right[i]);
            levels.push_back (10.0 * std::log10 (sum / rate + 1.0e-30));
        }
        return levels;
    };

    for (int preset = 1; preset <= vapella::factoryPresetCount; ++preset)
    {
        auto signal = stereoNoise (length);
        std::fill (signal.left.begin() + (long) noiseLength, signal.left.end(), 0.0f);
        std::fill (signal.right.begin() + (long) noiseLength, signal.right.end(), 0.0f);
        auto reverb = makeReverb (rate, 128, preset);
        const auto output = render (*reverb, signal, { 128 });

        const auto path = std::string (folder) + "/preset" + std::to_string (preset) + ".f32";
        std::vector<float> reference (2 * length);

        if (auto* file = std::fopen (path.c_str(), "rb"))
        {
            const auto got = std::fread (reference.data(), sizeof (float), reference.size(), file);
            std::fclose (file);
            ASSERT_EQ (got, reference.size()) << path;
        }
        else
        {
            auto* out = std::fopen (path.c_str(), "wb");
            ASSERT_NE (out, nullptr) << path;
            std::fwrite (output.left.data(), sizeof (float), length, out);
            std::fwrite (output.right.data(), sizeof (float), length, out);
            std::fclose (out);
            continue;
        }

        const Stereo kept { { reference.begin(), reference.begin() + (long) length },
                            { reference.begin() + (long) length, reference.end() } };
        const auto levels = secondLevels (output), keptLevels = secondLevels (kept);
        double levelChange = 0.0, sampleChange = 0.0;

        for (size_t k = 0; k < levels.size(); ++k)
            levelChange = std::max (levelChange, std::abs (levels[k] - keptLevels[k]));
        for (size_t i = 0; i < length; ++i)
            sampleChange = std::max ({ sampleChange, (double) std::abs (output.left[i] - kept.left[i]),
                                       (double) std::abs (output.right[i] - kept.right[i]) });

        std::printf ("preset %d: per-second level moved %.4f dB at most, a sample %.5f\n", preset, levelChange, sampleChange);
        EXPECT_LE (levelChange, 0.1) << "preset " << preset;
        EXPECT_LE (sampleChange, 0.01) << "preset " << preset;
    }
}

TEST (ReverbController, EveryVectorWidthGivesTheBitsOfTheBaseline)
{
    // The whole network with every unit held at one vector width, against the baseline
    // width: presets with and without input filters, interpolated late stages, shelves and
    // modulation, in calls whose lengths end anywhere in a vector or a refresh period. Only a
    // build without sanitizers vectorises the plain loops (see runAtLevel), so there the
    // widths run different code for all of the network; in a sanitizer build for the swept
    // stages, the stretch reads and the late low-pass.
    const auto input = stereoNoise (12000);
    const std::vector<int> calls { 512, 37, 1, 101, 64, 7, 256 };

    for (int preset : { 2, 3, 9 })
    {
        std::vector<Stereo> outputs;

        for (const auto level : { vapella::SimdLevel::baseline, vapella::SimdLevel::avx2, vapella::SimdLevel::avx512 })
        {
            if (! vapella::runsSimdLevel (level))
                continue;

            auto reverb = std::make_unique<ReverbController>();
            reverb->setSimdLevel (level);
            reverb->prepare (48000.0, 512);
            applyPreset (*reverb, preset);
            outputs.push_back (render (*reverb, input, calls));
        }

        for (size_t k = 1; k < outputs.size(); ++k)
        {
            EXPECT_EQ (outputs[k].left, outputs[0].left) << "preset " << preset << ", level " << k;
            EXPECT_EQ (outputs[k].right, outputs[0].right) << "preset " << preset << ", level " << k;
        }
    }
}

TEST (ReverbController, MovedStageGainsGiveTheSameBitsAtEveryWidthInAnyCalls)
{
    // Both stage gains move before each of the first ten stretches of 1024 samples, reaching
    // 1 and 0, then hold: their stages run normalised meanwhile and return to the Schroeder
    // form where the gain has been still for as long as their memory, whatever call that
    // sample falls in. Presets whose stages sweep (the early ones run together, the late ones
    // bounded) and the same with every stage still, at every vector width, in calls that end
    // anywhere in a vector or a refresh period.
    constexpr int stretch = 1024, moving = 10, stretches = 20;
    const auto input = stereoNoise ((size_t) (stretch * stretches));
    const std::vector<std::vector<int>> patterns { { stretch }, { 37, 512, 1, 101, 7, 256 } };
    const double gains[moving] = { 0.9, 1.0, 1.0, 0.6, 0.0, 0.3, 0.97, 1.0, 0.8, 0.75 };

    for (const auto preset : { 3, 9 })
    {
        for (const auto still : { false, true })
        {
            std::vector<float> first;

            for (const auto level : { vapella::SimdLevel::baseline, vapella::SimdLevel::avx2, vapella::SimdLevel::avx512 })
            {
                if (! vapella::runsSimdLevel (level))
                    continue;

                for (const auto& pattern : patterns)
                {
                    auto reverb = std::make_unique<ReverbController>();
                    reverb->setSimdLevel (level);
                    reverb->prepare (48000.0, 512);
                    applyPreset (*reverb, preset);

                    if (still)
                        for (auto index : { vapella::EarlyDiffusionModAmount, vapella::LateDiffusionModAmount })
                            set (*reverb, index, 0.0);

                    std::vector<float> output;

                    for (int k = 0; k < stretches; ++k)
                    {
                        if (k < moving)
                        {
                            set (*reverb, vapella::DiffusionFeedback, gains[k]);
                            set (*reverb, vapella::LateDiffusionFeedback, gains[(k + 3) % moving]);
                        }

                        const auto begin = input.left.begin() + k * stretch;
                        const Stereo part { { begin, begin + stretch },
                                            { input.right.begin() + k * stretch, input.right.begin() + (k + 1) * stretch } };
                        const auto played = render (*reverb, part, pattern);
                        output.insert (output.end(), played.left.begin(), played.left.end());
                        output.insert (output.end(), played.right.begin(), played.right.end());
                    }

                    if (first.empty())
                        first = output;
                    else
                        EXPECT_EQ (output, first) << "preset " << preset << (still ? ", still stages" : "") << ", level "
                                                  << (int) level << ", calls of " << pattern[0] << " and on";
                }
            }
        }
    }
}

struct BadSample
{
    size_t position;
    bool onLeft;
    int callLength;
};

TEST (ReverbController, ASampleThatIsNotFiniteEntersAsSilence)
{
    // NaN, +inf or -inf on one input, anywhere in a call of any length: the output is what
    // silence in its place gives, bit for bit, at that sample and ever after, so no filter,
    // line or loop holds it and the network still answers fresh input. Preset 1 keeps the
    // inputs apart (InputMix 0, where the cross-blend still multiplies the other side by 0),
    // preset 3 blends them and runs the input filters.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    const BadSample places[] = { { 0, true, 1 }, { 37, false, 64 }, { 700, true, 101 }, { 4095, false, 512 } };
    const auto input = stereoNoise (4700);

    for (int preset : { 1, 3 })
    {
        for (const auto& place : places)
        {
            auto side = [&place] (Stereo& signal) -> std::vector<float>& { return place.onLeft ? signal.left : signal.right; };
            auto withSilence = input;
            side (withSilence)[place.position] = 0.0f;
            const auto expected = render (*makeReverb (48000.0, 512, preset), withSilence, { place.callLength });

            for (const auto value : bad)
            {
                auto withBad = input;
                side (withBad)[place.position] = value;
                const auto output = render (*makeReverb (48000.0, 512, preset), withBad, { place.callLength });
                const auto what = "preset " + std::to_string (preset) + ", " + std::to_string (value) + " at "
                                + std::to_string (place.position) + (place.onLeft ? " left" : " right") + ", calls of "
                                + std::to_string (place.callLength);

                ASSERT_EQ (output.left, expected.left) << what;
                ASSERT_EQ (output.right, expected.right) << what;

                // Still answering: the last call carries the reverb of fresh noise.
                EXPECT_NE (std::vector<float> (output.left.end() - 512, output.left.end()), std::vector<float> (512, 0.0f))
                    << what;
            }
        }
    }
}

TEST (ReverbController, ASampleThatIsNotFiniteEntersTheMonoNetworkAsSilence)
{
    const auto input = noise (6000, 5);

    for (const auto value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto withBad = input;
        auto withSilence = input;
        withBad[1000] = value;
        withSilence[1000] = 0.0f;

        std::vector<std::vector<float>> outputs;

        for (auto* signal : { &withBad, &withSilence })
        {
            auto reverb = makeReverb (48000.0, 512, 9);
            auto mono = *signal;

            for (size_t start = 0; start < mono.size(); start += 100)
            {
                float* channel[] = { mono.data() + start };
                reverb->processMono (channel, channel, (int) std::min ((size_t) 100, mono.size() - start));
            }

            outputs.push_back (mono);
        }

        EXPECT_EQ (outputs[0], outputs[1]) << value;
    }
}

struct SoakCase
{
    int preset;
    double sampleRate;
    int seconds;
};

class EveryPresetAtEveryRate : public ::testing::TestWithParam<SoakCase> {};

TEST_P (EveryPresetAtEveryRate, StaysFiniteOnNoise)
{
    const auto [preset, fs, seconds] = GetParam();
    auto reverb = makeReverb (fs, 512, preset);

    const auto secondLength = (size_t) fs;
    const auto input = stereoNoise (secondLength);
    float peak = 0.0f;

    for (int second = 0; second < seconds; ++second)
    {
        const auto output = render (*reverb, input, { 512 });

        for (size_t i = 0; i < secondLength; ++i)
        {
            ASSERT_TRUE (std::isfinite (output.left[i]) && std::isfinite (output.right[i])) << "second " << second << ", sample " << i;
            peak = std::max ({ peak, std::abs (output.left[i]), std::abs (output.right[i]) });
        }
    }

    // Noise of full scale comes out below 2; a loop that gains energy would pass any bound.
    EXPECT_LT (peak, 10.0f);
}

// Every preset runs 30 s at one of the four rates (in turn, so every rate has full-length
// runs) and 1 s at each of the others. An unstable filter at a low rate blows up within
// milliseconds; the long runs are there for slow growth in the feedback lines, which does
// not depend on the rate.
std::vector<SoakCase> everyPresetAtEveryRate()
{
    constexpr double rates[] = { 32000.0, 44100.0, 48000.0, 96000.0 };
    std::vector<SoakCase> cases;

    for (int preset = 1; preset <= vapella::factoryPresetCount; ++preset)
        for (int r = 0; r < 4; ++r)
            cases.push_back ({ preset, rates[r], r == (preset - 1) % 4 ? 30 : 1 });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Network, EveryPresetAtEveryRate, ::testing::ValuesIn (everyPresetAtEveryRate()),
                          [] (const auto& info)
                          {
                              return "Preset" + std::to_string (info.param.preset) + "At" + std::to_string ((int) info.param.sampleRate)
                                   + "For" + std::to_string (info.param.seconds) + "s";
                          });

} // namespace
