#pragma once

#include <array>
#include <cmath>

// The low-pass in front of a frequency shifter inside the delay's feedback loop. The shifter
// mixes with a carrier just above a quarter of the rate and keeps what its half-band low-pass
// passes; a component within about 0.001 of the rate of Nyquist lands in that pass band twice
// (the difference and the sum folded back), so the other sideband is no longer cancelled and
// the tone comes out twice at its own level. Once per pass, in a loop, that doubles its energy
// every repeat. This filter keeps such components out of the shifter: a 4th-order elliptic
// low-pass, flat within 0.01 dB up to 0.45 of the rate (never above 0 dB), 60 dB down from
// 0.49 of it. Two biquads in transposed direct form II, double precision; the coefficients
// hold at any rate. A non-finite sample clears it rather than staying in its states.
class NyquistGuard
{
public:
    // The largest magnitude among its poles, and the most it holds back any frequency
    // (21.8 samples, near 0.47 of the rate; 8.5 up to 0.45), both rounded up.
    static constexpr double slowestPoleRadius = 0.9404;
    static constexpr double longestLag = 22.0;

    double processSample (double x) noexcept
    {
        for (auto& s : sections)
            x = s.processSample (x);
        if (! std::isfinite (x))
        {
            reset();
            return 0.0;
        }
        return x;
    }

    void reset() noexcept
    {
        for (auto& s : sections)
            s.state1 = s.state2 = 0.0;
    }

private:
    struct Section
    {
        double b0, b1, b2, a1, a2;
        double state1 = 0.0, state2 = 0.0;

        double processSample (double x) noexcept
        {
            const double y = b0 * x + state1;
            state1 = b1 * x - a1 * y + state2;
            state2 = b2 * x - a2 * y;
            return y;
        }
    };

    std::array<Section, 2> sections { designedSections() };

    static std::array<Section, 2> designedSections() noexcept;
};
