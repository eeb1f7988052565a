#include "tarnel/engine/RingBuffer.h"

#include <algorithm>
#include <cmath>

namespace
{
// Beyond this a float no longer holds whole sample counts; no line is anywhere near as long.
constexpr float longestReadDelay = 16777216.0f;

float clampDelay (float delay, float shortest)
{
    // Also maps a NaN to the shortest delay.
    return delay > shortest ? std::min (delay, longestReadDelay) : shortest;
}
} // namespace

void RingBuffer::reserve (int capacity)
{
    if (capacity > (int) data.size())
        data.resize ((size_t) capacity, 0.0f);
}

void RingBuffer::resize (int n)
{
    size = std::max (1, n);
    reserve (size);
    used = std::max (used, size);
    writePos = wrap (writePos);
}

void RingBuffer::clear()
{
    std::fill (data.begin(), data.begin() + std::min (used, (int) data.size()), 0.0f);
    used = size;
}

void RingBuffer::push (float x)
{
    data[(size_t) writePos] = x;
    writePos = next (writePos);
}

void RingBuffer::writeAtOffset (float x, int offset)
{
    float& slot = data[(size_t) wrap (writePos + offset)];
    slot = offset < 0 ? slot + x : x;
}

void RingBuffer::feed (float x, int offset)
{
    float& slot = data[(size_t) writePos];
    slot = offset >= 0 ? slot + x : x;
    writePos = next (writePos);
}

RingBuffer::Position RingBuffer::positionAt (float delay) const
{
    // Whole and fractional parts apart, so the fraction keeps its precision however far the
    // write position has run.
    const float whole = std::floor (delay);
    const float fraction = delay - whole;
    const int newer = writePos - (int) whole;
    if (fraction > 0.0f)
        return { newer - 1, 1.0f - fraction };
    return { newer, 0.0f };
}

float RingBuffer::readCubic (float delay) const
{
    const auto p = positionAt (clampDelay (delay, 2.0f));
    const int i0 = wrap (p.index), i1 = next (i0);
    const float ym1 = data[(size_t) (i0 > 0 ? i0 - 1 : size - 1)], y0 = data[(size_t) i0];
    const float y1 = data[(size_t) i1], y2 = data[(size_t) next (i1)];
    const float c3 = 1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2;
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c1 = 0.5f * y1 - 0.5f * ym1;
    const float t = p.fraction;
    return ((c3 * t + c2) * t + c1) * t + y0;
}

float RingBuffer::readLinear (float delay) const
{
    const auto p = positionAt (clampDelay (delay, 1.0f));
    const int i0 = wrap (p.index);
    const float y0 = data[(size_t) i0];
    return y0 + p.fraction * (data[(size_t) next (i0)] - y0);
}

float RingBuffer::pushAndReadNext (float x)
{
    push (x);
    return at (writePos + 1);
}
