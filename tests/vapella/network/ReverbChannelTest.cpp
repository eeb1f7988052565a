#include "vapella/RandomSequence.h"
#include "vapella/ReverbChannel.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{

using namespace vapella;

constexpr int blockSize = 256;

// A channel whose early stage passes the input through (one tap at gain 0, no diffusion,
// no input filters), with only the late output up and no modulation.
struct Channel
{
    StartPhaseGenerator phases;
    ReverbChannel channel { blockSize, 0, phases };

    explicit Channel (int sampleRate)
    {
        channel.prepare (sampleRate, blockSize);
        channel.setSampleRate (sampleRate);

        const std::pair<ParameterIndex, double> settings[] = {
            { TapCount, 1.0 }, { TapGain, 0.0 }, { DiffusionEnabled, 0.0 }, { LateDiffusionEnabled, 0.0 },
            { LateStageTap, 0.0 }, { LineDelay, 100.0 }, { LineDecay, 0.05 }, { DelaySeed, 5.0 },
            { PostDiffusionSeed, 9.0 }, { LateDiffusionDelay, 50.0 }, { LateDiffusionStages, 1.0 },
            { LateDiffusionFeedback, 0.0 }, { DryOut, 0.0 }, { PredelayOut, 0.0 }, { EarlyOut, 0.0 },
            { MainOut, 1.0 }, { LineCount, 1.0 },
        };

        for (const auto& [index, value] : settings)
            channel.setParameter (index, value);
    }

    std::vector<double> run (const std::vector<double>& input)
    {
        std::vector<double> output;

        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
            channel.process (input.data() + start, n);
            output.insert (output.end(), channel.getOutput(), channel.getOutput() + n);
        }

        return output;
    }
};

std::vector<double> impulse (size_t length, double height = 1.0)
{
    std::vector<double> values (length, 0.0);
    values[0] = height;
    return values;
}

TEST (ReverbChannel, LateSumIsTheLineTapsOverTheRootOfTheirCount)
{
    // Line j delays by d_j = (r[j] + 0.5) x int(100 ms) samples (r from DelaySeed) and
    // feeds back 10^(-3 d_j / (LineDecay x fs)) after d_j + one prepared block; the taps are
    // summed and scaled by 1 / sqrt(LineCount).
    for (int fs : { 48000, 96000 })
    {
        for (int lineCount : { 1, 4, 12 })
        {
            Channel c (fs);
            c.channel.setParameter (LineCount, lineCount);

            std::array<double, 36> r {};
            randomSequence (5, 36, r.data());

            const size_t length = (size_t) fs;
            std::vector<double> expected (length, 0.0);
            const auto delaySamples = (int) (100.0 / 1000.0 * fs);

            for (int j = 0; j < lineCount; ++j)
            {
                const auto d = (r[(size_t) j] + 0.5) * delaySamples;
                const auto delay = (size_t) (int) d;
                const auto loopGain = std::pow (10.0, d / (0.05 * fs) * -60.0 / 20.0);
                auto gain = 1.0 / std::sqrt ((double) lineCount);

                for (auto t = delay; t < length; t += delay + blockSize, gain *= loopGain)
                    expected[t] += gain;
            }

            const auto output = c.run (impulse (length));

            for (size_t i = 0; i < length; ++i)
                ASSERT_NEAR (output[i], expected[i], 1e-12) << fs << " Hz, " << lineCount << " lines, sample " << i;
        }
    }
}

TEST (ReverbChannel, StageTapFromHalfwayHearsTheLateDiffuserBeforeTheDelay)
{
    // Late diffuser of line 0: seed 1 x PostDiffusionSeed, one pure-delay stage of
    // int(10^r[0] x 0.1 x 2400) samples, heard before the line delay from LateStageTap 0.5.
    std::array<double, 24> r {};
    randomSequence (9, 24, r.data());
    const auto stageDelay = (size_t) (int) (std::pow (10.0, r[0]) * 0.1 * 2400);

    std::array<double, 36> lines {};
    randomSequence (5, 36, lines.data());
    const auto lineDelay = (size_t) (int) ((lines[0] + 0.5) * 4800);

    for (auto [stageTap, firstArrival] : { std::pair<double, size_t> { 0.5, stageDelay }, { 0.49, lineDelay } })
    {
        Channel c (48000);
        c.channel.setParameter (LateDiffusionEnabled, 1.0);
        c.channel.setParameter (LateStageTap, stageTap);

        const auto output = c.run (impulse (8000));
        size_t first = 0;
        while (output[first] == 0.0)
            ++first;

        EXPECT_EQ (first, firstArrival) << stageTap;
        EXPECT_EQ (output[first], 1.0) << stageTap;
    }
}

TEST (ReverbChannel, GateStopsTinySignalsBeforeThePreDelayButNotTheDryPath)
{
    // x^2 < 1e-9 is cut: 3.0e-5 is, 3.3e-5 is not. Dry and pre-delayed both at 1 with no
    // pre-delay, so a passing sample comes out doubled and a cut one single.
    for (auto [level, expected] : { std::pair<double, double> { 3.0e-5, 3.0e-5 }, { 3.3e-5, 6.6e-5 }, { -3.3e-5, -6.6e-5 } })
    {
        Channel c (48000);
        c.channel.setParameter (PreDelay, 0.0);
        c.channel.setParameter (DryOut, 1.0);
        c.channel.setParameter (PredelayOut, 1.0);
        c.channel.setParameter (MainOut, 0.0);

        const auto output = c.run (impulse (64, level));
        EXPECT_EQ (output[0], expected) << level;
    }
}

TEST (ReverbChannel, DryOutputAloneIsTheInputWhateverTheFilters)
{
    Channel c (44100);
    c.channel.setParameter (HiPassEnabled, 1.0);
    c.channel.setParameter (HighPass, 500.0);
    c.channel.setParameter (LowPassEnabled, 1.0);
    c.channel.setParameter (LowPass, 1000.0);
    c.channel.setParameter (DryOut, 1.0);
    c.channel.setParameter (MainOut, 0.0);

    std::vector<double> input (5000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (0.05 * (double) i) * 1e-4 * (double) (i % 7);

    EXPECT_EQ (c.run (input), input);
}

std::vector<double> sine (size_t length, double frequency, double amplitude, int sampleRate)
{
    std::vector<double> values (length);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = amplitude * std::sin (2.0 * M_PI * frequency * (double) i / sampleRate);
    return values;
}

TEST (ReverbChannel, AMovedLevelSlidesOverOneNetworkBlockInCallsOfAnyLengthAndThenHoldsTheNewOne)
{
    // A 100 Hz sine of 0.5 at 48 kHz changes by at most 2 x 0.5 x sin(pi x 100 / 48000) =
    // 0.0065 a sample. The level drops from 0 dB to -12.4 dB (x 0.2399) at a call boundary
    // where the dry signal is -0.43 (sample 12800, sin(2 pi x 26.67) = -0.87): a step there
    // jumps 0.33. Sliding over the n = 128 samples of the slide, whatever the calls, with s
    // the signal at level 1 and g the level, y[i] - y[i - 1] = g[i] (s[i] - s[i - 1]) +
    // (g[i] - g[i - 1]) s[i - 1], so no change exceeds max |s[i] - s[i - 1]| + max |s| x
    // (1 - 0.2399) / n. Before the change the channel sounds as one left at 0 dB, after the
    // slide as one set to -12.4 dB from the start, bit for bit.
    constexpr int fs = 48000;
    constexpr size_t slideLength = 128;
    constexpr size_t boundary = 100 * slideLength;
    const auto lowered = std::pow (10.0, -12.4 / 20.0);
    const auto input = sine (boundary + 20 * slideLength, 100.0, 0.5, fs);

    for (size_t call : { 1, 16, 128 })
    {
        for (auto level : { DryOut, PredelayOut, EarlyOut, MainOut })
        {
            auto play = [&] (double before, double after)
            {
                Channel c (fs);
                for (auto index : { DryOut, PredelayOut, EarlyOut, MainOut })
                    c.channel.setParameter (index, index == level ? before : 0.0);

                std::vector<double> output;
                for (size_t start = 0; start < input.size(); start += call)
                {
                    if (start == boundary)
                        c.channel.setParameter (level, after);

                    c.channel.process (input.data() + start, (int) call);
                    output.insert (output.end(), c.channel.getOutput(), c.channel.getOutput() + call);
                }
                return output;
            };

            const auto moved = play (1.0, lowered);
            const auto atZeroDecibels = play (1.0, 1.0);
            const auto atLowered = play (lowered, lowered);

            auto largestChange = 0.0, largestChangeAtZeroDecibels = 0.0, largestSignal = 0.0;
            for (auto i = boundary; i < boundary + slideLength; ++i)
            {
                largestChange = std::max (largestChange, std::abs (moved[i] - moved[i - 1]));
                largestChangeAtZeroDecibels = std::max (largestChangeAtZeroDecibels,
                                                        std::abs (atZeroDecibels[i] - atZeroDecibels[i - 1]));
                largestSignal = std::max (largestSignal, std::abs (atZeroDecibels[i - 1]));
            }

            EXPECT_GT (largestSignal, 0.01) << level << ": the output carries the sine";
            EXPECT_LE (largestChange, largestChangeAtZeroDecibels + largestSignal * (1.0 - lowered) / slideLength + 1e-12)
                << level << ", calls of " << call;
            EXPECT_TRUE (std::equal (moved.begin(), moved.begin() + boundary, atZeroDecibels.begin()))
                << level << ", calls of " << call;
            EXPECT_TRUE (std::equal (moved.begin() + boundary + slideLength, moved.end(),
                                     atLowered.begin() + boundary + slideLength))
                << level << ", calls of " << call;
        }
    }
}

TEST (ReverbChannel, AChangeMidSlideSlidesOnFromTheLevelHeard)
{
    // Dry only, an input of ones, so the output is the level heard. DryOut 1 -> 0 slides as
    // 1 - (k + 1) / 128 at sample k; after 64 samples (calls of 16) the level heard is 0.5.
    // DryOut back to 1 there slides from 0.5: 0.5 + 0.5 x (k + 1) / 128, then holds 1. All
    // in 256ths, exact in binary.
    Channel c (48000);
    c.channel.setParameter (MainOut, 0.0);
    c.channel.setParameter (DryOut, 1.0);
    const std::vector<double> ones (16, 1.0);
    c.channel.process (ones.data(), 16);

    std::vector<double> output;
    auto play = [&] (int calls)
    {
        for (int call = 0; call < calls; ++call)
        {
            c.channel.process (ones.data(), 16);
            output.insert (output.end(), c.channel.getOutput(), c.channel.getOutput() + 16);
        }
    };

    c.channel.setParameter (DryOut, 0.0);
    play (4);
    c.channel.setParameter (DryOut, 1.0);
    play (10);

    ASSERT_EQ (output.size(), 224u);
    for (size_t k = 0; k < 64; ++k)
        EXPECT_EQ (output[k], 1.0 - (double) (k + 1) / 128.0) << k;
    for (size_t k = 0; k < 128; ++k)
        EXPECT_EQ (output[64 + k], 0.5 + 0.5 * (double) (k + 1) / 128.0) << 64 + k;
    for (size_t k = 192; k < 224; ++k)
        EXPECT_EQ (output[k], 1.0) << k;
}

TEST (ReverbChannel, AfterAPrepareTheFirstCallStartsOnTheLevelsAsSet)
{
    // The levels heard before a prepare belong to the stream that ended there.
    Channel c (48000);
    c.channel.setParameter (MainOut, 0.0);
    c.channel.setParameter (DryOut, 1.0);
    const auto input = sine (2 * blockSize, 100.0, 0.5, 48000);
    EXPECT_EQ (c.run (input), input);

    c.channel.prepare (48000, blockSize);
    c.channel.setSampleRate (48000);
    c.channel.setParameter (DryOut, 0.5);

    std::vector<double> halved (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        halved[i] = input[i] * 0.5;

    EXPECT_EQ (c.run (input), halved);
}

} // namespace
