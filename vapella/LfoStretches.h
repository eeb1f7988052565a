#pragma once

#include "vapella/SineTable.h"
#include "vapella/Vector.h"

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

// Moves an LFO on by count refreshes of increment from phase and draws the tap of each:
// taps[k] = the whole samples and the fraction of depth x sin (phase after k + 1 refreshes)
// + delay. A delay at or below 0 becomes atOrBelowZero, one beyond longest becomes longest.
// Returns the last phase. The phases stay in registers: a vector load of phases just
// stored one by one would wait for the stores to reach the cache.
inline double drawLfoTaps (const double* sine, double phase, double increment, int count, double depth, double delay,
                           double atOrBelowZero, double longest, LfoTap* taps)
{
    for (int k = 0; k < count; ++k)
    {
        phase = advanceLfoPhase (phase, increment);

        // Plain comparisons, not std::clamp: a reference to a local costs a stack slot here.
        auto d = depth * sineAt (sine, phase) + delay;
        if (d <= 0.0)
            d = atOrBelowZero;
        if (d > longest)
            d = longest;

        const auto whole = (int) d;
        taps[k] = { whole, d - whole };
    }

    return phase;
}

// Asks the cache for the sine-table entries the LFO reads over the next numSamples: an LFO
// walks a few entries per refresh, but the walk of each of the network's many LFOs has
// gone cold by the time its unit runs again.
template <int period>
void prefetchLfo (const double* sine, const LfoState& lfo, double increment, int numSamples)
{
    const auto refreshes = (numSamples + lfo.counter) / period;
    __builtin_prefetch (sine + (int) (advanceLfoPhase (lfo.phase, increment) * sinePhaseScale));

    if (refreshes > 1)
        __builtin_prefetch (sine + (int) (advanceLfoPhase (lfo.phase, refreshes * increment) * sinePhaseScale));
}

// One refresh outside the batches: the LFO moves on by increment and its tap is drawn.
template <typename DrawTaps>
void refreshLfo (LfoState& lfo, double increment, DrawTaps drawTaps)
{
    lfo.phase = drawTaps (lfo.phase, increment, 1, &lfo.current);
    lfo.counter = 0;
}

// Splits a block of a swept delay into stretches between two LFO refreshes and hands them
// over in batches: stretches (start, taps, count, samples, position) gets count stretches
// from block offset start, samples long in all, each period long but the last, stretch k
// reading through taps[k]; position is the ring position of the batch's first sample and
// moves on by samples (wrapping at ringLength) from batch to batch.
//
// The refreshes of a batch are drawn together ahead of it: drawTaps (phase, increment,
// count, taps) moves the LFO on by count refreshes, drawing their taps in one loop so that
// the sine-table reads overlap instead of each one stalling the stretch that waits for it,
// and returns the last phase.
template <int period, typename DrawTaps, typename Stretches>
void forEachLfoBatch (int numSamples, LfoState& lfo, double increment, int position, int ringLength,
                      DrawTaps drawTaps, Stretches stretches)
{
    constexpr int batch = 16;
    // Locals, not the caller's fields: stores into the ring could otherwise alias them.
    auto counter = lfo.counter;
    auto phase = lfo.phase;
    auto current = lfo.current;

    auto hand = [&position, ringLength, &stretches] (int start, const LfoTap* taps, int count, int samples)
    {
        stretches (start, taps, count, samples, position);
        position = (position + samples) % ringLength;
    };

    auto i = 0;

    if (counter < period && numSamples > 0)
    {
        const auto samples = std::min (numSamples, period - counter);
        hand (0, &current, 1, samples);
        counter += samples;
        i = samples;
    }

    while (i < numSamples)
    {
        LfoTap taps[batch];
        const auto refreshes = std::min (batch, (numSamples - i + period - 1) / period);
        phase = drawTaps (phase, increment, refreshes, taps);

        const auto samples = std::min (refreshes * period, numSamples - i);
        hand (i, taps, refreshes, samples);
        counter = samples - (refreshes - 1) * period;
        current = taps[refreshes - 1];
        i += samples;
    }

    lfo = { counter, phase, current };
}

// Calls run (first, count, samples) for each longest run of stretches (period samples
// each, the last stretch cut to fit samples in all) that read at one offset: over such a
// run the reads move along with the writes.
template <int period, typename Run>
void forEachSameOffset (const LfoTap* taps, int count, int samples, Run run)
{
    for (int first = 0; first < count;)
    {
        auto end = first + 1;
        while (end < count && taps[end].offset == taps[first].offset)
            ++end;

        run (first, end - first, std::min (samples, end * period) - first * period);
        first = end;
    }
}

} // namespace vapella
