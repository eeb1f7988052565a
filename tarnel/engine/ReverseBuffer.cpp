#include "tarnel/engine/ReverseBuffer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fadeFraction = 0.05;
}

void ReverseBuffer::reserve (int capacity)
{
    if (capacity > (int) data.size())
        data.resize ((size_t) capacity, 0.0f);
}

void ReverseBuffer::setSize (int newSize)
{
    newSize = std::clamp (newSize, 0, (int) data.size());
    if (newSize > size)
        std::fill (data.begin() + size, data.begin() + newSize, 0.0f);
    size = newSize;
    half = size / 2;
    fade = std::max (1, (int) std::ceil (fadeFraction * size));
}

void ReverseBuffer::clear()
{
    // Samples beyond the size need no clearing: growing the size zero-fills them.
    std::fill (data.begin(), data.begin() + size, 0.0f);
    readPos = 0;
}

float ReverseBuffer::fadeGain (int j) const
{
    // Later rules win: the fades around the middle override those at the ends.
    float g = 1.0f;
    if (j < fade)
        g = (float) j / (float) fade;
    if (j > size - fade)
        g = (float) (size - j) / (float) fade;
    if (half - fade <= j && j <= half)
        g = 1.0f - (float) (j - (half - fade)) / (float) fade;
    if (half < j && j <= half + fade)
        g = (float) (j - half) / (float) fade;
    return g;
}

float ReverseBuffer::process (float x)
{
    if (size < 1)
        return x;
    const int j = std::clamp (size - readPos, 0, size - 1);
    const float out = size > 1 ? fadeGain (j) * data[(size_t) j] : x;
    readPos = (readPos + 1) % size;
    data[(size_t) readPos] = x;
    return out;
}
