#pragma once

#include "tarnel/engine/BufferFill.h"

#include <vector>

// One side of the delay's reverse playback: the input is written forwards and read backwards
// through a buffer of two grains, each grain played from its end to its start. Fades of a
// twentieth of the buffer at its ends and around its middle hide the two points per cycle
// where the read and write positions cross.
//
// Emptying, growing and moving to new storage cost the audio thread no more than a slice per
// block: the slots are zeroed or copied just before the next block reaches them
// (prepareBlock) and a slice at a time besides.
class ReverseBuffer
{
public:
    // Storage for buffers up to capacity samples, zero-filled. Call while processing is stopped.
    void reserve (int capacity);

    // While processing is stopped: exchanges the storage with the given one, which must be
    // silence (the other gets the old samples); the read position goes back to the start.
    void swapStorage (std::vector<float>& other);

    // Audio thread: continues on the given storage, which must be zero-filled. With
    // keepGrains the old storage, now in `other`, is read until isCopying() turns false.
    void moveTo (std::vector<float>& other, bool keepGrains);
    bool isFilling() const noexcept { return fill.isActive() || growth.isActive(); }
    bool isCopying() const noexcept { return fill.isActive() && copying; }

    // The buffer length for this block, at most the capacity: growth is silent, the stored
    // samples stay.
    void setSize (int newSize);

    // Silence, and the read position back to the start.
    void clear();

    // Drops the emptying, growing or copying under way: what the buffer holds no longer
    // matters until the next clear(). For an owner that stops playing it, so that nothing
    // waits on a fill that only its blocks would advance.
    void stopFilling() noexcept;

    int getSize() const { return size; }
    int getCapacity() const { return (int) data.size(); }

    // Before every block of n samples: what the block reads and writes holds what it should.
    void prepareBlock (int n) noexcept;

    // One sample: returns the reversed signal (the input itself while the buffer has fewer
    // than 2 samples) and stores x.
    float process (float x);

private:
    float fadeGain (int j) const;

    std::vector<float> data;
    // Emptying or copying (over [0, size) only), and the zeroing of what a growth takes back.
    BufferFill fill, growth;
    bool copying = false;
    // Every slot from here on holds silence, or will before it is read: it has not been
    // written since its storage came zero-filled. Never below size.
    int cleanFrom = 0;
    int size = 0;
    int half = 0;
    int fade = 1;
    int readPos = 0;
};
