#pragma once

#include "tarnel/engine/Glide.h"

// Flutter of the tape stage: three cosine partials (rate, twice and three times the rate)
// moving the read point of a 350-sample resting delay (weights of 230, 80 and 99 samples at
// full depth, which together reach about 291 below the rest).
// Amounts are in milliseconds scaled so that they are the same number of samples at any rate.
class TapeFlutter
{
public:
    void prepare (double sampleRate);

    // depth target = amount * depth^2; rate in Hz.
    void setParameters (float amount, float depth, float rateHz);

    // One sample: advances the partials and the depth glide; the flutter offset in ms.
    float next() noexcept;

    // Keeps the phases within one turn; once per block.
    void wrapPhases() noexcept;

    float getBaseDelayMs() const noexcept { return baseDelay; }

private:
    void updateIncrements() noexcept;

    float baseDelay = 0.0f;
    float depthTarget = 0.0f;
    float rate = 0.0f;
    float sampleRate = 44100.0f;
    Glide depth { 1.0, 0.0, 1e-6 };
    float phase1 = 0.0f, phase2 = 0.0f, phase3 = 0.0f;
    float weight1 = 0.0f, weight2 = 0.0f, weight3 = 0.0f;
    float increment1 = 0.0f, increment2 = 0.0f, increment3 = 0.0f;
};
