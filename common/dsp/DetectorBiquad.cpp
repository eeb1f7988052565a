#include "common/dsp/DetectorBiquad.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

// Designed in double: at 20 Hz and 192 kHz the poles sit within 5e-4 of the unit circle.
void DetectorBiquad::setPoles (float sampleRate, float frequency, float q)
{
    const double w = 2.0 * pi * std::min ((double) frequency / (double) sampleRate, maxFrequencyRatio);
    const double alpha = std::sin (w) / (2.0 * (double) q);
    const double n = 1.0 / (1.0 + alpha);
    a1 = (float) (-2.0 * std::cos (w) * n);
    a2 = (float) ((1.0 - alpha) * n);
}

void DetectorBiquad::setHighPass (float sampleRate, float frequency, float q)
{
    setPoles (sampleRate, frequency, q);
    b0 = b2 = (float) ((1.0 - (double) a1 + (double) a2) * 0.25);
    b1 = -2.0f * b0;
}

void DetectorBiquad::setLowPass (float sampleRate, float frequency, float q)
{
    setPoles (sampleRate, frequency, q);
    // 1 + a1 + a2 nearly cancels at low cutoffs: summed in double from the stored poles, it
    // keeps the gain at 0 Hz at 1 and the corner where it was designed.
    b0 = b2 = (float) ((1.0 + (double) a1 + (double) a2) * 0.25);
    b1 = 2.0f * b0;
}

void DetectorBiquad::resetTo (float x)
{
    x1 = x2 = x;
    // A design at 0 Hz puts both poles on z = 1 and has no defined resting level: settle on 0
    // rather than let 0 / 0 into the states.
    const double poles = 1.0 + (double) a1 + (double) a2;
    const double gainAtZeroHz = poles != 0.0 ? ((double) b0 + (double) b1 + (double) b2) / poles : 0.0;
    y1 = y2 = (float) ((double) x * gainAtZeroHz);
}
