#include "velmor/engine/ClearTailsCrossings.h"

#include <algorithm>
#include <cmath>

namespace
{
// A move of up to this many samples' steps, forward or back, is play: at a block's start the
// phase comes from the host's position, which may stray from where the steps brought it, by
// rounding or by a tempo that moved within the block. A move further is a jump.
constexpr double strayingSamples = 64.0;
// Play never goes more than half a cycle forward: further is as near going back.
constexpr double longestPlay = 0.5;
} // namespace

bool ClearTailsCrossings::moveTo (const PatternCurve& curve, double x, double step) noexcept
{
    if (! std::isfinite (x))
        return false;

    const auto from = last;
    const auto to = PatternCurve::cyclePosition (x);
    const auto move = next;
    last = to;
    next = NextMove::plays;
    step = std::isfinite (step) ? std::max (step, 0.0) : 0.0;

    // At a step of a cycle or more, every point is passed in each sample.
    const auto passesEveryPoint = step >= 1.0;
    auto landedPass = [&]
    {
        if (passesEveryPoint)
            return ! curve.clearTailsStarts.empty();
        return curve.clearsTailsBetween (PatternCurve::cyclePosition (to - step), to, true);
    };

    if (move == NextMove::passFromLast)
        return curve.clearsTailsBetween (from, to, true);
    if (move == NextMove::passWhereItLands || passesEveryPoint)
        return landedPass();

    const auto stray = std::min (strayingSamples * step, longestPlay);
    const auto playLimit = step > 0.0 ? std::max (stray, step) : longestPlay;
    const auto forward = to >= from ? to - from : to - from + 1.0;
    if (forward <= playLimit)
        return curve.clearsTailsBetween (from, to, false);
    if (1.0 - forward <= stray)
    {
        // Back where it has been: it stays, so that no point it reached is entered twice.
        last = from;
        return false;
    }
    return landedPass();
}

void ClearTailsCrossings::beginPassAt (double x) noexcept
{
    if (! std::isfinite (x))
        return;
    last = PatternCurve::cyclePosition (x);
    next = NextMove::passFromLast;
}

void ClearTailsCrossings::beginPassWhereItLands() noexcept
{
    next = NextMove::passWhereItLands;
}

void ClearTailsCrossings::placeAt (double x) noexcept
{
    if (std::isfinite (x))
        last = PatternCurve::cyclePosition (x);
    next = NextMove::plays;
}
