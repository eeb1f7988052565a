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
