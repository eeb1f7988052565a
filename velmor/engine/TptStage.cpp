/*
 * Computes a trapezoidal integrator stage's coefficients, recomputing only when sample rate,
 * frequency or Q change.
 */
#include "velmor/engine/TptStage.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

void TptStage::setCutoff (float sampleRate, float frequency, float q)
{
    if (sampleRate == keySampleRate && frequency == keyFrequency && q == keyQ)
        return;

    // A frequency of a quarter of the sample rate gives tan(pi / 4), so g is 1.
    g = (float) std::tan (pi * (double) frequency / (double) sampleRate);
    k = 1.0f / q;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    keySampleRate = sampleRate;
    keyFrequency = frequency;
    keyQ = q;
}

void TptStage::copyCoefficientsFrom (const TptStage& other)
{
    g = other.g;
    k = other.k;
    a1 = other.a1;
    a2 = other.a2;
    keySampleRate = other.keySampleRate;
    keyFrequency = other.keyFrequency;
    keyQ = other.keyQ;
}
