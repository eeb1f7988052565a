#pragma once

#include "velmor/engine/PatternPoint.h"
#include "velmor/engine/PatternSegment.h"

#include <cstdint>
#include <vector>

// The global tensions that bend Curve, SCurve and HalfSine segments ("tension", or
// "tensionatk" and "tensionrel" in dual mode).
struct GlobalTension
{
    double tension = 0.0;
    double attack = 0.0;
    double release = 0.0;
    bool dual = false;
};

// How a level change moves the y of a shape so that its mean y goes from `from` to `to`:
// squeezed towards the bottom (y = 1) when the mean rises, scaled towards the top (y = 0)
// when it falls. The map is affine in y, and every segment shape is a y1 + (y2 - y1) g(t)
// blend, so mapping a curve's values equals evaluating the curve of the mapped points.
struct LevelMap
{
    static constexpr double fullMeanY = 1.0 - 1e-10; // a shape all at the bottom still scales

    LevelMap() = default;
    LevelMap (double fromMeanY, double toMeanY) : from (fromMeanY == 1.0 ? fullMeanY : fromMeanY), to (toMeanY) {}

    double apply (double y) const noexcept
    {
        return to >= from ? y + (1.0 - y) * (to - from) / (1.0 - from) : y * (1.0 - (from - to) / from);
    }

    double from = 0.5, to = 0.5;
};

// One pattern's curve as a rebuild leaves it: immutable, so a reader on another thread
// holds a whole curve or none. It carries the segments of the points and, while a run of
// level changes is under way, those of the shape the run scales from, so that a new level
// can be played (through a LevelMap) before the points are rescaled.
struct PatternCurve
{
    std::vector<PatternSegment> segments;      // of the points
    std::vector<PatternSegment> levelSegments; // of the level backup; empty when that is the points
    double averageLevel = 0.5;                 // mean of 1 - y over the points (Pattern::getAverageLevel)
    double levelMeanY = 0.5;                   // mean y of the shape a level change scales
    uint64_t pointsCopy = 0;                   // the pattern's copy of its points it was built from; later is newer
    // Where in the cycle (0 <= x < 1, ascending) the segments flagged to clear the tails start;
    // a start at x 1 is the cycle's start, x 0.
    std::vector<double> clearTailsStarts;

    const std::vector<PatternSegment>& levelShape() const noexcept
    {
        return levelSegments.empty() ? segments : levelSegments;
    }

    // y at x on the given segments; -1 when no segment holds x (or x is not a number). The
    // segment found is handed back through `found` when it is not null.
    static double valueAt (const std::vector<PatternSegment>& segments, double x, const GlobalTension& global,
                           const PatternSegment** found = nullptr) noexcept;

    // The value of one segment at x; -1 for an unknown type.
    static double evaluateSegment (const PatternSegment& segment, double x, const GlobalTension& global) noexcept;

    // The segments that cover the cycle for points sorted by x: a flat line at flatY
    // without points, the cycle wrapped around with them.
    static std::vector<PatternSegment> buildSegments (const std::vector<PatternPoint>& points, double flatY);

    // The clearTailsStarts of these segments.
    static std::vector<double> findClearTailsStarts (const std::vector<PatternSegment>& segments);

    // Whether a flagged segment starts on the way forward from `from` to `to` (cycle positions,
    // 0 <= x < 1; past the cycle's end when to < from): after `from`, or at it when fromIncluded,
    // up to `to` included.
    bool clearsTailsBetween (double from, double to, bool fromIncluded) const noexcept;

    // x in cycles as a position in the cycle, 0 <= position < 1.
    static double cyclePosition (double x) noexcept;
};
