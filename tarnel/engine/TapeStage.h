#pragma once

#include "tarnel/engine/RingBuffer.h"
#include "tarnel/engine/TapeFlutter.h"
#include "tarnel/engine/TapeWow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Tape wow and flutter on the wet signal: each channel is read from a 100 ms ring at a delay
// that wobbles around 350 samples, and the stage fades in and out over 100 ms when its amount
// leaves or returns to 0. The read point stays between 2 samples and the ring's length, so it
// never reads ahead of the write point nor past the oldest sample it holds.
//
// Allocates in prepare() only; audio thread otherwise.
class TapeStage
{
public:
    static constexpr double bufferSeconds = 0.1;
    static constexpr double fadeSeconds = 0.1;

    struct Settings
    {
        float amount = 0.0f; // "tape_amt"
        float flutterRateHz = 10.0f, flutterDepth = 0.1f;
        float wowRateHz = 0.5f, wowDepth = 0.5f, wowDrift = 0.25f, wowVariance = 0.25f;
    };

    // Samples the stage may hold a sample for at these settings and this rate (see
    // TailLength.h): while it is on, as long as its ring, which bounds its read point; the
    // wow's random walk has no bound of its own.
    static double tailSamples (const Settings& settings, double sampleRate)
    {
        return settings.amount > 0.0f ? ringLength (sampleRate) : 0.0;
    }

    // seed: the wow's random rate jumps.
    explicit TapeStage (uint32_t seed) : wow (seed) {}

    // Sizes and clears the rings; the oscillators restart. A fade in progress carries on.
    void prepare (double sampleRate);

    // An amount leaving 0 starts a fade-in, one returning to 0 a fade-out.
    void setParameters (const Settings& settings);

    // While the amount is above 0 or a fade is running.
    bool isActive() const noexcept { return lastAmount > 0.0f || fadeRemaining > 0; }

    // In place; does nothing while inactive.
    void process (float* left, float* right, int numSamples);

    // The read delay of the last processed sample, in samples.
    float getLastDelay() const noexcept { return lastDelay; }

private:
    static int ringLength (double sampleRate) { return std::max (1, (int) std::ceil (sampleRate * bufferSeconds)); }

    Settings settings;
    TapeFlutter flutter;
    TapeWow wow;
    RingBuffer bufferLeft, bufferRight;
    double sampleRate = 44100.0;
    float lastAmount = 0.0f;
    int fadeRemaining = 0;
    int fadeLength = 500;
    bool fadingIn = false;
    float lastDelay = 0.0f;
};
