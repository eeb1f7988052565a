#pragma once

#include "common/dsp/SVF.h"

#include <cstdint>

// The random part of the tape wow: a random walk of xorshift steps (each the sum of eight
// uniform draws), pulled towards a centre and smoothed by a 10 Hz low-pass. Scaled by the
// square root of the rate per step, so its spread is the same at every rate. Deterministic:
// every instance starts from the same seed.
class SmoothRandom
{
public:
    void prepare (double sampleRate);

    // variance 0..1: step size, centre and pull all follow variance^1.25.
    void setVariance (float variance);

    float next() noexcept;

private:
    float value = 0.0f;
    float stepScale = 0.0047619f;
    float leakRate = 1.0f / 44100.0f;
    float amount = 0.0f;
    float centre = 0.0f;
    float pull = 0.0f;
    uint32_t state = 12345;
    SVF filter;
};
