/*
 * Applies wow and flutter by writing each channel into a ring and reading it back at a moving
 * fractional delay. setParameters stores the settings and starts a fade when the amount crosses 0.
 * process hands the settings to the oscillators once per block and then runs them per sample.
 */
#include "tarnel/engine/TapeStage.h"

#include <algorithm>
#include <cmath>

namespace
{
// The cubic read needs two samples of history on the newer side.
constexpr float shortestDelay = 2.0f;
} // namespace

void TapeStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    flutter.prepare (newSampleRate);
    wow.prepare (newSampleRate);
    const int length = ringLength (newSampleRate);
    for (auto* buffer : { &bufferLeft, &bufferRight })
    {
        buffer->fitStorage (length);
        buffer->clear();
    }
}

void TapeStage::setParameters (const Settings& newSettings)
{
    settings = newSettings;
    const float amount = settings.amount;
    // Only a crossing of 0 starts a fade, and it restarts at full length even mid-fade: 4800
    // samples at 48 kHz.
    if ((amount > 0.0f && lastAmount == 0.0f) || (amount == 0.0f && lastAmount > 0.0f))
    {
        fadingIn = amount > 0.0f;
        fadeRemaining = fadeLength = (int) std::ceil (sampleRate * fadeSeconds);
    }
    lastAmount = amount;
}

void TapeStage::process (float* left, float* right, int numSamples)
{
    if (! isActive())
        return;

    flutter.setParameters (settings.amount, settings.flutterDepth, settings.flutterRateHz);
    wow.setParameters (settings.amount, settings.wowDepth, settings.wowRateHz, settings.wowDrift, settings.wowVariance);
    wow.startBlock();

    const bool fading = fadeRemaining > 0;
    const float samplesPerMs = (float) sampleRate * 0.001f;
    // The oldest sample the ring still holds: a longer delay would wrap onto the newest ones.
    const float longestDelay = (float) (bufferLeft.getSize() - 1);

    for (int i = 0; i < numSamples; ++i)
    {
        const float flutterMs = flutter.next();
        const float wowMs = wow.next();
        // The base, flutter and wow are summed in ms and turned into samples; the outer max keeps
        // the range valid when the ring holds fewer than 2 samples.
        const float delay = std::clamp (samplesPerMs * (flutter.getBaseDelayMs() + flutterMs + wowMs), shortestDelay,
                                        std::max (shortestDelay, longestDelay));
        lastDelay = delay;

        // Pushing before reading puts the current input into the history the cubic read
        // interpolates.
        bufferLeft.push (left[i]);
        bufferRight.push (right[i]);
        const float tapeLeft = bufferLeft.readCubic (delay);
        const float tapeRight = bufferRight.readCubic (delay);

        float g = 1.0f;
        if (fading)
        {
            const float remaining = (float) fadeRemaining / (float) fadeLength;
            // A fade-in takes g from 0 up toward 1 and a fade-out takes it down toward 0. If the
            // count reaches 0 mid-block, g holds its end value for the rest of the block.
            g = fadingIn ? 1.0f - remaining : remaining;
            if (fadeRemaining > 0)
                --fadeRemaining;
        }
        left[i] = (1.0f - g) * left[i] + g * tapeLeft;
        right[i] = (1.0f - g) * right[i] + g * tapeRight;
    }

    flutter.wrapPhases();
    wow.wrapPhase();
}
