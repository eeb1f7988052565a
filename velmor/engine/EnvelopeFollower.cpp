/*
 * Band-limits each stereo sample with a high-pass then a low-pass, takes how far the louder
 * channel's magnitude exceeds the threshold, and follows that with attack, hold and release
 * smoothing. setup() must run before process(), since it sets the filters and coefficients.
 */
#include "velmor/engine/EnvelopeFollower.h"

#include <algorithm>
#include <cmath>

namespace
{
// ln 0.2: a coefficient exp(ln 0.2 / n) covers 80 % of a step in n samples.
const float logOfRemainder = std::log (0.2f);
}

void EnvelopeFollower::setup (float sampleRate, float newThreshold, bool newAutoRelease, float attack, float hold,
                              float release, float lowCut, float highCut)
{
    highPassL.setHighPass (sampleRate, lowCut, q);
    highPassR.setHighPass (sampleRate, lowCut, q);
    lowPassL.setLowPass (sampleRate, highCut, q);
    lowPassR.setLowPass (sampleRate, highCut, q);

    attackSeconds = (attack * attackSpanMs + minAttackMs) / 1000.0f;
    holdSamples = hold * holdSpanMs / 1000.0f * sampleRate;
    releaseSeconds = (release * releaseSpanMs + minReleaseMs) / 1000.0f;

    // Each coefficient leaves 20 % of a step after the given time; at 480 samples, exp(ln 0.2 /
    // 480) ≈ 0.99665.
    attackCoeff = std::exp (logOfRemainder / (attackSeconds * sampleRate));
    releaseCoeff = std::exp (logOfRemainder / (releaseSeconds * sampleRate));
    fastReleaseCoeff = std::exp (logOfRemainder / (fastReleaseFraction * releaseSeconds * sampleRate));

    threshold = newThreshold;
    autoRelease = newAutoRelease;
}

float EnvelopeFollower::process (float left, float right)
{
    filteredL = lowPassL.process (highPassL.process (left));
    filteredR = lowPassR.process (highPassR.process (right));
    // Zero whenever both channels stay at or below the threshold.
    const float level = std::max (0.0f, std::max (std::abs (filteredL), std::abs (filteredR)) - threshold);

    if (envelope < level)
    {
        // Any rise restarts the hold, so release begins only after holdSamples samples without
        // one.
        holdCounter = holdSamples;
        envelope = (1.0f - attackCoeff) * level + attackCoeff * envelope;
    }
    else if (holdCounter > 0.0f)
    {
        holdCounter -= 1.0f;
    }
    else
    {
        float c = releaseCoeff;
        if (autoRelease)
        {
            // The relative fall picks the blend: envelope 1.0 and level 0.5 give drop 0.5, weight
            // 0.25, a quarter of the way to the fast coefficient.
            const float drop = (envelope - level) / (envelope + 1e-12f);
            const float w = std::clamp (drop * drop, 0.0f, 1.0f);
            c = releaseCoeff + (fastReleaseCoeff - releaseCoeff) * w;
        }
        envelope = (1.0f - c) * level + c * envelope;
    }
    return envelope;
}

void EnvelopeFollower::reset()
{
    filteredL = filteredR = 0.0f;
    highPassL.resetTo (0.0f);
    lowPassL.resetTo (0.0f);
    highPassR.resetTo (0.0f);
    lowPassR.resetTo (0.0f);
    envelope = 0.0f;
}
