#include "tarnel/engine/ModulatedDelayLine.h"

namespace
{
// (44100 / fs) * 0.25 * fs samples: a quarter second at 44.1 kHz, the same count at any rate.
constexpr double glideSamples = 44100.0 * 0.25;
} // namespace

void ModulatedDelayLine::prepare (int longestRead)
{
    line.reserve (longestRead);
    line.resize (longestRead);
    length.coefficient = 1.0 / (glideSamples + 1.0);
}

void ModulatedDelayLine::setTarget (float newLength, bool jump) noexcept
{
    target = newLength;
    if (jump)
        length.value = target;
}

void ModulatedDelayLine::clear() noexcept
{
    line.clear();
    length.value = target;
}

void ModulatedDelayLine::readBlock (const float* extra, float* out, int n) noexcept
{
    const int size = line.getSize();
    const float* d = line.samples();
    const bool gliding = length.value != target;
    for (int i = 0; i < n; ++i)
    {
        if (gliding)
            length.step (target);
        // readLinear at the write position i samples on.
        const auto p = line.positionAt (RingBuffer::clampDelay ((float) length.value + extra[i], 1.0f));
        int i0 = p.index + i;
        i0 = i0 < 0 ? i0 + size : (i0 >= size ? i0 - size : i0);
        const int i1 = i0 + 1 < size ? i0 + 1 : 0;
        out[i] = d[i0] + p.fraction * (d[i1] - d[i0]);
    }
}
