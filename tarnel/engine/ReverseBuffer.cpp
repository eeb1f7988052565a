#include "tarnel/engine/ReverseBuffer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fadeFraction = 0.05;
// Slots filled per block beyond those the block touches, so a fill ends within a few blocks.
constexpr int fillSliceSlots = 16384;
} // namespace

void ReverseBuffer::reserve (int capacity)
{
    if (capacity > (int) data.size())
        data.resize ((size_t) capacity, 0.0f);
}

void ReverseBuffer::swapStorage (std::vector<float>& other)
{
    data.swap (other);
    stopFilling();
    const int kept = std::min (size, (int) data.size());
    size = cleanFrom = readPos = 0;
    setSize (kept);
}

void ReverseBuffer::moveTo (std::vector<float>& other, bool keepGrains)
{
    data.swap (other);
    const int kept = std::min (size, (int) data.size());
    // Emptying or growing under way, or nothing to keep: the new storage is silent already.
    const bool copy = keepGrains && ! isFilling() && kept > 0;
    stopFilling();
    copying = copy;
    if (copy)
        fill.start ((int) data.size(), 0, kept, { other.data(), (int) other.size(), 0 });
    size = cleanFrom = kept;
    setSize (kept);
}

void ReverseBuffer::setSize (int newSize)
{
    newSize = std::clamp (newSize, 0, (int) data.size());
    if (newSize > size)
    {
        // What a shrink gave up still holds old grains; past cleanFrom the storage is silent.
        // The old grains are zeroed as the blocks reach them, as an emptying is.
        const int stale = std::min (newSize, cleanFrom);
        if (stale > size)
        {
            if (growth.isActive())
                growth.append (data.data(), size, stale);
            else
                growth.start ((int) data.size(), size, stale, {});
        }
        cleanFrom = std::max (cleanFrom, newSize);
    }
    else if (newSize < size)
    {
        // Nothing is pending past the size, so that what a later growth appends lies above it.
        fill.dropFrom (newSize);
        growth.dropFrom (newSize);
    }
    size = newSize;
    half = size / 2;
    fade = std::max (1, (int) std::ceil (fadeFraction * size));
}

void ReverseBuffer::clear()
{
    stopFilling();
    fill.start ((int) data.size(), 0, size, {});
    readPos = 0;
}

void ReverseBuffer::stopFilling() noexcept
{
    fill.stop();
    growth.stop();
    copying = false;
}

void ReverseBuffer::prepareBlock (int n) noexcept
{
    for (auto* pending : { &fill, &growth })
    {
        if (! pending->isActive())
            continue;
        if (n >= size || readPos >= size)
        {
            // A block around the whole buffer, or the first after it shrank below the read position.
            pending->ensure (data.data(), 0, size);
            continue;
        }
        // Reads at j = size - r for r = readPos .. readPos + n - 1 (mod size), the top one clamped
        // to size - 1; writes at readPos + 1 .. readPos + n (mod size).
        const int r0 = readPos, last = r0 + n;
        pending->ensure (data.data(), std::max (0, size - std::min (last, size) + 1), size);
        if (last > size)
            pending->ensure (data.data(), std::max (0, 2 * size - last + 1), size);
        pending->ensure (data.data(), r0 + 1, std::min (last + 1, size));
        if (last + 1 > size)
            pending->ensure (data.data(), 0, last + 1 - size);
        pending->fillSlice (data.data(), fillSliceSlots);
    }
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
