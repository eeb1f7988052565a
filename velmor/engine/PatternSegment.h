#pragma once

#include <cstdint>

// One shaped piece of a pattern between two consecutive points, derived by
// Pattern::buildSegments and never edited directly.
struct PatternSegment
{
    double x1 = 0.0, x2 = 0.0;
    double y1 = 0.0, y2 = 0.0;
    double tension = 0.0;
    int32_t type = 0; // a PointMode
    bool clearTails = false;
};
