#include "vapella/SweptReadBound.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using Credit = vapella::SweepCredit;

TEST (SweptReadBound, ASpanCountsItsCellsWeightedByTheirOverlap)
{
    // A ring of 1..8 whose write position is 4: the span from 2.5 to 0.25 samples back covers
    // half of the sample 3 back (2), all of the one 2 back (3) and three quarters of the one 1
    // back (4): 0.5 x 4 + 9 + 0.75 x 16 = 23. From write position 1 the same span wraps round
    // the ring's end: 0.5 x 49 + 64 + 0.75 x 1 = 89.25. A head that does not move forward
    // passes nothing.
    const std::vector<double> ring { 1, 2, 3, 4, 5, 6, 7, 8 };
    EXPECT_EQ (vapella::spanEnergy (ring.data(), 8, 4, -2.5, -0.25), 23.0);
    EXPECT_EQ (vapella::spanEnergy (ring.data(), 8, 1, -2.5, -0.25), 89.25);
    EXPECT_EQ (vapella::spanEnergy (ring.data(), 8, 4, -1.0, -1.0), 0.0);
}

TEST (SweptReadBound, AnEdgeIsTheEnergyBetweenAStillHeadAndTheMovedOne)
{
    // Positions relative to the cell of a refresh's last read (cell 0, holding 3: energy 9);
    // the cell before holds 2 (4), the one after 4 (16). A head a quarter ahead of a still one
    // within cell 0 passes a quarter of it, 2.25; across into cell 1, a quarter of each, 6.25;
    // a quarter behind, -2.25 (it hands back what a still head would have passed); a quarter
    // behind across into cell -1, -3.25.
    struct Case
    {
        double still, moved, edge;
    };

    const Case cases[] = {
        { 0.5, 0.75, 2.25 }, { 0.75, 1.25, 6.25 }, { 1.0, 0.75, -2.25 }, { 0.25, -0.25, -3.25 }, { 0.5, 0.5, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (vapella::edgeEnergy (c.still, c.moved, 2.0, 3.0, 4.0), c.edge) << c.still << " to " << c.moved;
}

TEST (SweptReadBound, ACreditARoundingBelowNothingCutsTheReadsWithoutANaN)
{
    // A group that spends all the credit may leave it a rounding below 0. Reads of energy 2
    // that pass nothing then have nothing left and are cut to silence; passing 0.5 they spend
    // it, scaled by sqrt (0.5 / 2) = 0.5; reads of silence stay as they are. The credit is
    // left at 0.
    struct Case
    {
        double reads, span, scale;
    };

    for (const auto& c : { Case { 2.0, 0.0, 0.0 }, Case { 2.0, 0.5, 0.5 }, Case { 0.0, 0.0, 1.0 } })
    {
        Credit credit;
        credit.credit = -4.0e-15;
        EXPECT_NEAR (vapella::settle (credit, c.reads, c.span), c.scale, 1.0e-12) << c.reads << " passing " << c.span;
        EXPECT_EQ (credit.credit, 0.0) << c.reads << " passing " << c.span;
    }
}

// One refresh whose reads hand back reads while passing span, the energy of two cells it
// passes being cells: its scale.
double refresh (Credit& credit, double cells, double cycles, double reads, double span)
{
    credit.startRefresh (cells, cycles);

    const auto counted = credit.counted (span - reads, reads);
    if (! credit.takeSurplus (counted))
        return 1.0;

    return vapella::spendAll (credit, reads, counted);
}

// The scales of count refreshes of reads that hand back twice the span they pass (a sample
// read twice) at level cells.
std::vector<double> repeatingReads (Credit& credit, int count, double cycles, double cells = 0.25)
{
    std::vector<double> scales;
    for (int k = 0; k < count; ++k)
        scales.push_back (refresh (credit, cells, cycles, 2.0 * cells * 4.0, cells * 4.0));

    return scales;
}

// The number of leading scales of 1.
int uncut (const std::vector<double>& scales)
{
    int n = 0;
    while (n < (int) scales.size() && scales[(size_t) n] == 1.0)
        ++n;
    return n;
}

TEST (SweptReadBound, AStartFromSilenceCountsWhatTheFirstCyclePassesTwice)
{
    // Reads that take twice what they pass are not cut while the first LFO cycle after the
    // first refresh with any energy counts what each passes twice; after it each may spend
    // only its span and the reads are scaled by sqrt (1 / 2). Silent refreshes before do not
    // start the cycle. Without an LFO the start lasts longestStart refreshes.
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
        { "a still LFO", 0, 0.0, (int) Credit::longestStart },
    };

    for (const auto& c : cases)
    {
        Credit credit;
        for (int k = 0; k < c.silent; ++k)
            EXPECT_EQ (refresh (credit, 0.0, c.cycles, 0.0, 0.0), 1.0);

        const auto scales = repeatingReads (credit, c.granted + 1, c.cycles);
        EXPECT_EQ (uncut (scales), c.granted) << c.what;
        EXPECT_DOUBLE_EQ (scales.back(), std::sqrt (0.5)) << c.what;
    }
}

TEST (SweptReadBound, ASoundAfterTheDelayHasFallenSilentStartsAfresh)
{
    // A delay whose slow level has fallen 30 dB below its peak since the last start grants
    // the start again at the next onset, 20 dB above where it fell to: a burst played again
    // after the tail has died away is heard as the first was. A tail that has not fallen so
    // far grants nothing, nor does a level that rises less.
    struct Case
    {
        const char* what;
        double quiet;   // the level the tail falls to, against the burst's
        double again;   // the level played again
        bool startsAfresh;
    };

    const Case cases[] = {
        { "a tail 40 dB down, the burst again", 1.0e-4, 1.0, true },
        { "a tail only 20 dB down", 1.0e-2, 1.0, false },
        { "a tail 40 dB down, a sound 10 dB above it", 1.0e-4, 1.0e-3, false },
    };

    for (const auto& c : cases)
    {
        constexpr double cycles = 1.0 / 64.0;
        Credit credit;
        repeatingReads (credit, 1000, cycles);

        // The tail passes what it hands back, long enough for any fall to register.
        for (int k = 0; k < 60000; ++k)
            refresh (credit, 0.25 * c.quiet, cycles, c.quiet, c.quiet);

        EXPECT_EQ (uncut (repeatingReads (credit, 200, cycles, 0.25 * c.again)) >= 64, c.startsAfresh) << c.what;
    }
}

TEST (SweptReadBound, TheCreditFollowsTheLevelDown)
{
    // Refreshes that pass more than they read build up credit, but never more than
    // carriedSpans refreshes' worth of the level (the two cells weighed stand for a quarter of
    // a span) besides the refresh in hand; when the level falls, the credit falls with it
    // within a few hundred refreshes.
    constexpr auto most = Credit::carriedSpans * 4.0;
    Credit credit;
    repeatingReads (credit, 1, 0.0);

    for (int k = 0; k < 100000; ++k)
        refresh (credit, 1.0, 0.001, 0.0, 4.0);

    EXPECT_LE (credit.credit, most * 1.0 + 4.0);
    EXPECT_GT (credit.credit, 0.5 * most);

    for (int k = 0; k < 2000; ++k)
        refresh (credit, 1.0e-6, 0.001, 0.0, 0.0);

    EXPECT_LE (credit.credit, most * 1.0e-6 + 4.0e-6);
}

} // namespace
