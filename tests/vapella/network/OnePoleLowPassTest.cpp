/*
 * Checks the one-pole low-pass: unity gain at DC and -3 dB at the cutoff, with cutoffs at or above
 * Nyquist held at 0.499 fs without the held value being kept; an impulse decays smoothly and then
 * drops to exact zeros; reset clears the state; and processLanes, running several filters side by
 * side at each SIMD level the machine supports, must match each filter processed alone bit for
 * bit.
 */
#include "vapella/OnePoleLowPass.h"

#include "FrequencyResponse.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using vapella::OnePoleLowPass;
using vapella::testing::impulseResponseOf;
using vapella::testing::responseAt;

OnePoleLowPass makeLowPass (double cutoffHz, double sampleRate)
{
    OnePoleLowPass filter;
    filter.setSampleRate (sampleRate);
    filter.setCutoff (cutoffHz);
    return filter;
}

TEST (OnePoleLowPass, UnityAtDcAndMinusThreeDecibelsAtTheCutoff)
{
    struct Case { double cutoff; double sampleRate; double measuredCutoff; };

    // The measured cutoff is where the response must be -3 dB; for cutoffs at or above Nyquist
    // that is 0.499 x 32000 = 15968 Hz.
    const Case cases[] = {
        { 1000.0, 48000.0, 1000.0 },
        { 100.0, 44100.0, 100.0 },
        { 15000.0, 96000.0, 15000.0 },
        { 20000.0, 32000.0, 0.499 * 32000.0 }, // above Nyquist: held at 0.499 fs
        { 16000.0, 32000.0, 0.499 * 32000.0 }, // exactly Nyquist: the same
    };

    for (const auto& c : cases)
    {
        auto filter = makeLowPass (c.cutoff, c.sampleRate);
        const auto h = impulseResponseOf (filter, 1 << 16);

        EXPECT_NEAR (std::abs (responseAt (h, 0.0, c.sampleRate)), 1.0, 1e-9) << c.cutoff;
        EXPECT_NEAR (std::abs (responseAt (h, c.measuredCutoff, c.sampleRate)), std::sqrt (0.5), 1e-9) << c.cutoff;
    }
}

TEST (OnePoleLowPass, HeldCutoffIsNotStored)
{
    // 20 kHz at 32 kHz acts as 15968 Hz, but at 96 kHz it is 20 kHz again.
    auto moved = makeLowPass (20000.0, 32000.0);
    // Changing the sample rate after the cutoff must work from the requested 20 kHz, not the 15968
    // Hz it was held at; the two responses are compared bit for bit.
    moved.setSampleRate (96000.0);
    auto fresh = makeLowPass (20000.0, 96000.0);

    EXPECT_EQ (impulseResponseOf (moved, 4096), impulseResponseOf (fresh, 4096));
}

TEST (OnePoleLowPass, DecaysToExactZerosOnSilence)
{
    auto filter = makeLowPass (200.0, 48000.0);
    std::vector<double> signal (1 << 16, 0.0);
    signal[0] = 1.0;
    filter.process (signal.data(), signal.data(), (int) signal.size());

    size_t firstZero = 0;
    while (firstZero < signal.size() && signal[firstZero] != 0.0)
        ++firstZero;

    // The decay must end in exact zeros within 2^16 samples, but not within the first 100, so the
    // 200 Hz pole is not cut off early.
    ASSERT_LT (firstZero, signal.size());
    ASSERT_GT (firstZero, 100u);

    // Smooth decay above the threshold, then the recursion stops for good.
    for (size_t i = 1; i < firstZero; ++i)
        ASSERT_LT (signal[i], signal[i - 1]);

    // The last nonzero sample lies below 1e-12 and the one before it at or above, so the output is
    // dropped to zero just as it crosses that level.
    EXPECT_LT (signal[firstZero - 1], 1e-12);
    EXPECT_GE (signal[firstZero - 2], 1e-12);

    for (size_t i = firstZero; i < signal.size(); ++i)
        ASSERT_EQ (signal[i], 0.0) << i;
}

TEST (OnePoleLowPass, ResetClearsTheState)
{
    auto filter = makeLowPass (500.0, 48000.0);
    std::vector<double> ones (64, 1.0);
    filter.process (ones.data(), ones.data(), 64);
    // Reset after a run of ones must leave no state behind, so silent input then gives exact
    // zeros.
    filter.reset();

    std::vector<double> zeros (8, 0.0);
    filter.process (zeros.data(), zeros.data(), 8);

    for (auto y : zeros)
        EXPECT_EQ (y, 0.0);
}

TEST (OnePoleLowPass, FiltersSideBySideGiveTheBitsOfEachAlone)
{
    // Signals of noise with stretches of exact zeros long enough for the fast filters to
    // fall below the silence threshold, in calls whose lengths leave every remainder of a
    // vector width; each filter with its own cut-off, one of them above Nyquist; at every
    // vector width the processor runs.
    const double cutoffs[] = { 20000.0, 150.0, 1000.0, 5000.0, 12000.0, 20.0, 30000.0, 700.0, 3000.0, 9000.0, 18000.0, 40.0 };
    // The call lengths add up to 794, which leaves samples 794 to 899 unprocessed and still equal
    // to the input in both copies.
    const int calls[] = { 1, 3, 4, 7, 64, 67, 5, 600, 2, 41 };

    for (const auto level : { vapella::SimdLevel::baseline, vapella::SimdLevel::avx2, vapella::SimdLevel::avx512 })
    {
        if (! vapella::runsSimdLevel (level))
            continue;

        for (const int count : { 1, 3, 4, 5, 8, 11, 12 })
        {
            std::vector<OnePoleLowPass> together, alone;
            std::vector<std::vector<double>> signals;
            std::uint32_t seed = 7u * (std::uint32_t) count;

            for (int f = 0; f < count; ++f)
            {
                together.push_back (makeLowPass (cutoffs[f], 48000.0));
                alone.push_back (makeLowPass (cutoffs[f], 48000.0));
                std::vector<double> signal (900);

                for (size_t i = 0; i < signal.size(); ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    const auto quiet = (i / 150 + (size_t) f) % 3 == 2;
                    // seed >> 8 keeps 24 bits, 0 to 16777215, so dividing by 2^23 and subtracting
                    // 1 gives noise in [-1, 1); filter 0 is quiet over samples 300-449 and
                    // 750-899, and each later filter's stretches start 150 samples earlier.
                    signal[i] = quiet ? 0.0 : (double) (seed >> 8) / 8388608.0 - 1.0;
                }

                signals.push_back (signal);
            }

            auto expected = signals;
            auto actual = signals;
            int start = 0;

            for (const int n : calls)
            {
                // The pointer lists are rebuilt on each call because every lane's input and output
                // move forward by the same start.
                std::vector<OnePoleLowPass*> filters;
                std::vector<const double*> inputs;
                std::vector<double*> outputs;

                for (int f = 0; f < count; ++f)
                {
                    alone[(size_t) f].process (expected[(size_t) f].data() + start, expected[(size_t) f].data() + start, n);
                    filters.push_back (&together[(size_t) f]);
                    inputs.push_back (actual[(size_t) f].data() + start);
                    outputs.push_back (actual[(size_t) f].data() + start);
                }

                OnePoleLowPass::processLanes (level, filters.data(), inputs.data(), outputs.data(), count, n);
                start += n;
            }

            ASSERT_EQ (start, 794);

            for (int f = 0; f < count; ++f)
                for (size_t i = 0; i < 900; ++i)
                    ASSERT_EQ (actual[(size_t) f][i], expected[(size_t) f][i]) << "level " << (int) level << ", count " << count << " filter " << f << " sample " << i;

            // The silence path was taken: the fastest filter's output is exactly 0 inside its
            // first quiet stretch, once its state has decayed.
            auto zeros = 0;
            // Filter 0 runs at 20 kHz, a fast pole, and its first quiet stretch is samples 300 to
            // 449; one or more exact zeros there show its decay reached the silence threshold
            // inside processLanes.
            for (size_t i = 300; i < 450; ++i)
                zeros += actual[0][i] == 0.0 ? 1 : 0;

            EXPECT_GT (zeros, 0) << count;
        }
    }
}

} // namespace
