#pragma once

#include "tarnel/engine/Glide.h"
#include "tarnel/engine/RingBuffer.h"

#include <algorithm>

// A delay line whose length glides to new targets (about a quarter second at any rate, and
// snapping within 0.1 sample), read by linear interpolation. The element of Diffusor.
class ModulatedDelayLine
{
public:
    // Sizes the line for reads up to longestRead samples back (allocating when it held another
    // length before); keeps the target. The glide takes the same time at every rate, so
    // the rate is not needed.
    void prepare (int longestRead);

    // jump: the smoothed length takes the target at once.
    void setTarget (float length, bool jump) noexcept;
    float getTarget() const noexcept { return target; }
    float getLength() const noexcept { return (float) length.value; }

    // One glide step, then the sample `extra` samples beyond the current length.
    float stepAndRead (float extra) noexcept
    {
        length.step (target);
        return line.readLinear ((float) length.value + extra);
    }

    void push (float x) noexcept { line.push (x); }

    // Multiplies everything the line holds by factor.
    void scale (float factor) noexcept;

    // The longest run readBlock takes.
    static constexpr int maxRun = 128;

    // stepAndRead for n samples whose pushes follow after them (pushBlock): each read is
    // placed as if the samples before it had been pushed. Only for runs of no more samples
    // than the shortest length the glide passes (shortestRead) and maxRun, so that none of
    // the run's own samples is read.
    void readBlock (const float* extra, float* out, int n) noexcept;
    void pushBlock (const float* x, int n) noexcept { line.pushBlock (x, n); }
    int shortestRead() const noexcept { return (int) std::min ((double) target, length.value); }

    // Zero-fills the line; the length takes its target.
    void clear() noexcept;

private:
    RingBuffer line;
    Glide length { 1.0, 0.0, 0.1 };
    float target = 0.0f;
};
