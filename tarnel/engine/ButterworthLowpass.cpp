#include "tarnel/engine/ButterworthLowpass.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

void ButterworthLowpass::setCutoff (float newCutoff, float newSampleRate)
{
    const float c = std::min ({ newCutoff, maxCutoffHz, newSampleRate * 0.5f });
    if (designed && c == cutoff && newSampleRate == sampleRate)
        return;

    designed = true;
    cutoff = c;
    sampleRate = newSampleRate;

    const float k = (float) std::tan (pi * c / newSampleRate);
    const float k2 = k * k;
    for (int i = 0; i < numSections; ++i)
    {
        // Twice the damping of the i-th pole pair of an 8th-order Butterworth.
        const float d = 2.0f * k * (float) std::sin ((2 * i + 1) * pi / 16.0);
        const float m = 1.0f / (d + k2 + 1.0f);
        auto& s = sections[(size_t) i];
        s.gain = m * k2;
        s.a1 = 2.0f * (1.0f - k2) * m;
        s.a2 = -(k2 - d + 1.0f) * m;
    }
}

void ButterworthLowpass::reset() noexcept
{
    for (auto& s : sections)
        s.w1 = s.w2 = 0.0f;
}
