#pragma once

#include <cmath>
#include <utility>

namespace testing_support
{

// Magnitude response of a real linear filter at one frequency. step (c, s) runs one sample of
// a cosine and of a sine through two copies of the filter and returns both outputs. Once the
// transient has died they are the real and imaginary parts of H e^(jwn), so their modulus is
// |H| at every sample, with no window or whole number of periods needed.
template <typename TwoChannelStep>
double sineMagnitude (TwoChannelStep&& step, double sampleRate, double frequency, double settleSeconds = 0.1)
{
    constexpr double pi = 3.14159265358979323846;
    const int settle = (int) (settleSeconds * sampleRate);
    const int measure = 1024;
    const double w = 2.0 * pi * frequency / sampleRate;
    double sum = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const std::pair<float, float> y = step ((float) std::cos (w * n), (float) std::sin (w * n));
        if (n >= settle)
            sum += std::hypot ((double) y.first, (double) y.second);
    }
    return sum / measure;
}

inline double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

} // namespace testing_support
