#include "vapella/AllpassStage.h"

#include "PlainAllpassStage.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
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

TEST (AllpassStage, SweptStageGivesThePlainLoopsSamplesInAnyBlocks)
{
    const auto input = tones (3000);

    for (const auto& c : sweptCases)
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
            reference.processModulated (input.data(), expected.data(), (int) input.size());

            ASSERT_EQ (run (stage, input, blockSize, Mode::modulated), expected)
                << "delay " << c.delay << " of " << c.maxDelay << ", interpolated " << c.blend << ", blocks of " << blockSize;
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

} // namespace
