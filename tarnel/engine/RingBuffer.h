#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// A circular buffer of samples, the element of every delay line. Positions are given relative
// to the write position and every index wraps by true modulo, so no delay or offset, however
// large or negative, can address memory outside the buffer.
//
// The logical size can change from block to block; a resize beyond the storage grows it.
// reserve() (at least) and fitStorage() (exactly) let the owner allocate up front so that
// resizing on the audio thread never allocates; swapStorage() hands in storage allocated
// elsewhere. The per-sample accessors are inline: the delay calls
// them a dozen times per sample.
class RingBuffer
{
public:
    // Storage for at least capacity samples, zero-filled. Call while processing is stopped.
    void reserve (int capacity);

    // Storage for exactly max(1, capacity) samples, all of them in use, so that a prepare for a
    // lower rate gives back what one for a higher rate took. Allocates (call while processing is
    // stopped) only when the length of the storage changes; new storage is silence.
    void fitStorage (int capacity);

    // size = max(1, n); the storage grows (new entries 0) only when n exceeds what it holds.
    // The stored samples stay where they are and the write position wraps into the new size.
    void resize (int n);

    // Zero-fills every sample the buffer has held since the last clear.
    void clear();

    // Exchanges the storage with the given one without allocating: the buffer takes its whole
    // length as its size and the given write position (wrapped into it). The samples move
    // with their storage; the other gets the old ones. Storage of no samples leaves a buffer
    // that must not be read or written until it gets some.
    void swapStorage (std::vector<float>& other, int newWritePos);

    int getSize() const { return size; }
    int getCapacity() const { return (int) data.size(); }
    int getWritePos() const { return writePos; }
    float* samples() noexcept { return data.data(); }
    const float* samples() const noexcept { return data.data(); }

    // Stores x at the write position and advances it.
    void push (float x) noexcept
    {
        data[(size_t) writePos] = x;
        writePos = next (writePos);
    }

    // The delay's two stores per slot: an input written at an offset from the write position
    // and the feedback fed at the write position. Whichever comes first in time replaces the
    // slot and the other adds to it: an offset ahead (>= 0) replaces and the feed adds, an
    // offset into the past adds to a slot the feed replaced earlier.
    void writeAtOffset (float x, int offset) noexcept
    {
        float& slot = data[(size_t) wrap (writePos + offset)];
        slot = offset < 0 ? slot + x : x;
    }

    void feed (float x, int offset) noexcept
    {
        float& slot = data[(size_t) writePos];
        slot = offset >= 0 ? slot + x : x;
        writePos = next (writePos);
    }

    // Catmull-Rom read at a fractional delay in samples, clamped to at least 2. At a whole
    // delay the stored sample itself.
    float readCubic (float delay) const noexcept
    {
        const auto p = positionAt (clampDelay (delay, 2.0f));
        const int i0 = wrap (p.index);
        if (p.fraction == 0.0f)
            return data[(size_t) i0];
        const int i1 = next (i0);
        return cubic (data[(size_t) (i0 > 0 ? i0 - 1 : size - 1)], data[(size_t) i0], data[(size_t) i1],
                      data[(size_t) next (i1)], p.fraction);
    }

    // readCubic of two buffers of the same size and write position at one delay: the position
    // is worked out once.
    static void readCubicPair (const RingBuffer& a, const RingBuffer& b, float delay, float& outA, float& outB) noexcept
    {
        const auto p = a.positionAt (clampDelay (delay, 2.0f));
        const int i0 = a.wrap (p.index);
        const float *x = a.data.data(), *y = b.data.data();
        if (p.fraction == 0.0f)
        {
            outA = x[i0];
            outB = y[i0];
            return;
        }
        const int im1 = i0 > 0 ? i0 - 1 : a.size - 1, i1 = a.next (i0), i2 = a.next (i1);
        outA = cubic (x[im1], x[i0], x[i1], x[i2], p.fraction);
        outB = cubic (y[im1], y[i0], y[i1], y[i2], p.fraction);
    }

    // Linear read at a fractional delay in samples, clamped to at least 1.
    float readLinear (float delay) const noexcept
    {
        const auto p = positionAt (clampDelay (delay, 1.0f));
        const int i0 = wrap (p.index);
        const float y0 = data[(size_t) i0];
        return y0 + p.fraction * (data[(size_t) next (i0)] - y0);
    }

    // Stores x, advances, and returns the slot one past the new write position: x delayed by
    // size - 2 samples (not at all for sizes 1 and 2).
    float pushAndReadNext (float x) noexcept
    {
        push (x);
        return at (writePos + 1);
    }

    // Block forms for a run of samples in which nothing written is read again: sample by sample
    // the same arithmetic as the accessors above. readCubicBlock reads n samples at a fixed
    // delay (readLinearBlock as readLinear), starting at the write position; pushBlock and feedBlock advance it by n;
    // writeRun stores at writePos + start + k, adding or replacing.
    void readCubicBlock (float delay, float* out, int n) const noexcept;
    void readLinearBlock (float delay, float* out, int n) const noexcept;
    void pushBlock (const float* x, int n) noexcept;
    void feedBlock (const float* x, int n, bool add) noexcept;
    void writeRun (const float* x, int n, int start, bool add) noexcept;

    // The Catmull-Rom cubic through y0 and y1 at t in [0, 1), with the neighbours ym1 and y2.
    static float cubic (float ym1, float y0, float y1, float y2, float t) noexcept
    {
        const float c3 = 1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2;
        const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c1 = 0.5f * y1 - 0.5f * ym1;
        return ((c3 * t + c2) * t + c1) * t + y0;
    }

    // Keeps a read's whole part far inside int range, above the longest delay's reads stretched
    // by swing. Past 2^24 samples a float holds even counts only: a read there lands within a
    // sample of its delay (a microsecond and a half at the highest rate).
    static constexpr float longestReadDelay = 33554432.0f;

    // Also maps a NaN to the shortest delay.
    static float clampDelay (float delay, float shortest) noexcept
    {
        return delay > shortest ? std::min (delay, longestReadDelay) : shortest;
    }

    struct Position
    {
        int index;      // the older of the two slots around the read point
        float fraction; // towards the newer one, in [0, 1)
    };

    // Where a read at a clamped delay lands, unwrapped.
    Position positionAt (float delay) const noexcept
    {
        // Whole and fractional parts apart, so the fraction keeps its precision however far the
        // write position has run. The delay is clamped positive, where truncating is flooring
        // without the library call.
        const float whole = (float) (int) delay;
        const float fraction = delay - whole;
        const int newer = writePos - (int) whole;
        if (fraction > 0.0f)
            return { newer - 1, 1.0f - fraction };
        return { newer, 0.0f };
    }

    int wrap (int index) const noexcept
    {
        // Reads and writes land at most one size away; only further ones pay for the division.
        if (index < 0)
            index += size;
        else if (index >= size)
            index -= size;
        if (index >= 0 && index < size)
            return index;
        const int r = index % size;
        return r < 0 ? r + size : r;
    }

    int next (int index) const noexcept { return index + 1 < size ? index + 1 : 0; }

private:
    float at (int index) const noexcept { return data[(size_t) wrap (index)]; }

    std::vector<float> data;
    int size = 0;
    int writePos = 0;
    int used = 0;
};
