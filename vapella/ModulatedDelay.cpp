#include "vapella/ModulatedDelay.h"

#include "vapella/LfoStretches.h"
#include "vapella/SimdLevel.h"
#include "vapella/SineTable.h"
#include "vapella/SweptReadBound.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

namespace
{

// Reads count stretches from the ring memory[0, length): stretch k (period samples, the last
// one cut to end at samples) blends at taps[k], sample i reading offset and offset + 1 behind
// ring position newest + i. Returns the position after the last sample. One call for a batch
// of stretches: the level is chosen once a batch, not once a stretch.
#pragma GCC diagnostic ignored "-Wpsabi"

// Eight samples at any alignment; the vectors never cross a call.
template <typename Sample>
struct Eight
{
    typedef Sample type __attribute__ ((vector_size (8 * sizeof (Sample)), aligned (sizeof (Sample)), may_alias));
};

typedef Eight<double>::type Doubles;

template <typename Sample>
inline typename Eight<Sample>::type loadStretch (const Sample* p)
{
    return *reinterpret_cast<const typename Eight<Sample>::type*> (p);
}

template <int period, typename Sample>
VAPELLA_LOOP int readStretches (const Sample* __restrict memory, int length, int newest, const LfoTap* taps, int count,
                                int samples, double* __restrict out)
{
    static_assert (period == 8, "a stretch is one vector of eight lanes");

#if VAPELLA_CHECKS_KERNEL_ENTRY
    for (int k = 0; k < count; ++k)
        checkTapInRing ("readStretches", taps[k].offset, length);
#endif

    for (int k = 0, i = 0; k < count; ++k, i += period)
    {
        const auto n = std::min (period, samples - i);
        const auto weightA = (1.0 - taps[k].fraction) * taps[k].scale;
        const auto weightB = taps[k].fraction * taps[k].scale;
        auto a = newest - taps[k].offset;
        if (a < 0)
            a += length;

        if (a >= 1 && a + n <= length)
        {
            // A whole stretch as one vector of eight lanes, as wide as the level allows.
            if (n == period)
            {
                const auto newer = __builtin_convertvector (loadStretch (memory + a), Doubles);
                const auto older = __builtin_convertvector (loadStretch (memory + a - 1), Doubles);
                *reinterpret_cast<Doubles*> (out + i) = newer * weightA + older * weightB;
            }
            else
            {
                for (int j = 0; j < n; ++j)
                    out[i + j] = (double) memory[a + j] * weightA + (double) memory[a + j - 1] * weightB;
            }
        }
        else
        {
            // One sample older than a: the far side of the interpolation.
            auto b = a == 0 ? length - 1 : a - 1;

            for (int j = 0; j < n; ++j)
            {
                out[i + j] = (double) memory[a] * weightA + (double) memory[b] * weightB;

                if (++a == length)
                    a = 0;
                if (++b == length)
                    b = 0;
            }
        }

        newest += n;
        if (newest >= length)
            newest -= length;
    }

    return newest;
}

// The samples as the ring holds them: a float ring rounds each one, at any vector width.
template <typename Sample>
VAPELLA_LOOP void store (const double* __restrict input, Sample* __restrict memory, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        memory[i] = (Sample) input[i];
}

} // namespace

template <typename Sample>
ModulatedDelay<Sample>::ModulatedDelay (int delaySamples, StartPhaseGenerator& startPhases)
    : delay (delaySamples),
      sine (sineTable())
{
    lfo.phase = startPhases.nextPhase();
    prepare (0, 0);
    updateModulation();
}

template <typename Sample>
void ModulatedDelay<Sample>::prepare (int maxDelaySamples, int blockSize)
{
    longestDelay = std::max (0, maxDelaySamples);
    longestBlock = std::max (1, blockSize);

    // Two more than the delay: the interpolation reads one sample beyond it. One block
    // more: a block is written whole before any of it is read.
    ring.prepare (longestDelay + 2 + longestBlock);
    output.allocate ((size_t) longestBlock);
    lfo.counter = updatePeriod;
}


template <typename Sample>
double ModulatedDelay<Sample>::drawTaps (double phase, double increment, int count, LfoTap* taps) const
{
    return drawLfoTaps (sine, phase, increment, count, modDepth, delay, 0.0, longestDelay, taps);
}

template <typename Sample>
void ModulatedDelay<Sample>::updateModulation()
{
    refreshLfo (lfo, updatePeriod * modRate, [this] (double phase, double increment, int count, LfoTap* taps) { return drawTaps (phase, increment, count, taps); });
}

template <typename Sample>
void ModulatedDelay<Sample>::prefetch (int numSamples) const
{
    // The block is written first, so the reads reach numSamples further back than the delay.
    const auto depth = std::max (0.0, modDepth);
    const auto window = lfoWindow<updatePeriod> (lfo, delay, depth, updatePeriod * modRate, numSamples);
    ring.prefetch ((int) (window.centre - window.reach) - numSamples, (int) (window.centre + window.reach) + 2);
    ring.prefetchWrites (numSamples);
    prefetchLfo<updatePeriod> (sine, lfo, updatePeriod * modRate, numSamples);
}

template <typename Sample>
void ModulatedDelay<Sample>::write (const double* input, int numSamples)
{
    const auto length = ring.size();
    const auto start = ring.position();
    const auto beforeWrap = std::min (numSamples, length - start);
    runAtLevel<store<Sample>> (simdLevel, input, ring.data() + start, beforeWrap);
    runAtLevel<store<Sample>> (simdLevel, input + beforeWrap, ring.data(), numSamples - beforeWrap);
    ring.advance (numSamples);

    if (! ring.isClean())
        silenceStaleSweep (numSamples);
}

template <typename Sample>
int ModulatedDelay<Sample>::readableFirst() const
{
    if (! ring.isClean())
        return 0;

    // A drawn tap lies within depth of the delay, at 0 where that is not above 0, and never
    // beyond the longest delay.
    auto nearest = (int) std::min ((double) longestDelay, std::max (0.0, delay - std::abs (modDepth)));

    if (lfo.counter < updatePeriod)
        nearest = std::min (nearest, lfo.current.offset);

    // A bounded refresh also weighs the cells its head passes, up to a refresh and a sample
    // beyond its reads, when it starts.
    return boundsSweep() ? std::max (0, nearest - updatePeriod - 1) : nearest;
}

template <typename Sample>
void ModulatedDelay<Sample>::read (int position, int numSamples, int first)
{
    const auto length = ring.size();
    auto* out = output.data() + first;
    const auto* memory = ring.data();
    const auto increment = updatePeriod * modRate;
    auto newest = position >= length ? position - length : position;
    auto i = 0;

    // Samples [i, i + samples) read at the count taps: stretch k at taps[k].
    auto readAt = [&] (const LfoTap* taps, int count, int samples)
    {
        newest = runAtLevel<readStretches<updatePeriod, Sample>> (simdLevel, memory, length, newest, taps, count, samples,
                                                                  out + i);
        i += samples;
    };

    // The rest of the stretch the last read ended in.
    if (lfo.counter < updatePeriod && numSamples > 0)
    {
        const auto count = std::min (numSamples, updatePeriod - lfo.counter);
        readAt (&lfo.current, 1, count);
        lfo.counter += count;
    }

    // The refreshes of a batch are drawn together ahead of it, so that their sine-table
    // reads overlap instead of each one stalling the stretch that waits for it.
    while (i < numSamples)
    {
        constexpr int batch = 16;
        LfoTap taps[batch];
        const auto refreshes = std::min (batch, (numSamples - i + updatePeriod - 1) / updatePeriod);
        lfo.phase = drawTaps (lfo.phase, increment, refreshes, taps);

        if (boundsSweep())
            boundReads (newest, taps, refreshes, increment);

        const auto samples = std::min (refreshes * updatePeriod, numSamples - i);
        readAt (taps, refreshes, samples);
        lfo.counter = samples - (refreshes - 1) * updatePeriod;
        lfo.current = taps[refreshes - 1];
    }
}

// The bound's scale of each of count refreshes at taps (see settleRefresh), the first
// writing newest, after being the tap after them. A line's span always starts where its head
// stands: its sweep never runs the head back, and a new delay or depth starts afresh.
//
// A line's sweep moves its head by far less than a sample a refresh, so nearly every refresh
// settles by its edge away from the ring's ends: that case reads the blend's steps and the
// edge from one stretch of ten samples, converted eight at a time, then settles as any other.
template <typename Sample>
VAPELLA_LOOP void settleRefreshes (const Sample* memory, int length, int newest, LfoTap* taps, int count, LfoTap after,
                                   double cycles, SweepCredit* credit)
{
    for (int k = 0; k < count; ++k)
    {
        auto& tap = taps[k];
        const auto next = k + 1 < count ? taps[k + 1] : after;
        const auto edge = refreshEdge (tap, next, true, true);
        const auto a = wrapped (newest - tap.offset, length);

        if (edge.byEdge && a >= 1 && a + refreshSamples + 1 <= length)
        {
            // Samples a - 1 .. a + 8: the first read's older one to the one after the last read.
            const auto older = __builtin_convertvector (loadStretch (memory + a - 1), Doubles);
            const auto newer = __builtin_convertvector (loadStretch (memory + a), Doubles);
            const auto steps = newer - older;
            const auto squares = steps * steps;
            const auto loss = (1.0 - tap.fraction) * tap.fraction
                            * refreshSum (__builtin_shufflevector (squares, squares, 0, 1, 2, 3),
                                          __builtin_shufflevector (squares, squares, 4, 5, 6, 7));
            tap.scale = settleByEdge (*credit, edge, (double) memory[a + refreshSamples - 2],
                                      (double) memory[a + refreshSamples - 1], (double) memory[a + refreshSamples], loss,
                                      1.0, cycles, [&] { return readsEnergy (memory, length, newest, tap, true); });
        }
        else
        {
            double reached;
            const auto loss = blendLoss (memory, length, wrapped (newest - tap.offset - 1, length), tap.fraction);
            tap.scale = settleRefresh (memory, length, newest, tap, next, true, -headDelay (tap, true), cycles, loss, 1.0,
                                       *credit, reached);
        }

        newest += refreshSamples;
        if (newest >= length)
            newest -= length;
    }
}

template <typename Sample>
void ModulatedDelay<Sample>::boundReads (int newest, LfoTap* taps, int count, double increment)
{
    // The tap after the batch, as the next refresh draws it with these settings.
    LfoTap after;
    drawTaps (lfo.phase, increment, 1, &after);
    runAtLevel<settleRefreshes<Sample>> (simdLevel, ring.data(), ring.size(), newest, taps, count, after,
                                         updatePeriod * modRate, &credit);
}

template <typename Sample>
void ModulatedDelay<Sample>::process (const double* input, int numSamples, int first)
{
    // The ring holds a block beyond the longest delay, so writing the block first
    // overwrites nothing that it reads.
    const auto position = ring.position();
    write (input, numSamples);
    read (position, numSamples, first);
}

template <typename Sample>
void ModulatedDelay<Sample>::silenceStaleSweep (int numSamples)
{
    // A tap's offset lies within depth of the delay, at 0 where that is not above 0, and
    // never beyond the longest delay; sample i reads that offset and one more behind its own
    // write, numSamples - i ages more by now.
    // A bounded refresh reads its samples at its start, up to a refresh beyond the block.
    const auto depth = std::max (0.0, modDepth);
    const auto nearest = std::max (0.0, delay - depth - (boundsSweep() ? updatePeriod : 0));
    const auto farthest = std::clamp (delay + depth, 0.0, (double) longestDelay);
    ring.silenceStale ((int) nearest + 1, (int) farthest + 1 + numSamples);
}

template class ModulatedDelay<double>;
template class ModulatedDelay<float>;

} // namespace vapella
