#include "tarnel/engine/TailLength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// The first sample from which the magnitudes of a chain's answer to a unit impulse sum to less
// than 1e-4, found by running the chain: each allpass of gain g around a line of D samples
// gives out y = line - g x and keeps x + g y.
int exactStepsToFloor (double gain, const std::vector<int>& lines, int length)
{
    std::vector<double> signal ((size_t) length, 0.0);
    signal[0] = 1.0;
    for (const int d : lines)
    {
        std::vector<double> line ((size_t) d, 0.0), out ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const double read = line[(size_t) (i % d)];
            const double y = read - gain * signal[(size_t) i];
            line[(size_t) (i % d)] = signal[(size_t) i] + gain * y;
            out[(size_t) i] = y;
        }
        signal = out;
    }
    double rest = 0.0;
    for (int i = length - 1; i >= 0; --i)
    {
        rest += std::abs (signal[(size_t) i]);
        if (rest >= 1e-4)
            return i + 1;
    }
    return 0;
}

} // namespace

// A chain of allpasses sounds on until what it still gives out is below the floor. The bound
// is never shorter than the chain as run, at most 40 % longer, and for a long chain, as its
// answer fades while it spreads, well short of each allpass's own ring-down one after the
// other, (n(g) + 1) D for each line, n(g) = ln 1e-4 / ln g. One allpass of gain 0.5 and a line
// of 1: its answer sums to 1.5 0.5^(n - 1) from n on, below 1e-4 from n = 15; the bound is
// 19.6. Eight lines like the legacy diffuser's (a tenth as long): 4073 as run, 5555 bound,
// 9575 ring-downs. A pole of 0.99738 (a phaser stage at 20 Hz) twelve times over: 14705 as
// run, 18051 bound, 42142 ring-downs.
TEST (TailLength, AnAllpassChainsBoundCoversItsAnswer)
{
    const struct
    {
        double gain;
        std::vector<int> lines;
    } cases[] = {
        { 0.5, { 1 } },
        { 0.75, { 1 } },
        { 0.75, { 10, 7 } },
        { 0.75, { 63, 55, 44, 41, 32, 28, 16, 11 } },
        { 0.99738, std::vector<int> (12, 1) },
    };
    for (const auto& c : cases)
    {
        std::vector<double> lines (c.lines.begin(), c.lines.end());
        const double bound = taillength::allpassChainStepsToFloor (c.gain, lines.data(), (int) lines.size());
        const int exact = exactStepsToFloor (c.gain, c.lines, 200000);
        double ringDowns = 0.0;
        for (const double d : lines)
            ringDowns += (taillength::stepsToFloor (c.gain) + 1.0) * d;
        EXPECT_GE (bound, exact) << c.gain << ", " << lines.size() << " lines";
        EXPECT_LE (bound, 1.4 * exact) << c.gain << ", " << lines.size() << " lines, exact " << exact;
        if (lines.size() > 2)
            EXPECT_LT (bound, 0.6 * ringDowns) << c.gain << ", " << lines.size() << " lines";
    }
    // Counted from a tenth of full scale, a single line of 1 needs ln 10 / ln(1 / z) fewer
    // steps at the same z: shorter, still at least the run's 11.55 (0.15 0.5^(n - 1) < 1e-4).
    const double one[] { 1.0 };
    EXPECT_LT (taillength::allpassChainStepsToFloor (0.5, one, 1, 0.1), taillength::allpassChainStepsToFloor (0.5, one, 1));
    EXPECT_GE (taillength::allpassChainStepsToFloor (0.5, one, 1, 0.1), 11.55);
    EXPECT_EQ (taillength::allpassChainStepsToFloor (0.0, one, 1), 0.0);
    EXPECT_TRUE (std::isinf (taillength::allpassChainStepsToFloor (1.0, one, 1)));
}
