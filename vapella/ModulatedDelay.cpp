#include "vapella/ModulatedDelay.h"

#include "vapella/LfoStretches.h"
#include "vapella/SimdLevel.h"
#include "vapella/SineTable.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

namespace
{

// b is one sample older than a.
template <typename Sample>
VAPELLA_EVERY_LEVEL
void blendStretch (const Sample* __restrict a, const Sample* __restrict b, double* __restrict out, int count,
                   double weightA, double weightB)
{
    for (int i = 0; i < count; ++i)
        out[i] = (double) a[i] * weightA + (double) b[i] * weightB;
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
void ModulatedDelay<Sample>::process (const double* input, int numSamples)
{
    // The ring holds a block beyond the longest delay, so writing the block first
    // overwrites nothing that it reads.
    const auto length = ring.size();
    const auto start = ring.position();
    const auto beforeWrap = std::min (numSamples, length - start);
    std::copy (input, input + beforeWrap, ring.data() + start);
    std::copy (input + beforeWrap, input + numSamples, ring.data());
    ring.advance (numSamples);

    if (! ring.isClean())
        silenceStaleSweep (numSamples);

    auto* out = output.data();
    const auto* memory = ring.data();
    const auto increment = updatePeriod * modRate;
    auto newest = start;
    auto i = 0;

    // Sample i reads offset and offset + 1 behind its own write, at ring position newest.
    auto read = [&] (LfoTap tap, int count)
    {
        auto at = newest - tap.offset;
        if (at < 0)
            at += length;

        if (at >= 1 && at + count <= length)
            blendStretch (memory + at, memory + at - 1, out + i, count, 1.0 - tap.fraction, tap.fraction);
        else
            readStretch (out + i, newest, count, tap);

        newest += count;
        if (newest >= length)
            newest -= length;

        i += count;
    };

    // The rest of the stretch the last block ended in.
    if (lfo.counter < updatePeriod && numSamples > 0)
    {
        const auto count = std::min (numSamples, updatePeriod - lfo.counter);
        read (lfo.current, count);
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
        auto count = 0;

        for (int k = 0; k < refreshes; ++k)
        {
            count = std::min (updatePeriod, numSamples - i);
            read (taps[k], count);
        }

        lfo.counter = count;
        lfo.current = taps[refreshes - 1];
    }
}

template <typename Sample>
void ModulatedDelay<Sample>::silenceStaleSweep (int numSamples)
{
    // A tap's offset lies within depth of the delay, at 0 where that is not above 0, and
    // never beyond the longest delay; sample i reads that offset and one more behind its own
    // write, numSamples - i ages more by now.
    const auto depth = std::max (0.0, modDepth);
    const auto nearest = std::max (0.0, delay - depth);
    const auto farthest = std::clamp (delay + depth, 0.0, (double) longestDelay);
    ring.silenceStale ((int) nearest + 1, (int) farthest + 1 + numSamples);
}

template <typename Sample>
void ModulatedDelay<Sample>::readStretch (double* out, int newest, int count, LfoTap tap)
{
    const auto length = ring.size();
    const auto* memory = ring.data();
    auto a = newest - tap.offset;
    if (a < 0)
        a += length;

    // One sample older than a: the far side of the interpolation.
    auto b = a - 1;
    if (b < 0)
        b += length;

    const auto weightA = 1.0 - tap.fraction;
    const auto weightB = tap.fraction;

    if (a >= 1 && a + count <= length)
    {
        blendStretch (memory + a, memory + b, out, count, weightA, weightB);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        out[i] = (double) memory[a] * weightA + (double) memory[b] * weightB;

        if (++a == length)
            a = 0;
        if (++b == length)
            b = 0;
    }
}

template class ModulatedDelay<double>;
template class ModulatedDelay<float>;

} // namespace vapella
