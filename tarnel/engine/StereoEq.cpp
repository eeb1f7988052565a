#include "tarnel/engine/StereoEq.h"

#include "tarnel/engine/TailLength.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The peak of a two-pole low-pass (and high-pass) of damping k, s^2 + k s + 1: none below a
// q of 1/sqrt(2).
double resonancePeak (double k)
{
    return k >= std::sqrt (2.0) ? 1.0 : 1.0 / (k * std::sqrt (1.0 - 0.25 * k * k));
}

// The most a band lifts any frequency, from its analogue prototype (the bilinear transform
// keeps the extremes of a response). Its band output s / (s^2 + k s + 1) peaks at 1 / k.
double bandGain (const EQBand& band)
{
    const double gain = band.gain, k = 1.0 / band.q;
    switch (band.type)
    {
        case SVF::LowPass:
        case SVF::HighPass:  return resonancePeak (k);
        // 1 + (gain - 1) k s / (s^2 + k s + 1): gain at the centre, between it and 1 elsewhere.
        case SVF::Peak:      return std::max (1.0, gain);
        // 1 + ((gain - 1) + (sqrt(gain) - 1) k s) / (s^2 + k s + 1), and its mirror image.
        case SVF::LowShelf:
        case SVF::HighShelf: return 1.0 + std::abs (gain - 1.0) * resonancePeak (k) + std::abs (std::sqrt (gain) - 1.0);
        case SVF::BandPass:
        case SVF::OnePoleLowPass:
        case SVF::OnePoleHighPass:
        case SVF::Notch:
        case SVF::Off:
        default:             return 1.0;
    }
}
} // namespace

double StereoEq::largestGain (const std::array<EQBand, 4>& bands)
{
    double gain = 1.0;
    for (const auto& band : bands)
        gain *= bandGain (band);
    return gain;
}

StereoEq::StereoEq()
{
    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        bands[b].type = SVF::Off;
        filtersLeft[b].setFromBand (bands[b], 44100.0f);
        filtersRight[b].copySettingsFrom (filtersLeft[b]);
    }
}

void StereoEq::setBands (const std::array<EQBand, 4>& newBands, float sampleRate)
{
    bands = newBands;
    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        auto& left = filtersLeft[b];
        if (left.getType() != bands[b].type || left.getSampleRate() != sampleRate)
            left.setFromBand (bands[b], sampleRate);
        filtersRight[b].copySettingsFrom (left);
    }
}

double StereoEq::tailSamples (const std::array<EQBand, 4>& bands, double sampleRate)
{
    const auto prewarped = [sampleRate] (double frequency)
    { return std::tan (pi * std::min (frequency / sampleRate, (double) SVF::maxFrequencyRatio)); };
    double samples = 0.0;
    for (const auto& band : bands)
    {
        const double gain = band.gain, q = band.q;
        switch (band.type)
        {
            case SVF::OnePoleLowPass:
            case SVF::OnePoleHighPass:
            {
                const double w = prewarped (band.frequency);
                samples += taillength::stepsToFloor (1.0 - w / (1.0 + w));
                break;
            }
            case SVF::LowPass:
            case SVF::BandPass:
            case SVF::HighPass:
            case SVF::LowShelf:
            case SVF::HighShelf:
            case SVF::Peak:
            {
                // The shelves tune their integrators by a quarter of their gain; a cut peak is
                // damped more.
                double frequency = band.frequency;
                if (band.type == SVF::LowShelf)
                    frequency *= std::pow (gain, -0.25);
                else if (band.type == SVF::HighShelf)
                    frequency *= std::pow (gain, 0.25);
                const double k = (band.type == SVF::Peak && gain < 1.0 ? SVF::peakCutDampingScale : 1.0) / q;
                // The bilinear transform of s^2 + k s + 1 at the prewarped corner g.
                const double g = prewarped (frequency);
                const double d = 1.0 + g * k + g * g;
                samples += taillength::twoPoleStepsToFloor (2.0 * (1.0 - g * g) / d, (1.0 - g * k + g * g) / d, bandGain (band));
                break;
            }
            case SVF::Notch:
            case SVF::Off:
            default:
                break;
        }
    }
    return samples;
}

void StereoEq::process (float* left, float* right, int n)
{
    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        // A band that is off passes the signal untouched.
        if (filtersLeft[b].getType() == SVF::Off)
            continue;
        const auto& band = bands[b];
        filtersLeft[b].processBlock (left, n, n, band.frequency, band.q, band.gain);
        filtersRight[b].processBlock (right, n, n, band.frequency, band.q, band.gain);
    }
}
