/*
 * Runs one instance of each effect unit in a fixed chain, as an owner would, to test them under
 * host-style automation. Units prepares every unit once, automate moves every setting from one
 * random stream before each block, and process carries a block through diffusers, pitch and
 * frequency shifting, tape, then a doubled-rate stage for the crusher and distortion, and finally
 * the phaser. The test feeds noise through this chain and checks that the output stays finite,
 * stays bounded and allocates nothing.
 */
#include "tarnel/engine/BitCrusher.h"
#include "tarnel/engine/DiffuserPair.h"
#include "tarnel/engine/Distortion.h"
#include "tarnel/engine/FrequencyShifter.h"
#include "tarnel/engine/Phaser.h"
#include "tarnel/engine/PitchShifter.h"
#include "tarnel/engine/TapeStage.h"

#include "common/dsp/Random15.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
// Every unit as an owner runs it, prepared once; then blocks with every setting moved at
// random before each block, the way host automation drives them.
struct Units
{
    explicit Units (double sampleRate) : diffusers (11, false), tape (12)
    {
        diffusers.prepare (sampleRate);
        pitch.setMode (PitchShifter::general);
        frequency.prepare (sampleRate);
        // The crusher and distortion are prepared at twice the rate because process hands them
        // buffers of 2n samples.
        distortion.prepare (2.0 * sampleRate);
        crusher.prepare (2.0 * sampleRate);
        tape.prepare (sampleRate);
        phaser.prepare (sampleRate);
    }

    void automate (Random15& random)
    {
        // Each call takes the next draw, so the order of these calls fixes the whole sequence for
        // a given seed.
        const auto unit = [&random] { return (float) random.nextUnit(); };
        diffusers.setSize (unit());
        diffusers.setLegacy (unit() > 0.5f);
        // The cast truncates, so this picks a mode from 0 to 2.
        pitch.setMode ((int) (unit() * 2.99f));
        // This is a shift of -12 to +12 semitones given as ratio minus 1. For example, 0.75 gives
        // +6 semitones, so 2^0.5 - 1 = 0.4142, and the range runs from -0.5 to 1.
        pitchDelta = std::pow (2.0f, (unit() * 24.0f - 12.0f) / 12.0f) - 1.0f;
        frequency.setParameters (unit() * 2000.0f - 1000.0f, unit(), unit());
        Distortion::Settings saturation { unit() > 0.5f ? 1 : 0, unit(), unit() * 48.0f - 24.0f, unit(), unit(), unit() };
        distortion.setParameters (saturation);
        crusher.setParameters (unit() > 0.5f, unit(), unit());
        tape.setParameters ({ unit() > 0.3f ? unit() : 0.0f, 0.01f + unit() * 50.0f, unit(), 0.01f + unit() * 6.0f, unit(), unit(), unit() });
        Phaser::Settings phaserSettings { unit(), unit(), unit(), 20.0f + unit() * 19980.0f, unit() * 48.0f, unit(), (int) (unit() * 3.99f),
                                          0.01f + unit() * 10.0f, (int) (unit() * 11.99f) };
        phaser.setParameters (phaserSettings, 0.5);
    }

    void process (float* left, float* right, int n, std::vector<float>& upLeft, std::vector<float>& upRight)
    {
        diffusers.process (left, right, n, 0.6f, 0.8f);
        for (int i = 0; i < n; ++i)
        {
            // The ratio is set again before every sample, as happens under per-sample automation.
            pitch.setRatio (pitchDelta);
            pitch.process (left[i], right[i]);
            // Each output is half the input and half the shifted signal.
            left[i] = 0.5f * (left[i] + pitch.getOutLeft());
            right[i] = 0.5f * (right[i] + pitch.getOutRight());
            if (frequency.isOn())
                frequency.process (left[i], right[i]);
        }
        tape.process (left, right, n);
        // Stand-ins for the oversampled stage: the units run at twice the rate.
        for (int i = 0; i < 2 * n; ++i)
        {
            // Each sample is repeated twice (i / 2), which fills the 2n buffers that the
            // doubled-rate units read.
            upLeft[(size_t) i] = left[i / 2];
            upRight[(size_t) i] = right[i / 2];
        }
        crusher.process (upLeft.data(), upRight.data(), 2 * n);
        distortion.process (upLeft.data(), upRight.data(), 2 * n);
        for (int i = 0; i < n; ++i)
        {
            // Only the even-indexed samples are taken back, so half of the doubled-rate output is
            // dropped.
            left[i] = upLeft[(size_t) (2 * i)];
            right[i] = upRight[(size_t) (2 * i)];
            if (phaser.isOn())
                phaser.process (left[i], right[i]);
        }
    }

    DiffuserPair diffusers;
    PitchShifter pitch;
    float pitchDelta = 0.0f;
    FrequencyShifter frequency;
    Distortion distortion;
    BitCrusher crusher;
    TapeStage tape;
    Phaser phaser;
};
} // namespace

// Two seconds of noise with every setting moved before each 256-sample block: the output
// stays finite and bounded, and nothing allocates once the units are prepared (switching
// diffusers and pitch modes included).
TEST (EffectUnits, RandomAutomationStaysFiniteAndAllocatesNothing)
{
    const double sampleRate = 48000.0;
    const int block = 256;
    Units units (sampleRate);
    Random15 random (99);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    std::vector<float> upLeft ((size_t) (2 * block)), upRight ((size_t) (2 * block));

    // The counter starts after every buffer has been sized, so only allocations made while
    // automating or processing are counted.
    allocation_test::ScopedAllocationCounter allocations;
    // 2 * 48000 / 256 gives 375 blocks.
    for (int b = 0; b < (int) (2.0 * sampleRate) / block; ++b)
    {
        units.automate (random);
        for (int i = 0; i < block; ++i)
        {
            left[(size_t) i] = (float) random.nextUnit() * 2.0f - 1.0f;
            right[(size_t) i] = (float) random.nextUnit() * 2.0f - 1.0f;
        }
        units.process (left.data(), right.data(), block, upLeft, upRight);
        for (int i = 0; i < block; ++i)
        {
            ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << "block " << b;
            // Bounding the sum of the two magnitudes catches a runaway unit without requiring
            // unity gain.
            ASSERT_LT (std::abs (left[(size_t) i]) + std::abs (right[(size_t) i]), 1000.0f) << "block " << b;
        }
    }
    EXPECT_EQ (allocations.count(), 0u);
}
