#include "vapella/AllpassStage.h"

#include "PlainAllpassStage.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using vapella::AllpassStage;
using vapella::StartPhaseGenerator;
using vapella::testing::PlainAllpassStage;
using Signal = std::vector<double>;

enum class Mode { plain, modulated };

Signal run (AllpassStage& stage, const Signal& input, int blockSize, Mode mode)
{
    Signal output (input.size());

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);

        if (mode == Mode::plain)
            stage.process (input.data() + start, output.data() + start, n);
        else
            stage.processModulated (input.data() + start, output.data() + start, n);
    }

    return output;
}

Signal impulse (size_t length)
{
    Signal values (length, 0.0);
    values[0] = 1.0;
    return values;
}

Signal ramp (size_t length)
{
    Signal values (length);
    for (size_t i = 0; i < length; ++i)
        values[i] = (double) i;
    return values;
}

Signal tones (size_t length)
{
    Signal values (length);
    for (size_t i = 0; i < length; ++i)
        values[i] = std::sin (0.37 * (double) i) + 0.5 * std::cos (1.91 * (double) i);
    return values;
}

TEST (AllpassStage, ImpulseResponseOfTheSchroederAllpass)
{
    // (z^-D - g) / (1 - g z^-D): -g at 0, then (1 - g^2) g^(k-1) at k x D, zero between.
    struct Case { int delay; double g; };

    for (const auto& c : { Case { 7, 0.0 }, Case { 7, 0.5 }, Case { 31, -0.7 }, Case { 100, 0.9 } })
    {
        StartPhaseGenerator phases;
        AllpassStage stage (phases);
        stage.prepare (100);
        stage.setDelay (c.delay);
        stage.setGain (c.g);

        const auto output = run (stage, impulse (1000), 64, Mode::plain);

        for (size_t i = 0; i < output.size(); ++i)
        {
            double expected = 0.0;

            if (i == 0)
                expected = -c.g;
            else if (i % (size_t) c.delay == 0)
                expected = (1.0 - c.g * c.g) * std::pow (c.g, (double) (i / (size_t) c.delay) - 1.0);

            ASSERT_NEAR (output[i], expected, 1e-12) << "delay " << c.delay << ", g " << c.g << ", sample " << i;
        }
    }
}

TEST (AllpassStage, KeepsTheEnergyOfAnImpulse)
{
    for (auto mode : { Mode::plain, Mode::modulated })
    {
        StartPhaseGenerator phases;
        AllpassStage stage (phases);
        stage.prepare (50);
        stage.setDelay (13);
        stage.setGain (0.75);

        double energy = 0.0;
        for (auto y : run (stage, impulse (8192), 128, mode))
            energy += y * y;

        EXPECT_NEAR (energy, 1.0, 1e-12);
    }
}

TEST (AllpassStage, UnsweptModulatedStageMatchesThePlainOne)
{
    StartPhaseGenerator phasesA, phasesB;
    AllpassStage plain (phasesA), modulated (phasesB);

    for (auto* stage : { &plain, &modulated })
    {
        stage->prepare (64);
        stage->setDelay (37);
        stage->setGain (0.6);
    }

    const auto input = tones (2048);
    EXPECT_EQ (run (plain, input, 100, Mode::plain), run (modulated, input, 100, Mode::modulated));
}

// With g = 0 a stage is a pure delay, so a ramp through it reads back the delay in force.
std::pair<double, double> sweptDelayRange (AllpassStage& stage, size_t length)
{
    const auto output = run (stage, ramp (length), 256, Mode::modulated);
    double shortest = 1e9, longest = 0.0;

    for (size_t i = 400; i < length; ++i)
    {
        shortest = std::min (shortest, (double) i - output[i]);
        longest = std::max (longest, (double) i - output[i]);
    }

    return { shortest, longest };
}

TEST (AllpassStage, DepthAtOrAboveTheDelayIsCutWithoutBeingStored)
{
    constexpr double rounding = 1e-9;
    StartPhaseGenerator phases;
    AllpassStage stage (phases);
    stage.prepare (200);
    stage.setGain (0.0);
    stage.setDelay (10);
    stage.setModDepth (50.0);
    stage.setModRate (1.0 / 64.0);

    // Depth cut to delay - 1: the delay swings within 1..19.
    const auto [shortest, longest] = sweptDelayRange (stage, 4096);
    EXPECT_GE (shortest, 1.0 - rounding);
    EXPECT_LE (longest, 19.0 + rounding);
    EXPECT_GT (longest, 18.0);

    // With a longer delay the full depth of 50 comes back.
    stage.setDelay (100);
    const auto [shortestAfter, longestAfter] = sweptDelayRange (stage, 4096);
    EXPECT_GE (shortestAfter, 50.0 - rounding);
    EXPECT_LE (longestAfter, 150.0 + rounding);
    EXPECT_GT (longestAfter, 145.0);
}

TEST (AllpassStage, WithoutInterpolationReadsWholeSamples)
{
    StartPhaseGenerator phases;
    AllpassStage stage (phases);
    stage.prepare (100);
    stage.setGain (0.0);
    stage.setDelay (40);
    stage.setModDepth (7.3);
    stage.setModRate (1.0 / 300.0);
    stage.setInterpolate (false);

    const auto output = run (stage, ramp (3000), 256, Mode::modulated);

    for (size_t i = 100; i < output.size(); ++i)
        ASSERT_EQ (output[i], std::floor (output[i])) << i;
}

struct SweptCase
{
    int maxDelay, delay;
    double g, depth, rate;
    bool blend;
};

// Small rings wrap every few blocks; short delays put the reads inside the stretch just
// written; a depth beyond the delay is cut; delay 0 reads the oldest sample.
const SweptCase sweptCases[] = {
    { 40, 25, 0.6, 6.3, 1.0 / 200.0, true },
    { 40, 25, 0.6, 6.3, 1.0 / 200.0, false },
    { 20, 4, -0.5, 1.7, 1.0 / 50.0, true },
    { 20, 3, 0.7, 9.0, 1.0 / 70.0, false },
    { 10, 0, 0.3, 0.0, 0.0, true },
    { 600, 500, 0.5, 80.0, 1.0 / 4000.0, true },
};

template <typename Stage>
void set (Stage& stage, const SweptCase& c)
{
    stage.setDelay (c.delay);
    stage.setGain (c.g);
    stage.setModDepth (c.depth);
    stage.setModRate (c.rate);
    stage.setInterpolate (c.blend);
}

TEST (AllpassStage, SweptStageGivesTheSameSamplesInAnyBlocks)
{
    const auto input = tones (3000);

    for (const auto& c : sweptCases)
    {
        for (const auto scaled : { false, true })
        {
            for (int blockSize : { 1, 7, 64, 1000 })
            {
                StartPhaseGenerator phases;
                auto copy = phases;
                AllpassStage stage (phases);
                PlainAllpassStage reference (copy);
                Signal expected (input.size());
                stage.prepare (c.maxDelay);
                reference.prepare (c.maxDelay);
                set (stage, c);
                set (reference, c);
                stage.setScalesSweptReads (scaled);
                reference.setScalesSweptReads (scaled);
                reference.processModulated (input.data(), expected.data(), (int) input.size());

                // A stage that bounds its reads is no plain loop: it gives in any blocks the
                // samples it gives in one.
                if (scaled)
                {
                    StartPhaseGenerator again;
                    AllpassStage whole (again);
                    whole.prepare (c.maxDelay);
                    set (whole, c);
                    whole.setScalesSweptReads (true);
                    expected = run (whole, input, (int) input.size(), Mode::modulated);
                }

                ASSERT_EQ (run (stage, input, blockSize, Mode::modulated), expected)
                    << "delay " << c.delay << " of " << c.maxDelay << ", interpolated " << c.blend
                    << (scaled ? ", scaled" : "") << ", blocks of " << blockSize;
            }
        }
    }
}

// A burst of low tones, which the interpolation passes nearly whole (a sweep smears noise
// into the bands it dampens, hiding what it adds), faded in and out over length samples
// from start on.
Signal lowBurst (size_t start, size_t length, size_t total)
{
    Signal values (total, 0.0);
    for (size_t i = 0; i < length; ++i)
    {
        const auto t = (double) i;
        const auto fade = std::sin (M_PI * t / (double) length);
        values[start + i] = fade * fade * (std::sin (0.011 * t) + 0.7 * std::sin (0.029 * t + 1.0) + 0.4 * std::sin (0.053 * t + 2.0));
    }
    return values;
}

double energy (const Signal& values)
{
    double sum = 0.0;
    for (auto v : values)
        sum += v * v;
    return sum;
}

// A stage swept inside a loop, its reads scaled and bounded; delay and depth in samples,
// rate per sample.
void setUpLoopStage (AllpassStage& stage, int delay, double g, double depth, double rate, bool blend)
{
    stage.prepare (delay);
    stage.setDelay (delay);
    stage.setGain (g);
    stage.setModDepth (depth);
    stage.setModRate (rate);
    stage.setInterpolate (blend);
    stage.setModulated (true);
    stage.setScalesSweptReads (true);
}

TEST (AllpassStage, ABoundedSweptStageGivesABurstBackNoLouderThanItCame)
{
    // An allpass gives out what it is fed, as (1 - g^2) (sum y^2 - sum v^2) = 0 says while the
    // delay reads back what was written. A swept read does not: where the delay grows by d'
    // a sample, it reads samples again and hands back 1 / (1 - d') times their energy; a
    // stage inside a loop that loses little then feeds it more than it took, round after
    // round. Bounded, the reads hand back at most what was written, at any depth, rate and
    // gain, interpolated or not: a burst the stage has rung out gives no more energy than it
    // brought, at any phase of the sweep. Each burst is a short one, fed at one of 8 points
    // across the LFO's period after a cycle of quiet noise (-60 dB) has spent the start a
    // silent stage grants; unbounded, a read gives up to 1 / (1 - 2 pi depth rate) times it.
    // Delays and depths in samples, rates in Hz at 48 kHz: a late stage at 68 ms swept 2.4 ms
    // at 3 Hz; the deepest and fastest late stage the parameters set at 100 ms (2.5 ms x 1.15
    // at 5 Hz x 1.15, d' up to 0.1); and sweeps beyond them, d' up to 0.33.
    struct Case
    {
        int delay;
        double depth, rateHz, g;
    };

    const Case cases[] = {
        { 3264, 115.0, 3.0, 0.556 }, { 4800, 138.0, 5.75, 0.9 }, { 4800, 138.0, 5.75, -0.5 },
        { 1000, 500.0, 5.0, 0.7 },   { 300, 200.0, 10.0, 0.8 },
    };

    constexpr double sampleRate = 48000.0;
    constexpr size_t burst = 1500;
    constexpr int phases = 8;
    constexpr double mostExcess = 5.0e-3;

    for (const auto& c : cases)
    {
        for (const auto blend : { true, false })
        {
            const auto what = "delay " + std::to_string (c.delay) + ", depth " + std::to_string (c.depth) + ", "
                            + std::to_string (c.rateHz) + " Hz, gain " + std::to_string (c.g)
                            + (blend ? ", interpolated" : "");
            const auto lfoPeriod = (size_t) (sampleRate / c.rateHz);
            const auto quiet = (size_t) (c.delay + c.depth) + 2 * lfoPeriod;

            // Long enough for the stage to ring out to below 1e-9 of the burst.
            const auto rounds = std::log (1e-9) / std::log (c.g * c.g) + 2.0;
            const auto ringOut = (size_t) (rounds * (c.delay + c.depth));

            for (int phase = 0; phase < phases; ++phase)
            {
                const auto start = quiet + lfoPeriod * (size_t) phase / phases;
                auto input = lowBurst (start, burst, start + burst + ringOut);
                std::uint32_t seed = 3;
                for (size_t i = 0; i < quiet; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    input[i] = ((double) (seed >> 8) / 8388608.0 - 1.0) * 1.0e-3;
                }

                Signal baseline;

                // Every vector width gives the bits of the baseline.
                for (const auto level : { vapella::SimdLevel::baseline, vapella::SimdLevel::avx2, vapella::SimdLevel::avx512 })
                {
                    if (! vapella::runsSimdLevel (level) || (phase > 0 && level != vapella::SimdLevel::baseline))
                        continue;

                    StartPhaseGenerator startPhases;
                    AllpassStage stage (startPhases);
                    setUpLoopStage (stage, c.delay, c.g, c.depth, c.rateHz / sampleRate, blend);
                    stage.setSimdLevel (level);
                    const auto output = run (stage, input, 128, Mode::modulated);

                    if (baseline.empty())
                        baseline = output;
                    else
                        ASSERT_EQ (output, baseline) << what << ", level " << (int) level;
                }

                EXPECT_LE (energy (baseline), energy (input) * (1.0 + mostExcess)) << what << ", burst at " << phase << " / 8 of the LFO's period";
            }
        }
    }
}

// Quiet noise (-60 dB) for start samples, full-scale noise for 4000 more, then silence, length
// samples in all.
Signal quietThenLoudNoise (size_t start, size_t length, std::uint32_t seed)
{
    Signal input (length, 0.0);
    for (size_t i = 0; i < start + 4000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        input[i] = ((double) (seed >> 8) / 8388608.0 - 1.0) * (i < start ? 1.0e-3 : 1.0);
    }

    return input;
}

// Whether the output so far never carries more energy than the input so far beyond what the
// first start samples brought in (the start's allowance), to rounding; and every output
// sample is finite.
::testing::AssertionResult givesOutNoMoreThanItTookIn (const Signal& input, const Signal& output, size_t start)
{
    double in = 0.0, out = 0.0, worst = 0.0, quiet = 0.0;

    for (size_t i = 0; i < input.size(); ++i)
    {
        in += input[i] * input[i];
        out += output[i] * output[i];
        if (! std::isfinite (output[i]))
            return ::testing::AssertionFailure() << "sample " << i << " is not finite";
        worst = std::max (worst, out - in);
        if (i < start)
            quiet = in;
    }

    if (worst > quiet + 1.0e-9 * in)
        return ::testing::AssertionFailure() << "the output ran " << worst << " ahead of the input, beyond " << quiet;

    return ::testing::AssertionSuccess();
}

TEST (AllpassStage, ABoundedSweptStageNeverGivesOutMoreThanItTookIn)
{
    // Inside a loop a stage bounds its swept reads by the samples they pass over and sweeps
    // as a normalised allpass, whose output and write together carry exactly the energy of
    // its input and read. So at every sample the output so far carries no more energy than
    // the input so far (to rounding), at any gain up to 1, depth, rate and interpolation: also
    // where the delay grows fastest, where reads without blending repeat samples, and where a
    // depth near the delay reads samples written within the same refresh. The one excess
    // allowed is the start's: the spans of the first LFO cycle that reach the read count
    // twice, here a cycle of quiet noise (-60 dB) after the delay, whose energy bounds it.
    // Then full-scale noise for 4000 samples, and silence. Delays and depths in samples,
    // rates per sample.
    struct Case
    {
        int delay;
        double depth, rate, g;
    };

    const Case cases[] = {
        { 441, 127.0, 5.75 / 44100.0, 0.99 }, { 441, 127.0, 5.75 / 44100.0, 1.0 }, { 100, 99.0, 1.0 / 300.0, 0.9 },
        { 12, 11.0, 1.0 / 100.0, 0.99 },      { 1500, 138.0, 5.75 / 48000.0, -0.7 },
    };

    for (const auto& c : cases)
    {
        for (const auto blend : { true, false })
        {
            StartPhaseGenerator phases;
            AllpassStage stage (phases);
            setUpLoopStage (stage, c.delay, c.g, c.depth, c.rate, blend);

            const auto start = (size_t) (c.delay + c.depth + 16.0 + 1.0 / c.rate);
            const auto input = quietThenLoudNoise (start, start + 40000, 7);
            const auto output = run (stage, input, 101, Mode::modulated);
            EXPECT_TRUE (givesOutNoMoreThanItTookIn (input, output, start))
                << "delay " << c.delay << ", depth " << c.depth << ", gain " << c.g << (blend ? ", interpolated" : "");

            // At gain 1 the stage passes its input through inverted, exactly, its state only
            // recirculating: no steps of rounding, however long it sweeps.
            if (c.g == 1.0)
                for (size_t i = 0; i < input.size(); ++i)
                    ASSERT_EQ (output[i], -input[i]) << "delay " << c.delay << ", sample " << i
                                                     << (blend ? ", interpolated" : "");
        }
    }
}

TEST (AllpassStage, ABoundedSweptStageWhoseLfoMovesEveryCallNeverGivesOutMoreThanItTookIn)
{
    // A few refreshes are settled together, for the taps the LFO will draw; a call that ends
    // inside them leaves the rest to the next. Where the next call's LFO settings differ, its
    // taps are not the ones settled, and what those would have counted must not be credited.
    // The rate jumps between a fast sweep and a still one every call, at call lengths that
    // end anywhere in a refresh, and the output so far never carries more energy than the
    // input so far beyond the start's allowance (see above). Delays and depths in samples.
    struct Case
    {
        int delay, block;
        double depth;
    };

    const Case cases[] = { { 441, 37, 127.0 }, { 1500, 13, 138.0 }, { 200, 101, 150.0 } };

    for (const auto& c : cases)
        for (const auto blend : { true, false })
        {
            constexpr double fast = 1.0 / 300.0;
            StartPhaseGenerator phases;
            AllpassStage stage (phases);
            setUpLoopStage (stage, c.delay, 0.99, c.depth, fast, blend);

            const auto start = (size_t) (c.delay + c.depth + 16.0 + 1.0 / fast);
            const auto input = quietThenLoudNoise (start, start + 30000, 11);
            Signal output (input.size());

            auto calls = 0;
            for (size_t i = 0; i < input.size(); i += (size_t) c.block, ++calls)
            {
                if (i >= start)
                    stage.setModRate (calls % 2 == 0 ? fast : 0.0);

                const auto n = (int) std::min ((size_t) c.block, input.size() - i);
                stage.processModulated (input.data() + i, output.data() + i, n);
            }

            EXPECT_TRUE (givesOutNoMoreThanItTookIn (input, output, start))
                << "delay " << c.delay << ", calls of " << c.block << (blend ? ", interpolated" : "");
        }
}

TEST (AllpassStage, ASweepTurnedOnOrOffInALoopStageKeepsTheTailsLevel)
{
    // A loop stage sweeps as a normalised allpass, its state k = sqrt (1 - g^2) times the
    // Schroeder one it holds unswept. Read on the wrong scale, a ringing tail would jump by
    // 1 / k at the switch (+17 dB at g = 0.99) and drop by k back. The stage's tail decays
    // by g^2 in energy a delay period (-0.09 dB at 0.99); a shallow slow sweep of a signal
    // well below the band where the blend dulls it moves that little, so the periods after a
    // switch stay within a quarter of a dB of that decay.
    constexpr int delay = 480, block = 48, depth = 3;
    constexpr size_t onAt = 20 * delay, offAt = 40 * delay, length = 60 * delay;

    for (const auto g : { 0.99, 0.9, -0.95 })
    {
        for (const auto blend : { true, false })
        {
            StartPhaseGenerator phases;
            AllpassStage stage (phases);
            setUpLoopStage (stage, delay, g, depth, 1.0 / 48000.0, blend);
            stage.setModulated (false);

            Signal input (length, 0.0);
            for (size_t i = 0; i < delay; ++i)
                input[i] = std::sin (0.05 * (double) i) + 0.5 * std::cos (0.13 * (double) i);

            Signal output (length);

            for (size_t start = 0; start < length; start += block)
            {
                if (start == onAt || start == offAt)
                    stage.setModulated (start == onAt);

                if (stage.isModulated())
                    stage.processModulated (input.data() + start, output.data() + start, block);
                else
                    stage.process (input.data() + start, output.data() + start, block);
            }

            auto periodLevel = [&] (size_t start)
            {
                const Signal period (output.begin() + (long) start, output.begin() + (long) start + delay);
                return 10.0 * std::log10 (energy (period));
            };

            for (const auto at : { onAt, offAt })
            {
                const auto what = "gain " + std::to_string (g) + (blend ? ", interpolated" : "") + ", sweep "
                                + (at == onAt ? "on" : "off");
                const auto before = periodLevel (at - delay);
                const auto decay = 20.0 * std::log10 (std::abs (g));
                EXPECT_NEAR (periodLevel (at), before + decay, 0.25) << what;
                EXPECT_NEAR (periodLevel (at + delay), before + 2.0 * decay, 0.25) << what;
            }
        }
    }
}

TEST (AllpassStage, ClearedStageSoundsLikeAFreshOne)
{
    // The LFO stands still (rate 0), so a fresh stage and a cleared one read at the same
    // offsets; the cleared one reads its old samples as silence, also after part of them
    // have been zeroed.
    const auto before = tones (700);
    const auto after = ramp (900);

    for (auto mode : { Mode::plain, Mode::modulated })
    {
        for (int zeroed : { 0, 30, 10000 })
        {
            StartPhaseGenerator phasesA, phasesB;
            AllpassStage used (phasesA), fresh (phasesB);

            for (auto* stage : { &used, &fresh })
            {
                stage->prepare (100);
                stage->setDelay (60);
                stage->setGain (0.5);
                stage->setModDepth (20.5);
            }

            run (used, before, 64, mode);
            used.clear();
            // The ring holds at least what the reads reach: delay + depth + 1.
            const auto stale = used.staleSamples();
            EXPECT_GE (stale, 60 + 21 + 1);
            EXPECT_EQ (used.zeroStale (zeroed), std::min (zeroed, stale));
            EXPECT_EQ (used.staleSamples(), stale - std::min (zeroed, stale));

            run (fresh, Signal (before.size(), 0.0), 64, mode);
            EXPECT_EQ (run (used, after, 64, mode), run (fresh, after, 64, mode)) << "zeroed " << zeroed;
            EXPECT_EQ (used.staleSamples(), 0);
        }
    }
}

TEST (AllpassStage, ALongerDelaySetWhilePlayingHearsOnlyWhatTheRingKept)
{
    // The ring is as long as the delay in force reaches. A pure delay (g = 0) of 40 keeps
    // fewer than 48 samples; set to 300, it plays back those it kept and silence for the
    // older ones, also where its memory still holds samples of a time when the delay was
    // long before (played first, so the unused memory is not zero).
    constexpr int shortDelay = 40, longDelay = 300, played = 1000;
    const auto signal = tones (3 * played);

    for (auto mode : { Mode::plain, Mode::modulated })
    {
        for (bool longFirst : { false, true })
        {
            StartPhaseGenerator phases;
            AllpassStage stage (phases);
            stage.prepare (500);
            stage.setGain (0.0);

            Signal early (signal.begin(), signal.begin() + played);
            Signal middle (signal.begin() + played, signal.begin() + 2 * played);

            stage.setDelay (longFirst ? longDelay : shortDelay);
            run (stage, early, 64, mode);
            stage.setDelay (shortDelay);
            run (stage, middle, 64, mode);

            stage.setDelay (longDelay);
            const auto after = run (stage, Signal ((size_t) longDelay, 0.0), 64, mode);
            const auto what = std::string (mode == Mode::plain ? "plain" : "modulated") + (longFirst ? ", long first" : "");

            // Sample k reads the one written longDelay - k samples before the change.
            for (int k = 0; k < longDelay; ++k)
            {
                const auto age = longDelay - k;
                const auto written = middle[(size_t) (played - age)];

                if (age <= shortDelay + 2)
                    ASSERT_EQ (after[(size_t) k], written) << what << ", sample " << k;
                else if (age > 2 * (shortDelay + 2) + 8)
                    ASSERT_EQ (after[(size_t) k], 0.0) << what << ", sample " << k;
                else
                    ASSERT_TRUE (after[(size_t) k] == written || after[(size_t) k] == 0.0) << what << ", sample " << k;
            }
        }
    }
}

TEST (AllpassStage, ABoundedStageCountsNoStaleSampleAGroupReadsBeyondItsCall)
{
    // A bounded stage settles a group of refreshes at the group's start, from reads that reach
    // up to a group beyond the call it begins in, and before each call it silences the stale
    // samples among all the call may read. A stale sample left as it was would count in the
    // group's scale and in the stage's credit as if the stage still held it, and the clean
    // samples played later would come out louder or softer than a clean ring gives them. So a
    // stage with stale samples gives the bits of a twin of the same history whose stale
    // samples were zeroed, in calls that end anywhere in a group, from points across the LFO's
    // period. The stale samples come from a delay set longer while the stage rings (its ring
    // then holds, behind the ages it kept, what it held while the delay was long before), fed
    // silence; and from a stage cleared after a quiet passage (-60 dB), fed a loud one. The
    // delay is long, so that a clean ring's credit has faded by the time what it kept reaches
    // the head; and it is set longer at the end of a refresh, as a tap still in force from the
    // short delay would have the first call silence the whole ring.
    constexpr int longDelay = 4000, shortDelay = 60, played = 6000, cycle = 300, phases = 8;
    constexpr int period = AllpassStage::updatePeriod;
    constexpr double depth = 10.0, g = 0.5;
    const auto signal = tones (4 * played);

    enum class Stale { lengthened, cleared };

    for (const auto how : { Stale::lengthened, Stale::cleared })
    {
        for (const auto block : { 13, 37, 100 })
        {
            for (const auto blend : { true, false })
            {
                for (int phase = 0; phase < phases; ++phase)
                {
                    const auto held = played + cycle * phase / phases / period * period;
                    Signal after (signal.begin() + 2 * played, signal.begin() + 2 * played + 2 * longDelay);
                    StartPhaseGenerator phasesA, phasesB;
                    AllpassStage used (phasesA), twin (phasesB);

                    for (auto* stage : { &used, &twin })
                    {
                        setUpLoopStage (*stage, longDelay, g, depth, 1.0 / cycle, blend);

                        if (how == Stale::lengthened)
                        {
                            run (*stage, Signal (signal.begin(), signal.begin() + played), 64, Mode::modulated);
                            stage->setDelay (shortDelay);
                            run (*stage, Signal (signal.begin(), signal.begin() + held), 64, Mode::modulated);
                            stage->setDelay (longDelay);
                        }
                        else
                        {
                            Signal quiet (signal.begin(), signal.begin() + held);
                            for (auto& v : quiet)
                                v *= 1.0e-3;
                            run (*stage, quiet, 64, Mode::modulated);
                            stage->clear();
                        }
                    }

                    if (how == Stale::lengthened)
                        std::fill (after.begin(), after.end(), 0.0);

                    const auto what = std::string (how == Stale::lengthened ? "lengthened" : "cleared") + ", calls of "
                                    + std::to_string (block) + (blend ? ", interpolated" : "") + ", phase "
                                    + std::to_string (phase) + " / " + std::to_string (phases);
                    ASSERT_GT (used.staleSamples(), longDelay / 2) << what;
                    twin.zeroStale (twin.staleSamples());
                    ASSERT_TRUE (twin.isClean()) << what;

                    const auto expected = run (twin, after, block, Mode::modulated);
                    const auto output = run (used, after, block, Mode::modulated);
                    ASSERT_GT (energy (expected), 1.0) << what;

                    const auto at = std::mismatch (output.begin(), output.end(), expected.begin());
                    if (at.first != output.end())
                        ADD_FAILURE() << what << ": sample " << at.first - output.begin() << " is " << *at.first
                                      << ", a clean ring gives " << *at.second;
                }
            }
        }
    }
}

} // namespace

namespace
{

Signal noise (size_t length, std::uint32_t seed)
{
    Signal values (length);
    for (auto& v : values)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (double) (seed >> 8) / 8388608.0 - 1.0;
    }
    return values;
}

// A gain that a host moves before each block of 64: 0.5 for a while, up to 1 over a raised
// cosine, held at 1, back down to 0.5, and held there.
double movedGain (size_t sample, size_t rise, size_t held)
{
    const auto t = (double) sample;
    const auto r = (double) rise;
    if (t < r)
        return 0.5;
    if (t < 2.0 * r)
        return 0.75 - 0.25 * std::cos (M_PI * (t - r) / r);
    if (t < 2.0 * r + (double) held)
        return 1.0;
    if (t < 3.0 * r + (double) held)
        return 0.75 + 0.25 * std::cos (M_PI * (t - 2.0 * r - (double) held) / r);
    return 0.5;
}

enum class Sweep { none, unscaled, bounded };

struct MovedGainCase
{
    Sweep sweep;
    bool blend;
    double mostExcess;
};

TEST (AllpassStage, AStageWhoseGainMovesUpToOneAndBackGivesOutNoMoreThanItTookIn)
{
    // A Schroeder stage holds its input scaled by 1 / (1 - g^2); read back under a lower
    // gain, what it added up near 1 comes out far louder than it went in. Moved, a stage runs
    // as a rotation of input and read, its state converted at the switches, so at every sample
    // the output so far carries no more energy than the input so far: to rounding where the
    // stage is still, within what the start after silence grants where it is bounded (here a
    // cycle of quiet noise, -60 dB, spends it), and within what its sweep stretches where it
    // sweeps unscaled (2 pi depth rate = 0.07 % here). After the quiet cycle, noise for 20000
    // samples, the gain moved from sample 2000 of it on, then silence while the stage rings
    // out; the moves end long before, so the stage has gone back to the Schroeder form for the
    // last of it.
    constexpr int delay = 441, block = 64;
    constexpr double depth = 5.0, rate = 1.0 / 48000.0;
    constexpr size_t quiet = 48512, rise = 3000, held = 5000, length = quiet + 60032;
    const MovedGainCase cases[] = {
        { Sweep::none, true, 1.0e-12 },    { Sweep::unscaled, true, 1.0e-3 }, { Sweep::unscaled, false, 1.0e-3 },
        { Sweep::bounded, true, 1.0e-12 }, { Sweep::bounded, false, 1.0e-12 },
    };

    auto input = noise (length, 11);
    std::fill (input.begin() + (long) quiet + 20000, input.end(), 0.0);
    double quietEnergy = 0.0;
    for (size_t i = 0; i < quiet; ++i)
    {
        input[i] *= 1.0e-3;
        quietEnergy += input[i] * input[i];
    }

    for (const auto& c : cases)
    {
        StartPhaseGenerator phases;
        AllpassStage stage (phases);
        setUpLoopStage (stage, delay, 0.5, depth, rate, c.blend);
        stage.setModulated (c.sweep != Sweep::none);
        stage.setScalesSweptReads (c.sweep == Sweep::bounded);

        Signal output (length);
        double in = 0.0, out = 0.0, worst = 0.0;

        for (size_t start = 0; start < length; start += block)
        {
            stage.setGain (start < quiet ? 0.5 : movedGain (start - quiet, rise, held));

            if (c.sweep == Sweep::none)
                stage.process (input.data() + start, output.data() + start, block);
            else
                stage.processModulated (input.data() + start, output.data() + start, block);

            for (size_t i = start; i < start + block; ++i)
            {
                in += input[i] * input[i];
                out += output[i] * output[i];
                ASSERT_TRUE (std::isfinite (output[i]));
                worst = std::max (worst, out - in);
            }
        }

        const auto what = std::string (c.sweep == Sweep::none ? "still" : c.sweep == Sweep::unscaled ? "swept" : "bounded")
                        + (c.blend ? ", interpolated" : "");
        EXPECT_LE (worst, c.mostExcess * in + (c.sweep == Sweep::bounded ? quietEnergy : 0.0)) << what;
        EXPECT_FALSE (stage.isGainMoving()) << what;
    }
}

// The normalised allpass written out sample by sample over a ring of delay samples: what a
// Schroeder stage gives when its state is converted exactly at every move.
struct NormalisedAllpass
{
    Signal ring;
    size_t w = 0;

    explicit NormalisedAllpass (int delay) : ring ((size_t) delay, 0.0) {}

    double process (double x, double g)
    {
        const auto k = std::sqrt (1.0 - g * g);
        const auto y = ring[w];
        ring[w] = k * x + g * y;
        w = (w + 1) % ring.size();
        return k * y - g * x;
    }
};

TEST (AllpassStage, AMovedGainSwitchesFormsWithoutAStep)
{
    // The stage plays in the Schroeder form, turns normalised as its gain starts to move (the
    // state converted at the gain before the move), and goes back once the gain has been
    // still as long as its memory. Each switch only rescales the state, so the output is the
    // normalised allpass's throughout, to rounding: no step where the form changes, in calls
    // of any length. The gain moves in steps of a block, from 0.9 to 0.3 and to 0.99 and
    // back, a tone going in all the while.
    constexpr int delay = 300;
    constexpr size_t length = 20000;
    const auto input = tones (length);

    for (const auto block : { 1, 37, 64, 256 })
    {
        StartPhaseGenerator phases;
        AllpassStage stage (phases);
        stage.prepare (delay);
        stage.setDelay (delay);
        stage.setGain (0.9);
        NormalisedAllpass reference (delay);

        auto gainAt = [] (size_t sample)
        {
            const auto t = (double) sample;
            if (t < 2000.0)
                return 0.9;
            if (t < 3000.0)
                return 0.9 - 0.6 * (t - 2000.0) / 1000.0;
            if (t < 6000.0)
                return 0.3;
            if (t < 8000.0)
                return 0.3 + 0.69 * std::sin (M_PI * (t - 6000.0) / 4000.0);
            return 0.99;
        };

        Signal output (length);
        auto g = 0.9;
        auto turnedNormalised = false;

        for (size_t start = 0; start < length; start += (size_t) block)
        {
            const auto n = std::min ((size_t) block, length - start);
            g = gainAt (start - start % 64);
            stage.setGain (g);
            turnedNormalised = turnedNormalised || stage.isGainMoving();
            stage.process (input.data() + start, output.data() + start, (int) n);

            for (size_t i = start; i < start + n; ++i)
                ASSERT_NEAR (output[i], reference.process (input[i], g), 1.0e-9) << "calls of " << block << ", sample " << i;
        }

        EXPECT_TRUE (turnedNormalised) << "calls of " << block;
        EXPECT_FALSE (stage.isGainMoving()) << "calls of " << block;
    }
}

TEST (AllpassStage, AStageMovedBeforeItPlaysOrWhileStillKeepsTheSchroederForm)
{
    // A prepared or cleared stage holds no sound, so a new gain needs no conversion: a preset
    // set before the first block keeps the bits of a stage built with it. Nor does a gain set
    // again to the value it has.
    StartPhaseGenerator phases;
    AllpassStage stage (phases);
    stage.prepare (100);
    stage.setDelay (60);
    stage.setGain (0.3);
    stage.setGain (0.7);
    EXPECT_FALSE (stage.isGainMoving());

    run (stage, tones (500), 64, Mode::plain);
    stage.setGain (0.7);
    EXPECT_FALSE (stage.isGainMoving());

    stage.clear();
    stage.setGain (0.2);
    EXPECT_FALSE (stage.isGainMoving());

    run (stage, tones (500), 64, Mode::plain);
    stage.setGain (0.4);
    EXPECT_TRUE (stage.isGainMoving());
}

} // namespace
