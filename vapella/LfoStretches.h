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

// taps[k] = the whole samples and the fraction of depth x sin (phases[k]) + delay, for
// k < count. A delay at or below 0 becomes atOrBelowZero, one beyond longest becomes
// longest. Where every such delay is known to lie in range, the taps are drawn two at a
// time without the checks, with the same results.
inline void drawLfoTaps (const double* sine, const double* phases, int count, double depth, double delay,
                         double atOrBelowZero, double longest, LfoTap* taps)
{
    int k = 0;

#if VAPELLA_SSE2
    if (depth >= 0.0 && delay - depth > 0.0 && delay + depth <= longest)
    {
        const auto scale = _mm_set1_pd (sinePhaseScale);
        const auto depths = _mm_set1_pd (depth);
        const auto delays = _mm_set1_pd (delay);

        for (; k + 2 <= count; k += 2)
        {
            const auto indices = _mm_cvttpd_epi32 (_mm_mul_pd (_mm_loadu_pd (phases + k), scale));
            const auto sines = _mm_set_pd (sine[_mm_cvtsi128_si32 (_mm_shuffle_epi32 (indices, 1))],
                                           sine[_mm_cvtsi128_si32 (indices)]);
            const auto d = _mm_add_pd (_mm_mul_pd (depths, sines), delays);
            const auto whole = _mm_cvttpd_epi32 (d);
            const auto fraction = _mm_sub_pd (d, _mm_cvtepi32_pd (whole));
            taps[k] = { _mm_cvtsi128_si32 (whole), _mm_cvtsd_f64 (fraction) };
            taps[k + 1] = { _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole, 1)), _mm_cvtsd_f64 (_mm_unpackhi_pd (fraction, fraction)) };
        }
    }
#endif

    for (; k < count; ++k)
    {
        // Plain comparisons, not std::clamp: a reference to a local costs a stack slot here.
        auto d = depth * sineAt (sine, phases[k]) + delay;
        if (d <= 0.0)
            d = atOrBelowZero;
        if (d > longest)
            d = longest;

        const auto whole = (int) d;
        taps[k] = { whole, d - whole };
    }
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
    lfo.phase = advanceLfoPhase (lfo.phase, increment);
    drawTaps (&lfo.phase, 1, &lfo.current);
    lfo.counter = 0;
}

// Splits a block of a swept delay into stretches between two LFO refreshes and hands them
// over in batches: stretches (start, taps, count, samples, position) gets count stretches
// from block offset start, samples long in all, each period long but the last, stretch k
// reading through taps[k]; position is the ring position of the batch's first sample and
// moves on by samples (wrapping at ringLength) from batch to batch.
//
// The refreshes of a batch are drawn together ahead of it: drawTaps (phases, count, taps)
// turns their LFO phases into taps in one loop, so that the sine-table reads overlap
// instead of each one stalling the stretch that waits for it.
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
        double phases[batch];
        LfoTap taps[batch];
        const auto refreshes = std::min (batch, (numSamples - i + period - 1) / period);

        for (int k = 0; k < refreshes; ++k)
        {
            phase = advanceLfoPhase (phase, increment);
            phases[k] = phase;
        }

        drawTaps (phases, refreshes, taps);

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
