#pragma once

#include <cstdint>

// Shape of the segment that starts at a point. The values are stored in states and
// pattern files; the editor's point menu lists them in this order with id value + 1.
enum class PointMode : int32_t
{
    Hold = 0,
    Curve = 1,
    SCurve = 2,
    Pulse = 3,
    Wave = 4,
    Triangle = 5,
    Stairs = 6,
    SmoothStairs = 7,
    HalfSine = 8
};
