#pragma once

#include "velmor/engine/PointMode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One point of a pattern: x in the cycle (0..1), y with 0 at the top (full level) and 1
// at the bottom (silence). The tension and type shape the segment that starts here.
struct PatternPoint
{
    uint64_t id = 0; // 0 never names a stored point
    double x = 0.0;
    double y = 0.0;
    double tension = 0.0;
    int32_t type = (int32_t) PointMode::Curve; // a PointMode
    bool clearTails = false;
};

// The clear-tails flag is left out: an edit that only moves it is not an edit of the shape.
inline bool pointsEqual (const std::vector<PatternPoint>& a, const std::vector<PatternPoint>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].x != b[i].x || a[i].y != b[i].y
            || a[i].tension != b[i].tension || a[i].type != b[i].type)
            return false;

    return true;
}

// The ordering of every point sort; used with a stable sort so that two points at one x
// (a vertical jump) keep their direction.
inline bool comparePointX (const PatternPoint& a, const PatternPoint& b)
{
    return a.x < b.x;
}
