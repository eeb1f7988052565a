#pragma once

#include "tarnel/engine/Glide.h"
#include "tarnel/engine/RingBuffer.h"

// A delay line whose length glides to new targets (about a quarter second at any rate, and
// snapping within 0.1 sample), read by linear interpolation. The element of Diffusor.
class ModulatedDelayLine
{
public:
    static constexpr int capacity = 32768;

    // Allocates the line the first time; keeps the target. The glide takes the same time at
    // every rate, so the rate is not needed.
    void prepare();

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

    // Zero-fills the line; the length takes its target.
    void clear() noexcept;

private:
    RingBuffer line;
    Glide length { 1.0, 0.0, 0.1 };
    float target = 0.0f;
};
