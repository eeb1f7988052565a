/*
 * Example at 48000 Hz with dual off and smooth 0.2: s is 0.05, and the fraction is 1 / (0.0025 ×
 * 48000 + 1) = 1/121.
 */
#include "velmor/engine/processor/LevelSmoother.h"

void LevelSmoother::setTimes (bool dual, double attack, double release, double smooth, double sampleRate) noexcept
{
    if (dual)
    {
        attackCoeff = 1.0 / (attack * attack * 0.25 * sampleRate + 1.0);
        releaseCoeff = 1.0 / (release * release * 0.25 * sampleRate + 1.0);
        return;
    }
    const auto s = smooth * 0.25;
    attackCoeff = releaseCoeff = 1.0 / (s * s * sampleRate + 1.0);
}
