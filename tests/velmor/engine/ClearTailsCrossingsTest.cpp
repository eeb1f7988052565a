/*
 * Drives a clear-tails crossing tracker over curves built from Hold points and checks on which
 * samples it reports entering a flagged segment. curveOf turns points into a pattern curve. Each
 * case places the tracker at a start phase, then feeds moves that either only reposition it
 * (placeAt, beginPassAt) or advance it with moveTo and compare the returned flag. In these cases
 * beginPassWhereItLands is always followed by a moveTo for the same sample. The last test checks
 * the sorted list of flagged segment starts that the curve exposes.
 */
#include "velmor/engine/ClearTailsCrossings.h"

#include "velmor/engine/Pattern.h"
#include "velmor/engine/PointMode.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Point
{
    double x;
    bool flagged;
};

// What happens to the phase in one sample: it plays on to x (by about `step` cycles a sample),
// lands at x as a new pass, or is put there; or the next move is announced as a new pass at x.
struct Move
{
    enum Kind { plays, landsAsNewPass, isPut, passWillBeginAt } kind;
    double x;
    double step = 0.001;
    bool entered = false; // whether a flagged segment is entered (plays and landsAsNewPass)
};

struct Case
{
    const char* description;
    std::vector<Point> points;
    double startX; // where the phase is put before the moves
    std::vector<Move> moves;
};

// Every point is a Hold point at y 0, with the flag as insertPoint's last argument; segments are
// built before the curve is taken so that it reflects all inserted points.
std::shared_ptr<const PatternCurve> curveOf (const std::vector<Point>& points)
{
    Pattern pattern (0);
    for (const auto& p : points)
        pattern.insertPoint (p.x, 0.0, 0.0, (int) PointMode::Hold, true, p.flagged);
    pattern.buildSegments();
    return pattern.getCurve();
}

constexpr auto P = Move::plays, L = Move::landsAsNewPass, Put = Move::isPut, B = Move::passWillBeginAt;

// Steps of 0.001 cycles a sample unless a move says otherwise: moves of up to 64 steps (0.064)
// are play, longer ones jumps.
TEST (ClearTailsCrossings, EachWayIntoAFlaggedSegmentEntersItOnce)
{
    // Flags at 0.25 and 0.75 flag the segments starting there, allowing two entries per cycle;
    // flaggedStart tests the wrap from the cycle's end into x 0.
    const std::vector<Point> quarters { { 0.0, false }, { 0.25, true }, { 0.5, false }, { 0.75, true } };
    const std::vector<Point> flaggedStart { { 0.0, true }, { 0.5, false } };
    const Case cases[] = {
        { "playing onto a point enters it in the sample that lands on it, once", quarters, 0.248,
          { { P, 0.249 }, { P, 0.25, 0.001, true }, { P, 0.251 }, { P, 0.252 } } },
        { "playing past a point between two samples (a fast rate) enters it", quarters, 0.2,
          { { P, 0.3, 0.1, true }, { P, 0.4, 0.1 }, { P, 0.7, 0.3 }, { P, 0.8, 0.1, true } } },
        { "the cycle's end wraps into a point at x 0", flaggedStart, 0.998,
          { { P, 0.999 }, { P, 0.0005, 0.001, true }, { P, 0.0015 } } },
        { "a sample landing on x 0 enters it", flaggedStart, 0.999, { { P, 0.0, 0.001, true }, { P, 0.001 } } },
        { "the pattern's only point, at x 0, every cycle", { { 0.0, true } }, 0.0,
          { { P, 0.4, 0.4 }, { P, 0.8, 0.4 }, { P, 0.2, 0.4, true }, { P, 0.6, 0.4 }, { P, 0.0, 0.4, true } } },
        { "a point at x 1 starts the cycle", { { 0.5, false }, { 1.0, true } }, 0.998,
          { { P, 0.999 }, { P, 0.0005, 0.001, true }, { P, 0.4, 0.4 } } },
        { "a move back by a few steps stays where it was", quarters, 0.249,
          { { P, 0.25, 0.001, true }, { P, 0.25 - 1e-12 }, { P, 0.25 }, { P, 0.251 }, { P, 0.24 }, { P, 0.252 } } },
        { "a jump back is a new pass: the points it passes over are not entered", quarters, 0.9,
          { { P, 0.1 }, { P, 0.101 }, { P, 0.6 }, { P, 0.601 } } },
        { "a jump back landing on a point enters it", quarters, 0.6, { { P, 0.25, 0.001, true }, { P, 0.251 } } },
        { "a jump forward enters the point it lands on, not those it passes over", quarters, 0.1,
          { { P, 0.5 }, { P, 0.75, 0.001, true }, { P, 0.751 } } },
        { "a new pass at a point enters it", quarters, 0.6, { { B, 0.25 }, { P, 0.251, 0.001, true }, { P, 0.252 } } },
        { "a new pass at a point read at the point itself enters it", quarters, 0.9,
          { { B, 0.75 }, { P, 0.75, 0.001, true }, { P, 0.751 } } },
        { "a new pass within a segment enters nothing", quarters, 0.1,
          { { B, 0.3 }, { P, 0.301 }, { B, 0.3 }, { P, 0.3 } } },
        { "a new pass where it lands enters a point within its step before", quarters, 0.9,
          { { L, 0.25 + 1e-12, 0.001, true }, { L, 0.2505, 0.001, true }, { L, 0.2510001 }, { L, 0.75 - 1e-12 } } },
        { "a phase put somewhere enters nothing, there or on the way", quarters, 0.2,
          { { Put, 0.25 }, { P, 0.25 }, { P, 0.251 }, { Put, 1.0 }, { P, 1.0 }, { P, 0.001 }, { Put, 0.249 },
            { P, 0.25, 0.001, true } } },
        { "at a step of a whole cycle every sample enters", quarters, 0.1,
          { { P, 0.1, 1.0, true }, { P, 0.3, 2.2, true } } },
        { "without a step, a move forward of up to half a cycle plays and any move back jumps", quarters, 0.1,
          { { P, 0.3, 0.0, true }, { P, 0.75, 0.0, true }, { P, 0.5, 0.0 }, { P, 0.25, 0.0, true } } },
        { "no flagged point, nothing entered", { { 0.0, false }, { 0.5, false } }, 0.9,
          { { P, 0.0, 0.1 }, { L, 0.5 }, { P, 0.5, 1.0 } } },
    };

    // Each case gets a fresh curve and tracker; placeAt sets the starting phase without counting
    // as an entry, so the first move is judged from there.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto curve = curveOf (c.points);
        ClearTailsCrossings crossings;
        crossings.placeAt (c.startX);
        for (size_t i = 0; i < c.moves.size(); ++i)
        {
            const auto& m = c.moves[i];
            switch (m.kind)
            {
                // A put or an announced pass returns nothing to check; its effect shows only in
                // the result of the next moveTo.
                case Move::isPut:
                    crossings.placeAt (m.x);
                    break;
                case Move::passWillBeginAt:
                    crossings.beginPassAt (m.x);
                    break;
                // The pass is announced before the move, so moveTo treats this sample's landing
                // point as the start of a new pass rather than as play from the previous phase.
                case Move::landsAsNewPass:
                    crossings.beginPassWhereItLands();
                    EXPECT_EQ (crossings.moveTo (*curve, m.x, m.step), m.entered) << "move " << i;
                    break;
                case Move::plays:
                    EXPECT_EQ (crossings.moveTo (*curve, m.x, m.step), m.entered) << "move " << i;
                    break;
            }
        }
    }
}

TEST (ClearTailsCrossings, FlaggedStartsAreCyclePositionsInOrder)
{
    // A flagged jump at 0.5 keeps its flag and hands it to the segment after it; a flag at x 1
    // is the cycle's start.
    const auto curve = curveOf ({ { 0.75, true }, { 0.5, true }, { 0.5, false }, { 1.0, true }, { 0.2, false } });
    // The points are inserted out of order, yet the starts come back sorted, with two entries at
    // 0.5.
    EXPECT_EQ (curve->clearTailsStarts, (std::vector<double> { 0.0, 0.5, 0.5, 0.75 }));
    // An empty pattern yields no flagged starts.
    EXPECT_TRUE (curveOf ({})->clearTailsStarts.empty());
}

} // namespace
