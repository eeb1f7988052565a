/*
 * Produces the tape flutter offset in milliseconds: three cosine partials at one, two and three
 * times the rate, with fixed weights, scaled by a depth that glides toward its target. prepare
 * turns the sample-based constants into milliseconds for the rate, next runs once per sample, and
 * wrapPhases runs once per block.
 */
#include "tarnel/engine/TapeFlutter.h"

#include <cmath>
#include <initializer_list>

namespace
{
constexpr float twoPi = 6.2831853f;
// In samples at any rate (milliseconds times the rate / 1000): the resting delay and the
// three partials' weights per unit depth.
constexpr float restingSamples = 350.0f;
constexpr float weight1Samples = -230.0f, weight2Samples = -80.0f, weight3Samples = -99.0f;
constexpr float phaseOffset2 = 10.210176f, phaseOffset3 = -0.31415927f;
} // namespace

void TapeFlutter::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    depth.setTimeConstant (newSampleRate);
    phase1 = phase2 = phase3 = 0.0f;
    // Storing the weights in ms means the caller's ms-to-samples scaling gives back the fixed
    // sample counts; at 48 kHz, -230 samples is about -4.79 ms.
    const float msPerSample = 1000.0f / sampleRate;
    weight1 = weight1Samples * msPerSample;
    weight2 = weight2Samples * msPerSample;
    weight3 = weight3Samples * msPerSample;
    baseDelay = restingSamples * msPerSample;
    updateIncrements();
}

void TapeFlutter::setParameters (float amount, float newDepth, float rateHz)
{
    depthTarget = amount * newDepth * newDepth;
    rate = rateHz;
    updateIncrements();
}

void TapeFlutter::updateIncrements() noexcept
{
    increment1 = twoPi * rate / sampleRate;
    increment2 = 2.0f * increment1;
    increment3 = 3.0f * increment1;
}

float TapeFlutter::next() noexcept
{
    phase1 += increment1;
    phase2 += increment2;
    phase3 += increment3;
    depth.step (depthTarget);
    return (std::cos (phase1) * weight1 + std::cos (phase2 + phaseOffset2) * weight2 + std::cos (phase3 + phaseOffset3) * weight3)
         * (float) depth.value;
}

void TapeFlutter::wrapPhases() noexcept
{
    // The phases only grow, so taking off whole turns stops them losing float precision.
    for (float* phase : { &phase1, &phase2, &phase3 })
        while (*phase >= twoPi)
            *phase -= twoPi;
}
