#include "vapella/AllpassStage.h"

#include "vapella/LfoStretches.h"
#include "vapella/SineTable.h"
#include "vapella/Vector.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

namespace
{

// A stretch whose reads and writes do not overlap, two samples per vector step.
void allpassStretch (const double* input, const double* delayed, double* written, double* out, int count, double g)
{
    int i = 0;

#if VAPELLA_SSE2
    const auto gains = _mm_set1_pd (g);

    for (; i + 2 <= count; i += 2)
    {
        const auto y = _mm_loadu_pd (delayed + i);
        const auto v = _mm_add_pd (_mm_loadu_pd (input + i), _mm_mul_pd (gains, y));
        _mm_storeu_pd (written + i, v);
        _mm_storeu_pd (out + i, _mm_sub_pd (y, _mm_mul_pd (gains, v)));
    }
#endif

    for (; i < count; ++i)
    {
        const auto y = delayed[i];
        const auto v = input[i] + g * y;
        written[i] = v;
        out[i] = y - g * v;
    }
}

// The same with the delayed sample blended from two neighbours: b is one sample older than a.
void interpolatedStretch (const double* input, const double* a, const double* b, double* written, double* out,
                          int count, double weightA, double weightB, double g)
{
    for (int i = 0; i < count; ++i)
    {
        const auto y = b[i] * weightB + a[i] * weightA;
        const auto v = y * g + input[i];
        written[i] = v;
        out[i] = y - v * g;
    }
}

// Interpolated stretches that lie straight in the ring one after the other, each blended
// with its own tap's weights: delayed is the newer of the two samples read for the first
// output (the other sits just before it).
void interpolatedRun (const double* input, const double* delayed, double* written, double* out, const LfoTap* taps,
                      int samples, double g)
{
    constexpr auto period = AllpassStage::updatePeriod;
    auto i = 0;

#if VAPELLA_SSE2
    static_assert (period % 2 == 0, "whole vectors of two");
    const auto gains = _mm_set1_pd (g);

    for (; i + period <= samples; i += period, ++taps)
    {
        const auto weightsA = _mm_set1_pd (1.0 - taps->fraction);
        const auto weightsB = _mm_set1_pd (taps->fraction);

        for (int j = i; j < i + period; j += 2)
        {
            const auto y = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (delayed + j - 1), weightsB),
                                       _mm_mul_pd (_mm_loadu_pd (delayed + j), weightsA));
            const auto v = _mm_add_pd (_mm_mul_pd (y, gains), _mm_loadu_pd (input + j));
            _mm_storeu_pd (written + j, v);
            _mm_storeu_pd (out + j, _mm_sub_pd (y, _mm_mul_pd (v, gains)));
        }
    }
#endif

    for (; i < samples; i += period, ++taps)
        interpolatedStretch (input + i, delayed + i, delayed + i - 1, written + i, out + i, std::min (period, samples - i),
                             1.0 - taps->fraction, taps->fraction, g);
}

// One stretch between two LFO refreshes: the read offset stays, so the reads move along
// with the writes. b is one sample older than a.
template <bool blend>
void sweptStretch (const double* input, double* out, double* memory, int length, int w, int count, LfoTap tap,
                   double g)
{
    auto a = w - tap.offset;
    if (a < 0)
        a += length;

    auto b = a - 1;
    if (b < 0)
        b += length;

    const auto weightA = 1.0 - tap.fraction;
    const auto weightB = tap.fraction;

    // Straight when no position wraps within the stretch and the reads lie wholly before
    // or after the writes.
    if (w + count <= length && a >= 1 && a + count <= length && (a + count <= w || w + count <= b))
    {
        if constexpr (blend)
            interpolatedStretch (input, memory + a, memory + b, memory + w, out, count, weightA, weightB, g);
        else
            allpassStretch (input, memory + a, memory + w, out, count, g);

        return;
    }

    for (int i = 0; i < count; ++i)
    {
        double y;

        if constexpr (blend)
            y = memory[b] * weightB + memory[a] * weightA;
        else
            y = memory[a];

        const auto v = y * g + input[i];
        memory[w] = v;
        out[i] = y - v * g;

        if (++w == length)
            w = 0;
        if (++a == length)
            a = 0;
        if (++b == length)
            b = 0;
    }
}

// Stretches that all read at one offset, in pieces of whole stretches that lie straight in
// the ring: no position wraps within a piece and its reads stay apart from its writes, so
// it runs without further checks. Only a stretch where no such piece fits takes the
// checked loop.
template <bool blend>
void sweptRun (const double* input, double* out, double* memory, int length, int w, const LfoTap* taps, int stretches,
               int samples, double g)
{
    constexpr auto period = AllpassStage::updatePeriod;
    const auto offset = taps[0].offset;

    for (int k = 0, i = 0; k < stretches;)
    {
        auto a = w - offset;
        if (a < 0)
            a += length;

        // b = a - 1 is read too. Reads behind the writes may run up to them, reads ahead
        // (across the wrap) up to the oldest sample the writes have not reached.
        auto room = std::min ({ samples - i, length - w, length - a, a < w ? w - a : a - 1 - w });
        if (a < 1)
            room = 0;

        if (room < samples - i)
            room -= room % period;

        if (room > 0)
        {
            if constexpr (blend)
                interpolatedRun (input + i, memory + a, memory + w, out + i, taps + k, room, g);
            else
                allpassStretch (input + i, memory + a, memory + w, out + i, room, g);
        }
        else
        {
            room = std::min (period, samples - i);
            sweptStretch<blend> (input + i, out + i, memory, length, w, room, taps[k], g);
        }

        k += (room + period - 1) / period;
        i += room;
        w += room;
        while (w >= length)
            w -= length;
    }
}

} // namespace

AllpassStage::AllpassStage (StartPhaseGenerator& startPhases)
    : sine (sineTable())
{
    lfo.phase = startPhases.nextPhase();
    prepare (0);
    updateModulation();
}

void AllpassStage::prepare (int maxDelaySamples)
{
    // A depth is cut below the delay, so the swept read reaches 2 x delay; the
    // interpolation reads one more.
    ring.prepare (2 * std::max (0, maxDelaySamples) + 2);
    fitRing();
    lfo.counter = updatePeriod;
}

void AllpassStage::setDelay (int samples)
{
    delay = samples;
    fitRing();
}

void AllpassStage::setModDepth (double samples)
{
    modDepth = samples;
    fitRing();
}

void AllpassStage::fitRing()
{
    // Reads reach delay + depth + 1 samples back. Delay 0 reads the oldest sample of the
    // whole memory, so it keeps all of it.
    const auto capacity = ring.capacity();
    const auto reach = delay <= 0 ? capacity : std::min (capacity, delay + (int) std::ceil (std::max (0.0, depthInForce())) + 2);

    // Grown at once with room to spare, shrunk only when far too long: every change
    // moves the memory.
    if (reach > ring.size() || 2 * reach < ring.size())
        ring.setLength (std::min (capacity, reach + reach / 4));
}

void AllpassStage::drawTaps (const double* phases, int count, LfoTap* taps) const
{
    // The cut is kept local: storing it would make the depth depend on the delays set
    // before, so one preset would not always sound the same. Delays are held at what the
    // whole memory holds, whatever length of it is in use.
    drawLfoTaps (sine, phases, count, depthInForce(), delay, 1.0, ring.capacity() - 2, taps);
}

void AllpassStage::updateModulation()
{
    refreshLfo (lfo, updatePeriod * modRate, [this] (const double* phases, int count, LfoTap* taps) { drawTaps (phases, count, taps); });
}

void AllpassStage::prefetch (int numSamples) const
{
    const auto length = ring.size();
    const auto depth = modulated ? std::max (0.0, depthInForce()) : 0.0;
    const auto nearest = std::max (1, (int) (delay - depth));
    ring.prefetch (nearest - numSamples, std::min (length, (int) (delay + depth) + 2));
    ring.prefetchWrites (numSamples);

    if (modulated)
        prefetchLfo<updatePeriod> (sine, lfo, updatePeriod * modRate, numSamples);
}

void AllpassStage::silenceStaleReads (int age, int start, int samples)
{
    // Sample start + j reads the given age counted from its own write, which is age -
    // start - j counted from the block's first write.
    ring.silenceStale (age - start - samples + 1, age - start);
}

void AllpassStage::process (const double* input, double* out, int numSamples)
{
    const auto length = ring.size();
    // Delay 0 reads the oldest sample, the one about to be overwritten.
    const auto held = std::clamp (delay, 0, length - 1);
    silenceStaleReads (held == 0 ? length : held, 0, numSamples);

    const auto g = gain;
    auto* memory = ring.data();
    auto w = ring.position();
    auto r = held == 0 ? w : w - held;
    if (r < 0)
        r += length;

    for (int i = 0; i < numSamples;)
    {
        // A stretch ends where either position wraps and is no longer than the distance
        // between them, so it never reads what it writes.
        const auto apart = r < w ? w - r : r - w;
        auto count = std::min ({ numSamples - i, length - w, length - r, apart });

        if (count > 0)
        {
            allpassStretch (input + i, memory + r, memory + w, out + i, count, g);
        }
        else
        {
            // Read and write meet: the whole ring is the delay.
            count = 1;
            const auto y = memory[r];
            const auto v = input[i] + g * y;
            memory[w] = v;
            out[i] = y - g * v;
        }

        i += count;
        w += count;
        if (w == length)
            w = 0;
        r += count;
        if (r == length)
            r = 0;
    }

    ring.advance (numSamples);

    // Only whether a refresh is due matters; saturate so hours of plain use cannot overflow.
    lfo.counter = std::min (lfo.counter + numSamples, updatePeriod);
}

void AllpassStage::processModulated (const double* input, double* out, int numSamples)
{
    if (interpolate)
        processSwept<true> (input, out, numSamples);
    else
        processSwept<false> (input, out, numSamples);
}

template <bool blend>
void AllpassStage::processSwept (const double* input, double* out, int numSamples)
{
    const auto length = ring.size();
    double* const memory = ring.data();
    const auto g = gain;

    forEachLfoBatch<updatePeriod> (numSamples, lfo, updatePeriod * modRate, ring.position(), length,
                                   [this] (const double* phases, int count, LfoTap* taps) { drawTaps (phases, count, taps); },
                                   [this, input, out, memory, length, g] (int start, const LfoTap* taps, int count, int samples, int w)
                                   {
                                       forEachSameOffset<updatePeriod> (taps, count, samples, [&] (int first, int stretches, int runSamples)
                                       {
                                           const auto offset = start + first * updatePeriod;
                                           const auto lag = taps[first].offset;

                                           // Offset 0 reads the oldest sample, the one about to be overwritten.
                                           silenceStaleReads (lag == 0 ? length : lag, offset, runSamples);
                                           if (blend)
                                               silenceStaleReads (lag + 1, offset, runSamples);

                                           sweptRun<blend> (input + offset, out + offset, memory, length,
                                                            (w + first * updatePeriod) % length, taps + first, stretches,
                                                            runSamples, g);
                                       });
                                   });

    ring.advance (numSamples);
}

} // namespace vapella
