#pragma once

#include "vapella/SineTable.h"

#include <algorithm>

namespace vapella
{

// Where a swept delay reads until its next LFO refresh: offset whole samples behind the
// write position, blended by fraction toward the sample one older.
struct LfoTap
{
    int offset;
    double fraction;
};

// The LFO of a swept delay, refreshed every period samples.
struct LfoState
{
    int counter;      // samples since the last refresh
    double phase;     // 0..1
    LfoTap current;   // the tap of the last refresh
};

// Splits a block of a swept delay into the stretches between two LFO refreshes and hands
// each to stretch (start, count, tap, position): the block offset, the length, the tap of
// the refresh that began it and the ring position of its first sample, which moves on by
// count (wrapping at ringLength) from stretch to stretch. The refreshes are drawn in
// batches ahead of their stretches: drawTaps (phases, count, taps) turns a batch of LFO
// phases into taps in one loop, so that their sine-table reads overlap instead of each
// stalling its stretch.
template <int period, typename DrawTaps, typename Stretch>
void forEachLfoStretch (int numSamples, LfoState& lfo, double increment, int position, int ringLength,
                        DrawTaps drawTaps, Stretch stretch)
{
    constexpr int batch = 16;
    // Locals, not the caller's fields: stores into the ring could otherwise alias them.
    auto counter = lfo.counter;
    auto phase = lfo.phase;
    auto current = lfo.current;

    auto run = [&position, ringLength, &stretch] (int start, int count, LfoTap tap)
    {
        stretch (start, count, tap, position);
        position += count;
        while (position >= ringLength)
            position -= ringLength;
    };

    for (int i = 0; i < numSamples;)
    {
        if (counter < period)
        {
            const auto count = std::min (numSamples - i, period - counter);
            run (i, count, current);
            counter += count;
            i += count;
            continue;
        }

        double phases[batch];
        LfoTap taps[batch];
        const auto refreshes = std::min (batch, (numSamples - i + period - 1) / period);

        for (int k = 0; k < refreshes; ++k)
        {
            phase = advanceLfoPhase (phase, increment);
            phases[k] = phase;
        }

        drawTaps (phases, refreshes, taps);

        for (int k = 0; k < refreshes - 1; ++k)
        {
            run (i, period, taps[k]);
            i += period;
        }

        const auto last = std::min (period, numSamples - i);
        run (i, last, taps[refreshes - 1]);
        counter = last;
        i += last;
        current = taps[refreshes - 1];
    }

    lfo = { counter, phase, current };
}

} // namespace vapella
