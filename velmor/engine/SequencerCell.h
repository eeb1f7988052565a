#pragma once

#include "velmor/engine/CellShape.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One step-sequencer cell: a shape stretched over [x1, x2] between top (its peak) and bottom
// (its base), bent by the tensions and the skew.
struct SequencerCell
{
    CellShape shape = CellShape::RampDown;
    CellShape shapeCopy = CellShape::RampDown; // always written with shape; kept in the state text
    int32_t paintIndex = 0;
    bool flip = false;
    double x1 = 0.0, x2 = 0.0;
    double top = 0.0;
    double bottom = 1.0;
    double attackTension = 0.0;
    double releaseTension = 0.0;
    double skew = 0.0;
};

// shapeCopy is left out: it always follows shape.
inline bool cellsEqual (const std::vector<SequencerCell>& a, const std::vector<SequencerCell>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& p = a[i];
        const auto& q = b[i];
        if (p.shape != q.shape || p.paintIndex != q.paintIndex || p.flip != q.flip
            || p.x1 != q.x1 || p.x2 != q.x2 || p.top != q.top || p.bottom != q.bottom
            || p.attackTension != q.attackTension || p.releaseTension != q.releaseTension
            || p.skew != q.skew)
            return false;
    }

    return true;
}
