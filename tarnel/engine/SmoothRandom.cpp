/*
 * Makes the wow's random walk: eight xorshift draws per sample form a step, scaled by the rate and
 * the variance, leaked towards a centre, then low-passed.
 */
#include "tarnel/engine/SmoothRandom.h"

#include <cmath>

namespace
{
constexpr float stepGain = 0.612f;
constexpr float spread = 0.42918456f;
constexpr double intScale = 1.0 / 2147483648.0; // 2^-31: a signed 32-bit draw to [-1, 1)
constexpr int drawsPerStep = 8;
constexpr float pullPerVariance = 20.0f;
constexpr float smoothingHz = 10.0f, smoothingQ = 0.707f;
} // namespace

void SmoothRandom::prepare (double sampleRate)
{
    // A step of 1/sqrt(rate) gives the walk the same spread per second at every rate.
    stepScale = (float) (1.0 / std::sqrt (sampleRate));
    leakRate = (float) (1.0 / sampleRate);
    filter.setLowPass ((float) sampleRate, smoothingHz, smoothingQ);
}

void SmoothRandom::setVariance (float variance)
{
    // Example: variance 0 gives amount 0 and pull 1, so steps stop and value leaks to 0.
    const float a = std::pow (variance, 1.25f);
    amount = a;
    centre = a;
    pull = pullPerVariance * a + 1.0f;
}

float SmoothRandom::next() noexcept
{
    int64_t sum = 0;
    for (int i = 0; i < drawsPerStep; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The signed 32-bit cast centres each draw on zero; eight of them fit easily in the 64-bit
        // sum.
        sum += (int32_t) state;
    }
    float x = (float) ((double) sum * intScale) * stepGain * stepScale * spread * amount + value;
    // The leak moves pull * leakRate of the distance to the centre per sample, so pull is a rate
    // per second.
    x += (centre - x) * pull * leakRate;
    value = x;
    return filter.processSample (x);
}
