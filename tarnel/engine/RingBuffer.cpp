/*
 * Carries the storage management and block routines of the ring buffer. reserve, fitStorage,
 * resize and swapStorage set the storage and the logical size; used records the largest size since
 * the last clear, so clear zeroes slots a shrink left behind. The block routines split each run
 * where the storage ends, so their inner loops index plain memory and wrap only at the boundary.
 */
#include "tarnel/engine/RingBuffer.h"

#include <utility>

void RingBuffer::reserve (int capacity)
{
    if (capacity > (int) data.size())
        data.resize ((size_t) capacity, 0.0f);
}

void RingBuffer::fitStorage (int capacity)
{
    capacity = std::max (1, capacity);
    // Same length: no allocation, only the size and write position are refitted.
    if (capacity == (int) data.size())
    {
        resize (capacity);
        return;
    }
    std::vector<float> storage ((size_t) capacity, 0.0f);
    swapStorage (storage, 0);
}

void RingBuffer::resize (int n)
{
    size = std::max (1, n);
    reserve (size);
    // Example: size 100 shrunk to 50 keeps used at 100, so clear zeroes all 100 slots and then
    // sets used back to 50.
    used = std::max (used, size);
    writePos = wrap (writePos);
}

void RingBuffer::clear()
{
    std::fill (data.begin(), data.begin() + std::min (used, (int) data.size()), 0.0f);
    used = size;
}

void RingBuffer::swapStorage (std::vector<float>& other, int newWritePos)
{
    data.swap (other);
    size = (int) data.size();
    used = size;
    writePos = size > 0 ? wrap (newWritePos) : 0;
}

void RingBuffer::readCubicBlock (float delay, float* out, int n) const noexcept
{
    const auto p = positionAt (clampDelay (delay, 2.0f));
    int i0 = wrap (p.index);
    const float t = p.fraction;
    const float* d = data.data();
    // A whole-sample delay reads stored samples unchanged, copied in runs that end at the storage
    // end.
    if (t == 0.0f)
    {
        for (int k = 0; k < n;)
        {
            const int run = std::min (n - k, size - i0);
            std::copy (d + i0, d + i0 + run, out + k);
            k += run;
            i0 = 0;
        }
        return;
    }
    for (int k = 0; k < n;)
    {
        // Needs i0 - 1 >= 0 and i0 + 2 <= size - 1; the run length size - 2 - i0 keeps the last
        // y[r + 2] at size - 1. Example: size 10, i0 3 gives runs of up to 5, the last one reading
        // index 9.
        if (i0 >= 1 && i0 + 2 < size)
        {
            // All four neighbours inside the storage for the whole run.
            const int run = std::min (n - k, size - 2 - i0);
            const float* y = d + i0;
            float* o = out + k;
            for (int r = 0; r < run; ++r)
                o[r] = cubic (y[r - 1], y[r], y[r + 1], y[r + 2], t);
            k += run;
            i0 += run;
        }
        else
        {
            // Near either end the neighbours wrap one sample at a time, as readCubic does.
            const int i1 = next (i0);
            out[k++] = cubic (d[i0 > 0 ? i0 - 1 : size - 1], d[i0], d[i1], d[next (i1)], t);
            i0 = next (i0);
        }
    }
}

void RingBuffer::readLinearBlock (float delay, float* out, int n) const noexcept
{
    const auto p = positionAt (clampDelay (delay, 1.0f));
    const float t = p.fraction;
    const float* d = data.data();
    int i0 = wrap (p.index);
    for (int k = 0; k < n;)
    {
        // A run of size - 1 - i0 keeps y[r + 1] at size - 1 or below.
        if (i0 + 1 < size)
        {
            // Both neighbours inside the storage for the whole run.
            const int run = std::min (n - k, size - 1 - i0);
            const float* y = d + i0;
            float* o = out + k;
            for (int r = 0; r < run; ++r)
                o[r] = y[r] + t * (y[r + 1] - y[r]);
            k += run;
            i0 += run;
        }
        else
        {
            const float y0 = d[i0];
            out[k++] = y0 + t * (d[next (i0)] - y0);
            i0 = next (i0);
        }
    }
}

void RingBuffer::pushBlock (const float* x, int n) noexcept
{
    for (int k = 0; k < n;)
    {
        // Writes stop at the storage end, and the next run starts at slot 0.
        const int run = std::min (n - k, size - writePos);
        std::copy (x + k, x + k + run, data.data() + writePos);
        k += run;
        writePos += run;
        if (writePos == size)
            writePos = 0;
    }
}

void RingBuffer::feedBlock (const float* x, int n, bool add) noexcept
{
    writeRun (x, n, 0, add);
    // Writes at offset 0, then advances the write position by n, wrapped.
    writePos = wrap (writePos + n);
}

void RingBuffer::writeRun (const float* x, int n, int start, bool add) noexcept
{
    // start may be negative or past the size, and wrap maps it into the storage.
    int index = wrap (writePos + start);
    for (int k = 0; k < n;)
    {
        const int run = std::min (n - k, size - index);
        float* slot = data.data() + index;
        const float* in = x + k;
        if (add)
            for (int r = 0; r < run; ++r)
                slot[r] += in[r];
        else
            std::copy (in, in + run, slot);
        k += run;
        index = 0;
    }
}
