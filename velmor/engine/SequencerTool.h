#pragma once

#include <cstdint>

// What a sequencer mouse gesture changes.
enum class SequencerTool : int32_t
{
    TopOrBottom = 0, // no tool button lit: drags move the top or the bottom of cells
    Bottom = 1,      // only during a Paint gesture that grabbed the bottom
    Paint = 2,
    Tension = 3,
    AttackTension = 4,
    ReleaseTension = 5,
    FlipX = 6,
    Skew = 7
};
