/*
 * Designs and runs four cascaded biquads forming an 8th-order Butterworth low-pass, and estimates
 * how long it rings and how far it delays without running it. design turns a clamped cutoff into
 * coefficients. setCutoff installs them only when the cutoff or rate changes. tailSamples reuses
 * design, and longestLag uses the analogue prototypes.
 */
#include "tarnel/engine/ButterworthLowpass.h"

#include "tarnel/engine/TailLength.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

ButterworthLowpass::Sections ButterworthLowpass::design (float cutoff, float sampleRate)
{
    // Prewarp: k = tan(pi fc / fs). At fc = fs / 4, k = 1, so a1 = 0 and a2 = -(2 - d) / (2 + d).
    const float k = (float) std::tan (pi * cutoff / sampleRate);
    const float k2 = k * k;
    Sections result {};
    for (int i = 0; i < numSections; ++i)
    {
        // Twice the damping of the i-th pole pair of an 8th-order Butterworth.
        const float d = 2.0f * k * (float) std::sin ((2 * i + 1) * pi / 16.0);
        const float m = 1.0f / (d + k2 + 1.0f);
        auto& s = result[(size_t) i];
        // With a numerator of 1, 2, 1 times gain, each section's DC gain works out to 4k^2 m /
        // 4k^2 m = 1.
        s.gain = m * k2;
        s.a1 = 2.0f * (1.0f - k2) * m;
        s.a2 = -(k2 - d + 1.0f) * m;
    }
    return result;
}

float ButterworthLowpass::limitedCutoff (float cutoff, float sampleRate)
{
    // At 88.2 kHz, a 44.1 kHz request becomes 20 kHz.
    return std::min ({ cutoff, maxCutoffHz, sampleRate * 0.5f });
}

void ButterworthLowpass::setCutoff (float newCutoff, float newSampleRate)
{
    const float c = limitedCutoff (newCutoff, newSampleRate);
    if (designed && c == cutoff && newSampleRate == sampleRate)
        return;

    designed = true;
    cutoff = c;
    sampleRate = newSampleRate;

    const auto newSections = design (c, newSampleRate);
    // Copied field by field so that w1 and w2 keep their running state, and a cutoff change does
    // not reset the filter.
    for (int i = 0; i < numSections; ++i)
    {
        auto& s = sections[(size_t) i];
        s.gain = newSections[(size_t) i].gain;
        s.a1 = newSections[(size_t) i].a1;
        s.a2 = newSections[(size_t) i].a2;
    }
}

double ButterworthLowpass::tailSamples (float cutoff, float sampleRate)
{
    // A section's poles are the roots of z^2 - a1 z - a2.
    double samples = 0.0;
    for (const auto& s : design (limitedCutoff (cutoff, sampleRate), sampleRate))
        samples += taillength::twoPoleStepsToFloor (s.a1, -s.a2);
    return samples;
}

// Uses the same prewarped frequency as design, but in double precision.
double ButterworthLowpass::longestLag (float cutoff, float sampleRate)
{
    // The sections' prototypes s^2 + 2 sin((2i + 1) pi / 16) s + 1 at the prewarped cutoff.
    const double g = std::tan (pi * limitedCutoff (cutoff, sampleRate) / sampleRate);
    double samples = 0.0;
    for (int i = 0; i < numSections; ++i)
        samples += taillength::twoPoleLongestDelay (2.0 * std::sin ((2 * i + 1) * pi / 16.0), g);
    return samples;
}

void ButterworthLowpass::reset() noexcept
{
    // Only the states are cleared; the coefficients and the cached cutoff and rate stay.
    for (auto& s : sections)
        s.w1 = s.w2 = 0.0f;
}
