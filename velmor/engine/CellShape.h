#pragma once

#include <cstdint>

// Shape of a sequencer cell; the values are stored in states.
enum class CellShape : int32_t
{
    Empty = 1, // erases
    RampUp = 2, // a RampDown drawn flipped
    RampDown = 3,
    Triangle = 4,
    Full = 5,
    PaintPattern = 6,
    Sine = 7
};
