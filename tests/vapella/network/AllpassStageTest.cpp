#include "vapella/AllpassStage.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using vapella::AllpassStage;
using vapella::StartPhaseGenerator;

enum class Mode { plain, modulated };

std::vector<double> run (AllpassStage& stage, const std::vector<double>& input, int blockSize, Mode mode)
{
    std::vector<double> output (input.size());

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

std::vector<double> impulse (size_t length)
{
    std::vector<double> values (length, 0.0);
    values[0] = 1.0;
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

            ASSERT_NEAR (output[i], expected, 1e-15) << "delay " << c.delay << ", g " << c.g << ", sample " << i;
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
    std::vector<double> noise (2048);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::sin (0.37 * (double) i) + 0.5 * std::cos (1.91 * (double) i);

    StartPhaseGenerator phasesA, phasesB;
    AllpassStage plain (phasesA), modulated (phasesB);

    for (auto* stage : { &plain, &modulated })
    {
        stage->prepare (64);
        stage->setDelay (37);
        stage->setGain (0.6);
    }

    EXPECT_EQ (run (plain, noise, 100, Mode::plain), run (modulated, noise, 100, Mode::modulated));
}

// With g = 0 a stage is a pure delay, so a ramp through it reads back the delay in force.
std::pair<double, double> sweptDelayRange (AllpassStage& stage, size_t length)
{
    std::vector<double> ramp (length);
    for (size_t i = 0; i < length; ++i)
        ramp[i] = (double) i;

    const auto output = run (stage, ramp, 256, Mode::modulated);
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
    StartPhaseGenerator phases;
    AllpassStage stage (phases);
    stage.prepare (200);
    stage.setGain (0.0);
    stage.setDelay (10);
    stage.setModDepth (50.0);
    stage.setModRate (1.0 / 64.0);

    // Depth cut to delay - 1: the delay swings within 1..19.
    const auto [shortest, longest] = sweptDelayRange (stage, 4096);
    EXPECT_GE (shortest, 1.0 - 1e-9);
    EXPECT_LE (longest, 19.0 + 1e-9);
    EXPECT_GT (longest, 18.0);

    // With a longer delay the full depth of 50 comes back.
    stage.setDelay (100);
    const auto [shortestAfter, longestAfter] = sweptDelayRange (stage, 4096);
    EXPECT_GE (shortestAfter, 50.0 - 1e-9);
    EXPECT_LE (longestAfter, 150.0 + 1e-9);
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

    std::vector<double> ramp (3000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (double) i;

    const auto output = run (stage, ramp, 256, Mode::modulated);

    for (size_t i = 100; i < output.size(); ++i)
        ASSERT_EQ (output[i], std::floor (output[i])) << i;
}

} // namespace
