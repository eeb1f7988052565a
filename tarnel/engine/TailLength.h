#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// How long a stage may go on sounding after its input stops: until what it still holds of a
// full-scale input has fallen by 80 dB. Each stage works its own figure out from its settings
// alone, so the plug-in can answer a host's tail query from any thread at any time.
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
} // namespace taillength
