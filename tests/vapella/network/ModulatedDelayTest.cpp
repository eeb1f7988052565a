#include "vapella/ModulatedDelay.h"
#include "vapella/SineTable.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using vapella::ModulatedDelay;
using vapella::StartPhaseGenerator;

template <typename Sample>
std::vector<double> run (ModulatedDelay<Sample>& delay, const std::vector<double>& input, int blockSize)
{
    std::vector<double> output;

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        delay.process (input.data() + start, n);
        output.insert (output.end(), delay.getOutput(), delay.getOutput() + n);
    }

    return output;
}

std::vector<double> ramp (size_t length)
{
    std::vector<double> values (length);

    for (size_t i = 0; i < length; ++i)
        values[i] = (double) i;

    return values;
}

std::vector<double> tones (size_t length)
{
    std::vector<double> values (length);

    for (size_t i = 0; i < length; ++i)
        values[i] = std::sin (0.37 * (double) i) + 0.5 * std::cos (1.91 * (double) i);

    return values;
}

TEST (ModulatedDelay, IntegerDelaysMoveTheInputByExactlyThatManySamples)
{
    // Written before read: delay 0 is the input itself; delay d is d samples late,
    // across block boundaries, every sample as it went in.
    for (int d : { 0, 1, 7, 100, 999 })
    {
        StartPhaseGenerator phases;
        ModulatedDelay delay (d, phases);
        delay.prepare (1000, 64);

        const auto input = tones (3000);
        const auto output = run (delay, input, 64);

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (output[i], i < (size_t) d ? 0.0 : input[i - (size_t) d]) << "delay " << d << ", sample " << i;
    }
}

TEST (ModulatedDelay, FractionalDelayInterpolatesLinearly)
{
    // With rate 0 the LFO stays at its start phase, so the delay is a fixed
    // delay + depth x sin(start phase). Linear interpolation of a ramp is exact.
    StartPhaseGenerator phases;
    auto copy = phases;
    const auto startPhase = copy.nextPhase();

    ModulatedDelay delay (20, phases);
    delay.prepare (40, 32);
    delay.setModDepth (3.0);

    const auto expectedDelay = 20.0 + 3.0 * vapella::sineAt (vapella::sineTable(), startPhase);
    const auto input = ramp (200);
    const auto output = run (delay, input, 32);

    for (size_t i = 30; i < input.size(); ++i)
        ASSERT_NEAR (output[i], (double) i - expectedDelay, 1e-9) << i;
}

TEST (ModulatedDelay, SweptDelayStaysWithinDepth)
{
    StartPhaseGenerator phases;
    ModulatedDelay delay (50, phases);
    delay.prepare (60, 128);
    delay.setModDepth (5.0);
    delay.setModRate (1.0 / 256.0);

    const auto input = ramp (4096);
    const auto output = run (delay, input, 128);
    double shortest = 1e9, longest = 0.0;

    for (size_t i = 100; i < input.size(); ++i)
    {
        const auto d = (double) i - output[i];
        shortest = std::min (shortest, d);
        longest = std::max (longest, d);
    }

    EXPECT_GE (shortest, 45.0 - 1e-9);
    EXPECT_LE (longest, 55.0 + 1e-9);
    // A full LFO period passes in 256 samples, so the sweep reaches near both ends.
    EXPECT_LT (shortest, 45.5);
    EXPECT_GT (longest, 54.5);
}

TEST (ModulatedDelay, DelayBeyondThePreparedLengthIsHeldAtIt)
{
    StartPhaseGenerator phases;
    ModulatedDelay delay (0, phases);
    delay.prepare (100, 64);
    delay.setDelay (5000);

    std::vector<double> impulse (512, 0.0);
    impulse[0] = 1.0;
    const auto output = run (delay, impulse, 64);

    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], i == 100 ? 1.0 : 0.0) << i;
}

TEST (ModulatedDelay, ClearSilencesTheRingButKeepsTheDelay)
{
    StartPhaseGenerator phases;
    ModulatedDelay delay (10, phases);
    delay.prepare (20, 16);

    std::vector<double> ones (16, 1.0), zeros (16, 0.0);
    delay.process (ones.data(), 16);
    delay.clear();
    delay.process (zeros.data(), 16);

    for (int i = 0; i < 16; ++i)
        ASSERT_EQ (delay.getOutput()[i], 0.0);

    std::vector<double> impulse (16, 0.0);
    impulse[0] = 1.0;
    delay.process (impulse.data(), 16);
    EXPECT_EQ (delay.getOutput()[10], 1.0);
}

TEST (ModulatedDelay, FreshInstancesStartTheirLfosAlike)
{
    // Each network draws its start phases from its own fixed-seed generator.
    StartPhaseGenerator first, second;
    ModulatedDelay a (30, first), b (30, second);

    for (auto* delay : { &a, &b })
    {
        delay->prepare (40, 64);
        delay->setModDepth (4.0);
        delay->setModRate (0.001);
    }

    const auto input = ramp (1000);
    EXPECT_EQ (run (a, input, 64), run (b, input, 64));
}

// The delay written as one plain loop over single samples, as its definition reads: the
// LFO refreshed every 8 samples, each sample written (as Sample) before the interpolated
// read. Every faster path of the delay must give exactly these samples. Bounded, each refresh
// is scaled as settleRefresh settles it where it starts, which needs every sample it weighs
// written by then: a tap at least 9 samples back.
template <typename Sample>
class PlainDelay
{
public:
    PlainDelay (int maxDelay, int delaySamples, double depth, double rate, double startPhase, bool bounded = false)
        : ring ((size_t) (maxDelay + 2), Sample {}), longest (maxDelay), delay (delaySamples), bounds (bounded),
          modDepth (depth), modRate (rate), phase (startPhase)
    {
    }

    std::vector<double> run (const std::vector<double>& input)
    {
        std::vector<double> output (input.size());
        const auto length = (int) ring.size();

        for (size_t i = 0; i < input.size(); ++i)
        {
            if (counter >= 8)
            {
                phase = vapella::advanceLfoPhase (phase, 8 * modRate);
                tap = tapAt (phase);
                counter = 0;

                if (bounds)
                {
                    double reached;
                    const auto loss = vapella::blendLoss (ring.data(), length, vapella::wrapped (w - tap.offset - 1, length),
                                                          tap.fraction);
                    tap.scale = vapella::settleRefresh (ring.data(), length, w, tap,
                                                        tapAt (vapella::advanceLfoPhase (phase, 8 * modRate)), true,
                                                        -vapella::headDelay (tap, true), 8 * modRate, loss, 1.0, credit,
                                                        reached);
                }
            }

            ring[(size_t) w] = (Sample) input[i];
            auto at = [&] (int back) { return (double) ring[(size_t) ((w - back + length) % length)]; };
            output[i] = at (tap.offset) * ((1.0 - tap.fraction) * tap.scale) + at (tap.offset + 1) * (tap.fraction * tap.scale);
            w = (w + 1) % length;
            ++counter;
        }

        return output;
    }

private:
    vapella::LfoTap tapAt (double lfoPhase) const
    {
        const auto d = std::clamp (vapella::sineAt (vapella::sineTable(), lfoPhase) * modDepth + delay, 0.0, (double) longest);
        return { (int) d, d - (int) d };
    }

    std::vector<Sample> ring;
    // A prepared delay refreshes its LFO on its first sample.
    int w = 0, counter = 8, longest, delay;
    bool bounds;
    vapella::LfoTap tap { 0, 0.0 };
    vapella::SweepCredit credit;
    double modDepth, modRate, phase;
};

// A sweep of a delay in samples (at most maxDelay), its depth in samples and rate per sample.
struct Sweep
{
    int maxDelay, delay;
    double depth, rate;
};

// The delay against the plain loop, each sweep in blocks of each size.
template <typename Sample>
void expectThePlainLoopsSamples (const std::vector<double>& input, const std::vector<Sweep>& sweeps,
                                 const std::vector<int>& blockSizes, bool bounded)
{
    for (const auto& c : sweeps)
    {
        for (int blockSize : blockSizes)
        {
            StartPhaseGenerator phases;
            auto copy = phases;
            ModulatedDelay<Sample> delay (c.delay, phases);
            delay.prepare (c.maxDelay, 512);
            delay.setModDepth (c.depth);
            delay.setModRate (c.rate);
            delay.setBoundsSweptReads (bounded);

            PlainDelay<Sample> reference (c.maxDelay, c.delay, c.depth, c.rate, copy.nextPhase(), bounded);
            ASSERT_EQ (run (delay, input, blockSize), reference.run (input))
                << "delay " << c.delay << " of " << c.maxDelay << ", blocks of " << blockSize << ", "
                << sizeof (Sample) << "-byte memory" << (bounded ? ", bounded" : "");
        }
    }
}

TEST (ModulatedDelay, SweptDelayGivesThePlainLoopsSamplesInAnyBlocks)
{
    // A short ring that wraps within blocks, a sweep reaching past both ends of the ring
    // (held there), and a long delay swept slowly.
    const std::vector<Sweep> sweeps { { 30, 12, 4.5, 1.0 / 90.0 }, { 30, 25, 9.0, 1.0 / 40.0 }, { 2000, 1500, 120.0, 1.0 / 5000.0 } };
    expectThePlainLoopsSamples<double> (tones (3000), sweeps, { 1, 7, 64, 512 }, false);
    expectThePlainLoopsSamples<float> (tones (3000), sweeps, { 1, 7, 64, 512 }, false);
}

TEST (ModulatedDelay, ABoundedSweptReadNeverGivesOutMoreThanWasWritten)
{
    // A delay inside a loop bounds each refresh's reads by the samples the read head passes
    // over: at every sample the output so far carries no more energy than the input so far,
    // at the deepest and fastest sweeps, in blocks of any length (the same samples in each).
    // Unbounded, a delay that grows stretches what it reads and gives out more. The one
    // excess allowed is the start's: the spans of the first LFO cycle that reach the read
    // count twice, here whole cycles of quiet noise (-60 dB) past the delay, whose energy
    // bounds it. Then a burst of full-scale noise read at one of 8 points across the LFO's
    // period, and silence; delays and depths in samples, rates per sample.
    struct Case
    {
        int delay;
        double depth, rate;
    };

    constexpr size_t burst = 300;
    constexpr int points = 8;

    for (const auto& c : { Case { 441, 127.0, 5.75 / 44100.0 }, Case { 900, 400.0, 1.0 / 4000.0 }, Case { 60, 50.0, 1.0 / 800.0 } })
    {
        const auto quietCycles = std::ceil ((c.delay + c.depth + 16.0) * c.rate) + 1.0;
        const auto quietEnd = (size_t) (quietCycles / c.rate);

        for (int point = 0; point < points; ++point)
        {
            const auto start = (size_t) ((quietCycles + (double) point / points) / c.rate);
            std::vector<double> input (start + burst + 3000, 0.0);
            std::uint32_t seed = 3;
            for (size_t i = 0; i < start + burst; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const auto noise = (double) (seed >> 8) / 8388608.0 - 1.0;
                input[i] = i < quietEnd ? noise * 1.0e-3 : i < start ? 0.0 : noise;
            }

            std::vector<double> first;

            for (int blockSize : { 1, 37, 512 })
            {
                StartPhaseGenerator phases;
                ModulatedDelay<float> delay (c.delay, phases);
                delay.prepare (c.delay + (int) c.depth + 2, 512);
                delay.setModDepth (c.depth);
                delay.setModRate (c.rate);
                delay.setBoundsSweptReads (true);
                const auto output = run (delay, input, blockSize);

                if (first.empty())
                    first = output;
                else
                    ASSERT_EQ (output, first) << "delay " << c.delay << ", blocks of " << blockSize;

                double in = 0.0, out = 0.0, worst = 0.0, quiet = 0.0;
                for (size_t i = 0; i < input.size(); ++i)
                {
                    in += input[i] * input[i];
                    out += output[i] * output[i];
                    worst = std::max (worst, out - in);
                    if (i < quietEnd)
                        quiet = in;
                }

                EXPECT_LE (worst, quiet + 1.0e-6 * in) << "delay " << c.delay << ", burst at " << point << " / 8 of the LFO's period";
            }
        }
    }
}

TEST (ModulatedDelay, ABoundedSweepScalesEachRefreshAsTheBoundSettlesIt)
{
    // Quiet noise, then a full-scale low tone, whose blends lose little, so that the bound cuts
    // where the sweep repeats samples, then silence: the delay against the plain loop bounded
    // refresh by refresh, in blocks of any length. Slow sweeps that settle by their edges and
    // faster ones that often cannot; every tap at least 9 samples back.
    std::vector<double> input (6000, 0.0);
    std::uint32_t seed = 5;

    for (size_t i = 0; i < 4000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        input[i] = i < 2500 ? ((double) (seed >> 8) / 8388608.0 - 1.0) * 1.0e-3 : std::sin (0.05 * (double) i);
    }

    expectThePlainLoopsSamples<float> (input,
                                       { { 600, 300, 10.0, 1.0 / 1000.0 }, { 40, 25, 9.0, 1.0 / 700.0 },
                                         { 600, 441, 127.0, 1.0 / 4000.0 }, { 60, 60, 50.0, 1.0 / 800.0 } },
                                       { 1, 37, 512 }, true);
}

TEST (ModulatedDelay, ReadsTheSamplesItCanBeforeTheirBlockIsWritten)
{
    // A tap never lies nearer than delay - depth (truncated), so that many samples of a block
    // read only samples written before it: read before the write, they are the plain loop's
    // samples. Blocks of 7 start inside refresh periods, under the tap of the last one.
    struct Case { int delay; double depth; int readable; };
    const auto input = tones (3000);

    for (const auto& c : { Case { 300, 0.0, 300 }, Case { 300, 20.5, 279 }, Case { 40, 45.0, 0 } })
    {
        for (int blockSize : { 7, 64, 256 })
        {
            StartPhaseGenerator phases;
            auto copy = phases;
            ModulatedDelay<float> delay (c.delay, phases);
            delay.prepare (400, 256);
            delay.setModDepth (c.depth);
            delay.setModRate (1.0 / 700.0);

            PlainDelay<float> reference (400, c.delay, c.depth, 1.0 / 700.0, copy.nextPhase());
            const auto expected = reference.run (input);

            for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
            {
                const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
                ASSERT_EQ (delay.readableFirst(), c.readable) << "delay " << c.delay << ", sample " << start;
                const auto first = std::min (n, c.readable);

                const auto position = delay.nextPosition();
                delay.read (position, first, 0);
                delay.write (input.data() + start, n);
                delay.read (position + first, n - first, first);

                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (delay.getOutput()[i], expected[start + (size_t) i])
                        << "delay " << c.delay << ", blocks of " << blockSize << ", sample " << start + (size_t) i;
            }
        }
    }

    // Stale samples are silenced by the write of the block that reads them.
    StartPhaseGenerator phases;
    ModulatedDelay<float> delay (300, phases);
    delay.prepare (400, 256);
    delay.clear();
    EXPECT_EQ (delay.readableFirst(), 0);
}

TEST (ModulatedDelay, ClearedDelaySoundsLikeAFreshOne)
{
    // The LFO stands still (rate 0), so both delays read at the same fractional delay; the
    // cleared one reads its old samples as silence, also after part of them are zeroed.
    for (int zeroed : { 0, 40, 100000 })
    {
        StartPhaseGenerator phasesA, phasesB;
        ModulatedDelay used (300, phasesA), fresh (300, phasesB);

        for (auto* delay : { &used, &fresh })
        {
            delay->prepare (400, 128);
            delay->setModDepth (30.25);
        }

        run (used, tones (1000), 128);
        used.clear();
        used.zeroStale (zeroed);
        run (fresh, std::vector<double> (1000, 0.0), 128);

        const auto after = ramp (1200);
        EXPECT_EQ (run (used, after, 128), run (fresh, after, 128)) << "zeroed " << zeroed;
        EXPECT_EQ (used.staleSamples(), 0);
    }
}

} // namespace
