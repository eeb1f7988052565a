#include "tarnel/engine/ModulatedDelayLine.h"

namespace
{
// (44100 / fs) * 0.25 * fs samples: a quarter second at 44.1 kHz, the same count at any rate.
constexpr double glideSamples = 44100.0 * 0.25;
} // namespace

void ModulatedDelayLine::prepare (int longestRead)
{
    line.fitStorage (longestRead);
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

void ModulatedDelayLine::scale (float factor) noexcept
{
    float* d = line.samples();
    for (int i = 0; i < line.getCapacity(); ++i)
        d[i] *= factor;
}

void ModulatedDelayLine::readBlock (const float* extra, float* out, int n) noexcept
{
    const int size = line.getSize(), writePos = line.getWritePos();
    const float* d = line.samples();
    // Where each read lands (the older of its two slots and the weight of the newer one),
    // then the reads themselves: the first loop has no loads from the line and runs on
    // vectors.
    float delays[maxRun];
    if (length.value != target)
        for (int i = 0; i < n; ++i)
        {
            length.step (target);
            delays[i] = RingBuffer::clampDelay ((float) length.value + extra[i], 1.0f);
        }
    else
        for (int i = 0; i < n; ++i)
            delays[i] = RingBuffer::clampDelay ((float) length.value + extra[i], 1.0f);

    int older[maxRun];
    float weight[maxRun];
    for (int i = 0; i < n; ++i)
    {
        // RingBuffer::positionAt at the write position i samples on.
        const int whole = (int) delays[i];
        const float fraction = delays[i] - (float) whole;
        const bool between = fraction > 0.0f;
        weight[i] = between ? 1.0f - fraction : 0.0f;
        int index = writePos + i - whole - (between ? 1 : 0);
        index += index < 0 ? size : 0;
        index -= index >= size ? size : 0;
        older[i] = index;
    }
    for (int i = 0; i < n; ++i)
    {
        const int i0 = older[i], i1 = i0 + 1 < size ? i0 + 1 : 0;
        out[i] = d[i0] + weight[i] * (d[i1] - d[i0]);
    }
}
