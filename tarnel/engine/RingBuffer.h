#pragma once

#include <cstddef>
#include <vector>

// A circular buffer of samples, the element of every delay line. Positions are given relative
// to the write position and every index wraps by true modulo, so no delay or offset, however
// large or negative, can address memory outside the buffer.
//
// The logical size can change from block to block; the storage only grows. reserve() lets the
// owner allocate up front so that resizing on the audio thread never allocates.
class RingBuffer
{
public:
    // Storage for at least capacity samples, zero-filled. Call while processing is stopped.
    void reserve (int capacity);

    // size = max(1, n); the storage grows (new entries 0) only when n exceeds what it holds.
    // The stored samples stay where they are and the write position wraps into the new size.
    void resize (int n);

    // Zero-fills every sample the buffer has held since the last clear.
    void clear();

    int getSize() const { return size; }
    int getCapacity() const { return (int) data.size(); }

    // Stores x at the write position and advances it.
    void push (float x);

    // The delay's two stores per slot: an input written at an offset from the write position
    // and the feedback fed at the write position. Whichever comes first in time replaces the
    // slot and the other adds to it: an offset ahead (>= 0) replaces and the feed adds, an
    // offset into the past adds to a slot the feed replaced earlier.
    void writeAtOffset (float x, int offset);
    void feed (float x, int offset);

    // Catmull-Rom read at a fractional delay in samples, clamped to at least 2.
    float readCubic (float delay) const;
    // Linear read at a fractional delay in samples, clamped to at least 1.
    float readLinear (float delay) const;

    // Stores x, advances, and returns the slot one past the new write position: x delayed by
    // size - 2 samples (not at all for sizes 1 and 2).
    float pushAndReadNext (float x);

private:
    int wrap (int index) const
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
    int next (int index) const { return index + 1 < size ? index + 1 : 0; }
    float at (int index) const { return data[(size_t) wrap (index)]; }

    struct Position
    {
        int index;      // the older of the two slots around the read point
        float fraction; // towards the newer one, in [0, 1)
    };
    Position positionAt (float delay) const;

    std::vector<float> data;
    int size = 0;
    int writePos = 0;
    int used = 0;
};
