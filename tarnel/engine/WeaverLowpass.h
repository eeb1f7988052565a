#pragma once

#include <array>
#include <cstddef>

// The half-band low-pass of the Weaver frequency shifter: a 16th-order elliptic-type IIR,
// flat to within about 0.1 dB up to a quarter of the sample rate and about 50 dB down from
// 0.255 of it. Its poles sit close to the unit circle, so it runs in double precision in
// transposed direct form II; in single precision the stop band would not hold.
class WeaverLowpass
{
public:
    static constexpr int order = 16;
    // The largest magnitude among the roots of its denominator, and the peak of its response
    // (0.5 dB, at the edge of its pass band), both rounded up.
    static constexpr double slowestPoleRadius = 0.99974;
    static constexpr double largestGain = 1.06;
    // The most it holds back a frequency up to 0.249 of the rate (287 samples there), rounded
    // up. Nearer its edge it holds back more, up to about 4700 samples in the last 0.0005 of
    // the rate: a band too narrow for a repeat to stay in once shifted, left to its ring-down.
    static constexpr double bandDelay = 290.0;

    double processSample (double x) noexcept
    {
        const double y = b[0] * x + state[0];
        for (int k = 1; k < order; ++k)
            state[(size_t) k - 1] = b[(size_t) k] * x - a[(size_t) k] * y + state[(size_t) k];
        state[order - 1] = b[order] * x - a[order] * y;
        return y;
    }

    void reset() noexcept { state.fill (0.0); }

private:
    static const std::array<double, order + 1> b;
    static const std::array<double, order + 1> a;

    std::array<double, order> state {};
};
