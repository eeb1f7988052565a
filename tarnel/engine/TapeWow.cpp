/*
 * Produces the tape wow offset in milliseconds: a cosine whose rate is drawn anew each block, plus
 * a smoothed random walk, both scaled by a gliding depth.
 */
#include "tarnel/engine/TapeWow.h"

#include <cmath>

namespace
{
constexpr float twoPi = 6.2831853f;
// Samples per unit depth at any rate.
constexpr float samplesPerUnitDepth = 1000.0f;
} // namespace

void TapeWow::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    phase = 0.0f;
    depthPerUnit = samplesPerUnitDepth * 1000.0f / sampleRate;
    depth.setTimeConstant (newSampleRate);
    randomWalk.prepare (newSampleRate);
}

void TapeWow::setParameters (float amount, float newDepth, float rateHz, float newDrift, float variance)
{
    depthTarget = amount * newDepth * newDepth;
    rate = rateHz;
    drift = newDrift;
    randomWalk.setVariance (variance);
}

void TapeWow::startBlock()
{
    // In [0, 1): the generator's 0..32767 over 32768.
    const float r = (float) generator.next() / (float) (Random15::maxValue + 1);
    // r^1.25 leans the draw toward the low end; with drift 0.25 and rate 0.5 Hz the rate falls in
    // [0.5, 0.625) Hz.
    increment = (std::pow (r, 1.25f) * drift + 1.0f) * rate * twoPi / sampleRate;
}

float TapeWow::next() noexcept
{
    phase += increment;
    depth.step (depthTarget);
    depthScaled = (float) depth.value * depthPerUnit;
    // Adding depthScaled shifts the cosine term to 0..2 times depthScaled, which is 0..2000
    // samples at full depth.
    return (randomWalk.next() + std::cos (phase)) * depthScaled + depthScaled;
}

void TapeWow::wrapPhase() noexcept
{
    while (phase >= twoPi)
        phase -= twoPi;
}
