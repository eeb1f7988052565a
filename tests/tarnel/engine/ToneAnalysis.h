#pragma once

#include <cmath>
#include <vector>

namespace tarnel_test
{

constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude = 1.0)
{
    std::vector<float> samples ((size_t) length);
    for (int n = 0; n < length; ++n)
        samples[(size_t) n] = (float) (amplitude * std::sin (2.0 * pi * frequency * n / sampleRate));
    return samples;
}

// Amplitude of the component at `frequency` in samples[start, start + length), by correlation
// with a cosine and a sine. Exact for components whose whole number of periods fits the span.
inline double toneAmplitude (const std::vector<float>& samples, int start, int length, double frequency, double sampleRate)
{
    double c = 0.0, s = 0.0;
    const double w = 2.0 * pi * frequency / sampleRate;
    for (int n = 0; n < length; ++n)
    {
        const double x = samples[(size_t) (start + n)];
        c += x * std::cos (w * n);
        s += x * std::sin (w * n);
    }
    return 2.0 * std::hypot (c, s) / length;
}

// The frequency in [low, high] (1 Hz steps, refined by a parabola) with the largest component.
inline double dominantFrequency (const std::vector<float>& samples, int start, int length, double sampleRate, double low, double high)
{
    double best = low, bestLevel = -1.0;
    for (double f = low; f <= high; f += 1.0)
    {
        const double level = toneAmplitude (samples, start, length, f, sampleRate);
        if (level > bestLevel)
        {
            bestLevel = level;
            best = f;
        }
    }
    const double below = toneAmplitude (samples, start, length, best - 1.0, sampleRate);
    const double above = toneAmplitude (samples, start, length, best + 1.0, sampleRate);
    const double curvature = below - 2.0 * bestLevel + above;
    return curvature < 0.0 ? best + 0.5 * (below - above) / curvature : best;
}

inline double energy (const std::vector<float>& samples, int start, int length)
{
    double sum = 0.0;
    for (int n = start; n < start + length; ++n)
        sum += (double) samples[(size_t) n] * samples[(size_t) n];
    return sum;
}

inline double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

} // namespace tarnel_test
