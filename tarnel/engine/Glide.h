#pragma once

#include <cmath>

// One-pole glide in double precision that snaps onto its target when within `snap`.
struct Glide
{
    double coefficient = 1.0;
    double value = 0.0;
    double snap = 0.0;

    void step (double target) noexcept
    {
        if (std::abs (target - value) < snap)
            value = target;
        else
            value += (target - value) * coefficient;
    }

    // About 0.15 s to the target at any rate.
    void setTimeConstant (double sampleRate) noexcept { coefficient = 1.0 / (0.15 * sampleRate + 1.0); }
};
