#pragma once

#include <vector>

// One side of the delay's reverse playback: the input is written forwards and read backwards
// through a buffer of two grains, each grain played from its end to its start. Fades of a
// twentieth of the buffer at its ends and around its middle hide the two points per cycle
// where the read and write positions cross.
class ReverseBuffer
{
public:
    // Storage for buffers up to capacity samples, zero-filled. Call while processing is stopped.
    void reserve (int capacity);

    // The buffer length for this block, at most the reserved capacity: growth is silent,
    // the stored samples stay.
    void setSize (int newSize);

    // Silence, and the read position back to the start.
    void clear();

    int getSize() const { return size; }

    // One sample: returns the reversed signal (the input itself while the buffer has fewer
    // than 2 samples) and stores x.
    float process (float x);

private:
    float fadeGain (int j) const;

    std::vector<float> data;
    int size = 0;
    int half = 0;
    int fade = 1;
    int readPos = 0;
};
