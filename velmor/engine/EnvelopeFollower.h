#pragma once

#include "common/dsp/DetectorBiquad.h"

// Turns the band-limited level of a stereo signal into an envelope with attack, hold and
// release; with automatic release, large drops release up to five times faster. Time
// constants are the time to cover 80 % of a step.
//
// Audio thread only; setup() keeps the filter states and the envelope, so parameter moves
// do not click.
class EnvelopeFollower
{
public:
    static constexpr float q = 0.707f;
    // Attack 0.01 .. 200 ms, hold 0 .. 500 ms, release 10 .. 10000 ms.
    static constexpr float minAttackMs = 0.01f;
    static constexpr float attackSpanMs = 199.99f;
    static constexpr float holdSpanMs = 500.0f;
    static constexpr float minReleaseMs = 10.0f;
    static constexpr float releaseSpanMs = 9990.0f;
    // The automatic release at its fastest takes this fraction of the release time.
    static constexpr float fastReleaseFraction = 0.2f;

    // attack, hold and release are 0 .. 1 across their ranges; lowCut and highCut in Hz.
    void setup (float sampleRate, float threshold, bool autoRelease, float attack, float hold, float release,
                float lowCut, float highCut);

    float process (float left, float right);

    // Silences the filters and the envelope; a hold in progress carries on.
    void reset();

    float getEnvelope() const { return envelope; }
    float getFilteredLeft() const { return filteredL; }
    float getFilteredRight() const { return filteredR; }

private:
    float filteredL = 0.0f, filteredR = 0.0f;
    DetectorBiquad highPassL, lowPassL, highPassR, lowPassR;
    float threshold = 0.0f;
    bool autoRelease = false;
    float attackSeconds = 1.0f;
    float holdSamples = 0.0f;
    float holdCounter = 0.0f;
    float releaseSeconds = 1.0f;
    float attackCoeff = 0.1f, releaseCoeff = 0.1f, fastReleaseCoeff = 0.1f;
    float envelope = 0.0f;
};
