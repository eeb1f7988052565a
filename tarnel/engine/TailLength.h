#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// How long a stage may go on sounding after its input stops: until what it still holds of a
// full-scale input has fallen by 80 dB. Inside the delay's loops a stage also holds each repeat
// back (its lag, paid on every pass) and may lift it (its gain); its ring-down is paid once.
// Each stage works its own figures out from its settings alone, so the plug-in can answer a
// host's tail query from any thread at any time.
namespace taillength
{
constexpr float floorGain = 0.0001f; // 80 dB down
// No host needs to hear more than this after the input stops.
constexpr double capSeconds = 60.0;

// Steps until a decay of `gain` per step, from `level` times full scale, has fallen to the
// floor: 0 without a decay, infinite for one that does not fall.
inline double stepsToFloor (double gain, double level = 1.0) noexcept
{
    gain = std::abs (gain);
    if (! (gain > 0.0))
        return 0.0;
    if (gain >= 1.0)
        return std::numeric_limits<double>::infinity();
    return std::max (0.0, std::log ((double) floorGain / level) / std::log (gain));
}

// The same for a two-pole recursion whose poles are the roots of z^2 - trace z + determinant:
// the larger root sets the pace.
inline double twoPoleStepsToFloor (double trace, double determinant, double level = 1.0) noexcept
{
    const double discriminant = trace * trace - 4.0 * determinant;
    const double radius = discriminant < 0.0 ? std::sqrt (determinant) : 0.5 * (std::abs (trace) + std::sqrt (discriminant));
    return stepsToFloor (radius, level);
}
// Samples until what a chain of allpasses of one gain g still gives out of a full-scale
// input, counted from `level` times full scale, is surely below the floor. An allpass of gain g
// around a line of D samples answers a unit impulse with g, then (1 - g^2) g^(k - 1) after k D
// samples (in magnitude; a one-pole allpass is one of D = 1). What the chain gives out from
// sample n on is at most the sum of the magnitudes of its answer from n on, and for every
// z > 1 with g z^D < 1 on each line at most P(z) / z^n, P the product of the lines'
// g + (1 - g^2) z^D / (1 - g z^D) (a Chernoff bound): n is the best of these over a grid of z,
// refined. Unlike a sum of each line's own ring-down, it knows that the answer fades as it
// spreads.
inline double allpassChainStepsToFloor (double gain, const double* lines, int count, double level = 1.0) noexcept
{
    gain = std::abs (gain);
    if (! (gain > 0.0) || count <= 0)
        return 0.0;
    if (gain >= 1.0)
        return std::numeric_limits<double>::infinity();
    double longest = 0.0;
    for (int i = 0; i < count; ++i)
        longest = std::max (longest, lines[i]);
    // Steps for z = e^x, 0 < x < ln(1 / g) / longest.
    const double highest = -std::log (gain) / longest;
    const auto steps = [&] (double x)
    {
        double logProduct = std::log (level / (double) floorGain);
        for (int i = 0; i < count; ++i)
        {
            const double zd = std::exp (x * lines[i]);
            logProduct += std::log (gain + (1.0 - gain * gain) * zd / (1.0 - gain * zd));
        }
        return std::max (0.0, logProduct / x);
    };
    constexpr int points = 64;
    double best = std::numeric_limits<double>::infinity(), bestX = highest / points;
    for (int i = 1; i < points; ++i)
        if (const double x = highest * i / points, n = steps (x); n < best)
        {
            best = n;
            bestX = x;
        }
    // Golden-section search between the grid's neighbours of the best point.
    const double ratio = 0.5 * (std::sqrt (5.0) - 1.0);
    double a = bestX - highest / points, b = std::min (bestX + highest / points, highest * (1.0 - 1e-9));
    a = std::max (a, highest * 1e-9);
    for (int i = 0; i < 30; ++i)
    {
        const double c = b - ratio * (b - a), d = a + ratio * (b - a);
        if (steps (c) < steps (d))
            b = d;
        else
            a = c;
    }
    return std::min (best, steps (0.5 * (a + b)));
}

// The most a two-pole section of damping k, s^2 + k s + 1 with s in units of its prewarped
// corner g = tan(pi f / fs), holds any frequency back, in samples, once the bilinear transform
// has mapped it: its group delay k (1 + x) / ((1 - x)^2 + k^2 x), x = s^2 on the axis, peaks
// at x = sqrt(4 - k^2) - 1 (at x = 0 for k^2 >= 3); the transform stretches it by
// (1 + g^2 x) / (2 g), and as the delay at 1/x is x times that at x, by at most (1 + g^2) / (2 g)
// times the peak. Zeros in the left half-plane (every EQ mode's) only take delay away.
inline double twoPoleLongestDelay (double k, double g) noexcept
{
    const double x = k * k < 3.0 ? std::sqrt (4.0 - k * k) - 1.0 : 0.0;
    const double peak = k * (1.0 + x) / ((1.0 - x) * (1.0 - x) + k * k * x);
    return peak * (1.0 + g * g) / (2.0 * g);
}
} // namespace taillength
