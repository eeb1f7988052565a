#pragma once

#include "tarnel/engine/Glide.h"
#include "tarnel/engine/SmoothRandom.h"

#include "common/dsp/Random15.h"

// Wow of the tape stage: a slow cosine whose rate jumps at random once per block between the
// rate and rate * (1 + drift), plus a smoothed random walk; up to 2000 samples at full depth
// on top of the flutter's resting delay. Amounts in milliseconds, the same number of samples
// at any rate. The rate jumps come from the unit's own generator, seeded by its owner.
class TapeWow
{
public:
    explicit TapeWow (uint32_t seed) : generator (seed) {}

    void prepare (double sampleRate);

    // depth target = amount * depth^2; rate in Hz; drift and variance 0..1.
    void setParameters (float amount, float depth, float rateHz, float drift, float variance);

    // Draws this block's rate; call at the start of every block the stage runs.
    void startBlock();

    // One sample: the wow offset in ms.
    float next() noexcept;

    void wrapPhase() noexcept;

private:
    float depthScaled = 0.0f;
    float depthTarget = 0.0f;
    float rate = 0.0f;
    float sampleRate = 44100.0f;
    Glide depth { 1.0, 0.0, 1e-6 };
    SmoothRandom randomWalk;
    float phase = 0.0f;
    float increment = 0.0f;
    float depthPerUnit = 0.0f;
    float drift = 0.0f;
    Random15 generator;
};
