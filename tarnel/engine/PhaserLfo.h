#pragma once

#include <cmath>

// Triangle LFO between -1 and 1, at 1 where phase + offset is whole.
class PhaserLfo
{
public:
    void setSampleRate (float newSampleRate) noexcept { sampleRate = newSampleRate; }
    void setRate (float hz) noexcept { rate = hz; }
    float getRate() const noexcept { return rate; }
    float getPhase() const noexcept { return phase; }

    // Places the LFO where a free run from time 0 would be at `seconds`; the offset is added
    // by next() as usual, so a synced pair keeps the spread it has when running freely.
    void syncToPosition (double seconds) noexcept
    {
        const double cycles = (double) rate * seconds;
        phase = (float) (cycles - std::floor (cycles));
    }

    float next (float offset) noexcept
    {
        phase += rate / sampleRate;
        if (phase >= 1.0f)
            phase -= 1.0f;
        const float p = phase + offset;
        return std::abs (p - std::floor (p) - 0.5f) * 4.0f - 1.0f;
    }

private:
    float phase = 0.0f;
    float rate = 0.5f;
    float sampleRate = 44100.0f;
};
