#include "tarnel/engine/StereoEq.h"

#include "tarnel/engine/TailLength.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

double prewarped (double frequency, double sampleRate)
{
    return std::tan (pi * std::min (frequency / sampleRate, (double) SVF::maxFrequencyRatio));
}

// A two-pole band as its analogue prototype (b2 s^2 + b1 s + b0) / (s^2 + k s + 1), s in units
// of the corner its integrators are tuned to; the bilinear transform keeps the values of the
// response and only moves them along the band. Other modes read as flat.
struct Prototype
{
    double b0, b1, b2, k, corner;
};

Prototype prototypeOf (const EQBand& band)
{
    const double gain = band.gain, k = 1.0 / band.q, f = band.frequency;
    switch (band.type)
    {
        case SVF::LowPass:   return { 1.0, 0.0, 0.0, k, f };
        case SVF::BandPass:  return { 0.0, k, 0.0, k, f };
        case SVF::HighPass:  return { 0.0, 0.0, 1.0, k, f };
        // The shelves tune their integrators by a quarter of their gain.
        case SVF::LowShelf:  return { gain, std::sqrt (gain) * k, 1.0, k, f * std::pow (gain, -0.25) };
        case SVF::HighShelf: return { 1.0, std::sqrt (gain) * k, gain, k, f * std::pow (gain, 0.25) };
        // A cut is damped more: a wider bell.
        case SVF::Peak:
        {
            const double damping = (gain < 1.0 ? SVF::peakCutDampingScale : 1.0) * k;
            return { 1.0, damping * gain, 1.0, damping, f };
        }
        case SVF::OnePoleLowPass:
        case SVF::OnePoleHighPass:
        case SVF::Notch:
        case SVF::Off:
        default:             return { 1.0, 0.0, 1.0, 0.0, f };
    }
}

bool ringsAsTwoPoles (const EQBand& band)
{
    return band.type == SVF::LowPass || band.type == SVF::BandPass || band.type == SVF::HighPass || band.type == SVF::LowShelf
           || band.type == SVF::HighShelf || band.type == SVF::Peak;
}

// |H|^2 of a band's prototype at x = s^2 on the axis: N(x) / D(x) with N = (b0 - b2 x)^2 + b1^2 x
// and D = (1 - x)^2 + k^2 x.
double squaredResponse (const Prototype& p, double x)
{
    const double n = (p.b0 - p.b2 * x) * (p.b0 - p.b2 * x) + p.b1 * p.b1 * x;
    return n / ((1.0 - x) * (1.0 - x) + p.k * p.k * x);
}

struct Peak
{
    double squaredGain, x; // x < 0: at 0 or towards infinity
};

// The peak of a band's response, as set: N / D is largest at x = 0, towards x = infinity or
// where N' D - N D' (a quadratic: the cubic terms cancel) is 0. A cut shelf at a q up to
// 1/sqrt(2) thus lifts nothing.
Peak peakOf (const Prototype& p)
{
    const double n2 = p.b2 * p.b2, n1 = p.b1 * p.b1 - 2.0 * p.b0 * p.b2, n0 = p.b0 * p.b0;
    const double d1 = p.k * p.k - 2.0;
    Peak peak { std::max (n0, n2), -1.0 };
    const auto consider = [&] (double x)
    {
        if (x >= 0.0 && std::isfinite (x) && squaredResponse (p, x) > peak.squaredGain)
            peak = { squaredResponse (p, x), x };
    };
    const double a = n2 * d1 - n1, b = 2.0 * (n2 - n0), c = n1 - n0 * d1;
    if (std::abs (a) < 1e-12)
        consider (-c / b);
    else if (const double discriminant = b * b - 4.0 * a * c; discriminant >= 0.0)
    {
        consider ((-b + std::sqrt (discriminant)) / (2.0 * a));
        consider ((-b - std::sqrt (discriminant)) / (2.0 * a));
    }
    return peak;
}

double bandGain (const EQBand& band)
{
    return ringsAsTwoPoles (band) ? std::sqrt (peakOf (prototypeOf (band)).squaredGain) : 1.0;
}

// The magnitude of the whole EQ at a frequency, given as t = tan(pi f / fs): the bilinear
// transform puts it at s = t / g on a band whose prototype is tuned to the prewarped corner g.
double curveAt (const std::array<EQBand, 4>& bands, double sampleRate, double t)
{
    double squared = 1.0;
    for (const auto& band : bands)
    {
        const bool onePole = band.type == SVF::OnePoleLowPass || band.type == SVF::OnePoleHighPass;
        if (! onePole && ! ringsAsTwoPoles (band))
            continue;
        const auto p = prototypeOf (band);
        const double s = t / prewarped (p.corner, sampleRate), x = s * s;
        if (onePole)
            squared *= (band.type == SVF::OnePoleLowPass ? 1.0 : x) / (1.0 + x);
        else
            squared *= squaredResponse (p, x);
    }
    return std::sqrt (squared);
}
} // namespace

double StereoEq::largestGain (const std::array<EQBand, 4>& bands, double sampleRate)
{
    // The bands' own peaks, both ends and a grid 2.8 % apart across the band (at 48 kHz from
    // below 0.001 Hz to 0.04 Hz short of Nyquist), the best of them refined: the narrowest
    // bell (q 8) spans about 12 % between its -3 dB points. Where several bands shape it, the
    // peak of the product lies between the bands' own.
    const auto at = [&] (double logT) { return curveAt (bands, sampleRate, std::exp (logT)); };
    constexpr double lowest = -17.0, highest = 13.0;
    constexpr int steps = 1100;
    double largest = std::max (at (lowest - 10.0), at (highest + 10.0)), best = lowest;
    const auto consider = [&] (double logT)
    {
        if (const double gain = at (logT); gain > largest)
        {
            largest = gain;
            best = logT;
        }
    };
    for (const auto& band : bands)
        if (ringsAsTwoPoles (band))
            if (const auto p = prototypeOf (band); peakOf (p).x > 0.0)
                consider (std::log (prewarped (p.corner, sampleRate) * std::sqrt (peakOf (p).x)));
    for (int i = 0; i <= steps; ++i)
        consider (lowest + (highest - lowest) * i / steps);
    // Golden-section search between the grid's neighbours of the best point.
    const double step = (highest - lowest) / steps, ratio = 0.5 * (std::sqrt (5.0) - 1.0);
    double a = best - step, b = best + step;
    for (int i = 0; i < 40; ++i)
    {
        const double c = b - ratio * (b - a), d = a + ratio * (b - a);
        if (at (c) > at (d))
            b = d;
        else
            a = c;
        consider (0.5 * (a + b));
    }
    return largest;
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

double StereoEq::tailSamples (const std::array<EQBand, 4>& bands, double sampleRate, double level)
{
    double samples = 0.0;
    for (const auto& band : bands)
    {
        if (band.type == SVF::OnePoleLowPass || band.type == SVF::OnePoleHighPass)
        {
            const double w = prewarped (band.frequency, sampleRate);
            samples += taillength::stepsToFloor (1.0 - w / (1.0 + w), level);
        }
        else if (ringsAsTwoPoles (band))
        {
            // The bilinear transform of s^2 + k s + 1 at the prewarped corner g.
            const auto p = prototypeOf (band);
            const double g = prewarped (p.corner, sampleRate);
            const double d = 1.0 + g * p.k + g * g;
            samples += taillength::twoPoleStepsToFloor (2.0 * (1.0 - g * g) / d, (1.0 - g * p.k + g * g) / d, bandGain (band) * level);
        }
    }
    return samples;
}

double StereoEq::longestLag (const std::array<EQBand, 4>& bands, double sampleRate)
{
    double samples = 0.0;
    for (const auto& band : bands)
    {
        if (band.type == SVF::OnePoleLowPass || band.type == SVF::OnePoleHighPass)
        {
            // 1 / (1 + s) delays by at most 1 / corner, stretched as a two-pole section's.
            const double w = prewarped (band.frequency, sampleRate);
            samples += (1.0 + w * w) / (2.0 * w);
        }
        else if (ringsAsTwoPoles (band))
        {
            const auto p = prototypeOf (band);
            samples += taillength::twoPoleLongestDelay (p.k, prewarped (p.corner, sampleRate));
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
