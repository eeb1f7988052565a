#include "vapella/SweptReadBound.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{

using vapella::SpanCredit;

TEST (SweptReadBound, ASpanCountsItsCellsWeightedByTheirOverlap)
{
    // A ring of 1..8 whose write position is 4: the span from 2.5 to 0.25 samples back covers
    // half of the sample 3 back (2), all of the one 2 back (3) and three quarters of the one 1
    // back (4): 0.5 x 4 + 9 + 0.75 x 16 = 23. From write position 1 the same span wraps round
    // the ring's end: 0.5 x 49 + 64 + 0.75 x 1 = 89.25. A head that does not move forward
    // passes nothing. Side by side, the spans give the same sums.
    const std::vector<double> ring { 1, 2, 3, 4, 5, 6, 7, 8 };
    const int positions[] = { 4, 1, 4 };
    const double from[] = { -2.5, -2.5, -1.0 };
    const double to[] = { -0.25, -0.25, -1.0 };
    const double expected[] = { 23.0, 89.25, 0.0 };
    double together[3];
    vapella::spanEnergies (vapella::SimdLevel::baseline, ring.data(), 8, positions, from, to, 3, together);

    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (vapella::spanEnergy (ring.data(), 8, positions[k], from[k], to[k]), expected[k]) << "span " << k;
        EXPECT_EQ (together[k], expected[k]) << "span " << k;
    }
}

// The scales of refreshes whose reads hand back twice the energy of the span they pass (a
// sample read twice), each passing span 1 after the silent ones, whose LFO moves on by
// cycles a refresh.
std::vector<double> scalesOfRepeatingReads (SpanCredit& credit, int silent, int refreshes, double cycles)
{
    for (int k = 0; k < silent; ++k)
    {
        credit.startRefresh (cycles);
        credit.scaleFor (0.0, 0.0);
    }

    std::vector<double> scales;
    for (int k = 0; k < refreshes; ++k)
    {
        credit.startRefresh (cycles);
        scales.push_back (credit.scaleFor (2.0, 1.0));
    }

    return scales;
}

TEST (SweptReadBound, AStartFromSilenceCountsTheFirstCyclesSpansTwice)
{
    // Reads that take twice what they pass are not cut while the first LFO cycle after the
    // first span with any energy counts it twice; after it, each refresh may spend only its
    // span, and the reads are scaled by sqrt (1 / 2). Silent refreshes before do not start
    // the cycle. Without an LFO the start lasts 8192 refreshes.
    struct Case
    {
        const char* what;
        int silent;
        double cycles;
        int granted;
    };

    const Case cases[] = {
        { "four refreshes a cycle", 0, 0.25, 4 },
        { "after silence", 100, 0.25, 4 },
        { "a cycle of 128 refreshes", 0, 1.0 / 128.0, 128 },
        { "a still LFO", 0, 0.0, 8192 },
    };

    for (const auto& c : cases)
    {
        SpanCredit credit;
        const auto scales = scalesOfRepeatingReads (credit, c.silent, c.granted + 1, c.cycles);

        for (int k = 0; k < c.granted; ++k)
            ASSERT_EQ (scales[(size_t) k], 1.0) << c.what << ", refresh " << k;
        EXPECT_DOUBLE_EQ (scales.back(), std::sqrt (0.5)) << c.what;
    }
}

TEST (SweptReadBound, ACreditForgottenKeepsAStartNotYetSpent)
{
    // A stage that changes form drops what it carried but not its start: the start is
    // granted once after silence, however often the form changes.
    SpanCredit fresh;
    fresh.forget();
    EXPECT_EQ (scalesOfRepeatingReads (fresh, 0, 1, 0.25)[0], 1.0);

    SpanCredit spent;
    scalesOfRepeatingReads (spent, 0, 4, 0.25);
    spent.forget();
    EXPECT_DOUBLE_EQ (scalesOfRepeatingReads (spent, 0, 1, 0.25)[0], std::sqrt (0.5));
}

} // namespace
