#include "tarnel/engine/DuckEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
// Each stage covers 80 % of a step in its time: the coefficient is 0.2^(1 / samples).
constexpr double remainingShare = 0.2;

float coefficientFor (double seconds, double sampleRate)
{
    // A time shorter than a sample jumps: the coefficient 0 takes the target at once.
    const double samples = seconds * sampleRate;
    return samples > 0.0 ? (float) std::exp (std::log (remainingShare) / samples) : 0.0f;
}
} // namespace

void DuckEnvelope::setTimes (double sampleRate, float newThreshold, float attackMs, float holdMs, float releaseMs)
{
    threshold = newThreshold;
    holdSamples = (float) (std::max (0.0f, holdMs) / 1000.0 * sampleRate);
    attackCoeff = coefficientFor (attackMs / 1000.0, sampleRate);
    releaseCoeff = coefficientFor (releaseMs / 1000.0, sampleRate);
}

float DuckEnvelope::process (float detector) noexcept
{
    const float target = detector > threshold ? 1.0f : 0.0f;
    if (target > level)
    {
        holdRemaining = holdSamples;
        level = (1.0f - attackCoeff) * target + attackCoeff * level;
    }
    else if (holdRemaining > 0.0f)
    {
        holdRemaining -= 1.0f;
    }
    else
    {
        level = (1.0f - releaseCoeff) * target + releaseCoeff * level;
    }
    return level;
}

void DuckEnvelope::reset() noexcept
{
    level = 0.0f;
    holdRemaining = 0.0f;
}
