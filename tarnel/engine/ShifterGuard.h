#pragma once

#include <array>
#include <cmath>

// The filter in front of a frequency shifter inside the delay's feedback loop, where whatever
// the shifter lifts it lifts again on every repeat. The shifter mixes with a carrier just above
// a quarter of the rate and keeps what its half-band low-pass passes:
// - a component within about 0.001 of the rate of Nyquist lands in that pass band twice (the
//   difference and the sum folded back), so the other sideband is no longer cancelled and the
//   tone comes out twice at its own level, doubling its energy on every pass. A 4th-order
//   elliptic low-pass keeps it out: within 0.01 dB up to 0.45 of the rate, 60 dB down from 0.49.
// - a component near 0.001 of the rate lands on the low-pass's edge, where its last ripple
//   peaks at +0.5 dB; a downward shift mirrors it at 0 Hz back there every other pass. A narrow
//   dip there (0.00102 of the rate, q 12, -0.605 dB) holds the shifted tone at or below its
//   level; from 0.0012 of the rate up it changes the shifter's response by at most 0.04 dB.
// Together the shifted signal never comes out louder than it went in (+0.0002 dB at most).
// Three biquads in transposed direct form II, in double precision; the coefficients hold at
// any rate. A non-finite sample clears it rather than staying in its states.
class ShifterGuard
{
public:
    // The largest magnitude among its poles (the dip's), rounded up, and the most it holds back
    // any frequency (35.3 samples), rounded up.
    static constexpr double slowestPoleRadius = 0.99973;
    static constexpr double longestLag = 36.0;
    // The most the shifter behind it gives a tone out by: +0.0002 dB, rounded up.
    static constexpr double shiftedGain = 1.000024;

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

    std::array<Section, 3> sections { designedSections() };

    static std::array<Section, 3> designedSections() noexcept;
};
