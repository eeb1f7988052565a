#pragma once

#include "velmor/engine/PatternCurve.h"

// Follows the phase a pattern is read at and tells when it enters a segment whose start point
// is flagged to clear the reverb tails: each time the phase comes to such a point, by playing
// onto or past it, by wrapping from the cycle's end into it, or by a new pass that begins
// there. Staying inside a segment enters nothing, and so does a phase put somewhere without
// playing (a parked one-shot).
//
// A move forward by up to 64 samples' steps is play and passes the points on its way (at most
// half a cycle, or one step where a step is longer: further forward is as near going back).
// At a block's start the phase comes from the host's position, which may stray a little from
// where the steps brought it: a move back by as little stays where it was, so that no point is
// entered twice. Any other move is a jump (a relocation, a loop going back): a new pass that
// begins where it lands, the points it passed over not entered. Without a step (evaluations at
// any x) a move forward by up to half a cycle is play and any move back a jump.
//
// Threads: one thread at a time, taking no lock and allocating nothing.
class ClearTailsCrossings
{
public:
    // The phase has come to x (in cycles) in the curve's cycle, about `step` cycles on from
    // the last sample (0: not known). Whether that entered a flagged segment.
    bool moveTo (const PatternCurve& curve, double x, double step = 0.0) noexcept;

    // The next move is a new pass that begins at x (a restart at "phase"): a flagged point at x
    // is entered, and so is every one it plays past.
    void beginPassAt (double x) noexcept;

    // The next move is a new pass that begins where it lands (the transport starting): a
    // flagged point within that move's step before it is entered. Positions from the host
    // carry rounding, so a pass meant to start on a point may land a hair after it.
    void beginPassWhereItLands() noexcept;

    // The phase is put at x without playing to it or from it.
    void placeAt (double x) noexcept;

    // Where the phase was last, as a position in the cycle.
    double lastPosition() const noexcept { return last; }

private:
    enum class NextMove { plays, passFromLast, passWhereItLands };

    double last = 0.0;
    NextMove next = NextMove::plays;
};
