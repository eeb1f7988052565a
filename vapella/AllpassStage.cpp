#include "vapella/AllpassStage.h"

#include "vapella/LfoStretches.h"
#include "vapella/SineTable.h"
#include "vapella/Vector.h"

#include <algorithm>

namespace vapella
{

namespace
{

using Sample = AllpassStage::Sample;

// A stretch whose reads and writes do not overlap, four samples per vector step.
void allpassStretch (const Sample* input, const Sample* delayed, Sample* written, Sample* out, int count, Sample g)
{
    int i = 0;

#if VAPELLA_SSE2
    const auto gains = _mm_set1_ps (g);

    for (; i + 4 <= count; i += 4)
    {
        const auto y = _mm_loadu_ps (delayed + i);
        const auto v = _mm_add_ps (_mm_loadu_ps (input + i), _mm_mul_ps (gains, y));
        _mm_storeu_ps (written + i, v);
        _mm_storeu_ps (out + i, _mm_sub_ps (y, _mm_mul_ps (gains, v)));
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
void interpolatedStretch (const Sample* input, const Sample* a, const Sample* b, Sample* written, Sample* out,
                          int count, Sample weightA, Sample weightB, Sample g)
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
void interpolatedRun (const Sample* input, const Sample* delayed, Sample* written, Sample* out, const LfoTap* taps,
                      int samples, Sample g)
{
    constexpr auto period = AllpassStage::updatePeriod;
    auto i = 0;

#if VAPELLA_SSE2
    static_assert (period == 8, "two vectors of four");
    const auto gains = _mm_set1_ps (g);

    for (; i + period <= samples; i += period, ++taps)
    {
        const auto weightsA = _mm_set1_ps ((Sample) (1.0 - taps->fraction));
        const auto weightsB = _mm_set1_ps ((Sample) taps->fraction);

        for (int j = i; j < i + period; j += 4)
        {
            const auto y = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (delayed + j - 1), weightsB),
                                       _mm_mul_ps (_mm_loadu_ps (delayed + j), weightsA));
            const auto v = _mm_add_ps (_mm_mul_ps (y, gains), _mm_loadu_ps (input + j));
            _mm_storeu_ps (written + j, v);
            _mm_storeu_ps (out + j, _mm_sub_ps (y, _mm_mul_ps (v, gains)));
        }
    }
#endif

    for (; i < samples; i += period, ++taps)
        interpolatedStretch (input + i, delayed + i, delayed + i - 1, written + i, out + i, std::min (period, samples - i),
                             (Sample) (1.0 - taps->fraction), (Sample) taps->fraction, g);
}

// One stretch between two LFO refreshes: the read offset stays, so the reads move along
// with the writes. b is one sample older than a, the far side of the interpolation.
template <bool blend>
void sweptStretch (const Sample* input, Sample* out, Sample* memory, int length, int w, int count, LfoTap tap,
                   Sample g)
{
    auto a = w - tap.offset;
    if (a < 0)
        a += length;

    auto b = a - 1;
    if (b < 0)
        b += length;

    const auto weightA = (Sample) (1.0 - tap.fraction);
    const auto weightB = (Sample) tap.fraction;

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
        Sample y;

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

// Stretches that all read at one offset: when the whole run lies straight in the ring,
// its reads and writes stay apart from end to end and it runs without further checks.
template <bool blend>
void sweptRun (const Sample* input, Sample* out, Sample* memory, int length, int w, const LfoTap* taps, int stretches,
               int samples, Sample g)
{
    constexpr auto period = AllpassStage::updatePeriod;
    auto a = w - taps[0].offset;
    if (a < 0)
        a += length;

    const auto b = a - 1;

    if (w + samples <= length && a >= 1 && a + samples <= length && (a + samples <= w || w + samples <= b))
    {
        if constexpr (blend)
            interpolatedRun (input, memory + a, memory + w, out, taps, samples, g);
        else
        {
            allpassStretch (input, memory + a, memory + w, out, samples, g);
        }

        return;
    }

    for (int k = 0, i = 0; k < stretches; ++k, i += period)
    {
        const auto count = std::min (period, samples - i);
        sweptStretch<blend> (input + i, out + i, memory, length, w, count, taps[k], g);
        w += count;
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
    lfo.counter = updatePeriod;
}

void AllpassStage::drawTaps (const double* phases, int count, LfoTap* taps) const
{
    // The cut is kept local: storing it would make the depth depend on the delays set
    // before, so one preset would not always sound the same.
    const auto depth = modDepth >= delay ? delay - 1.0 : modDepth;
    drawLfoTaps (sine, phases, count, depth, delay, 1.0, ring.size() - 2, taps);
}

void AllpassStage::updateModulation()
{
    refreshLfo (lfo, updatePeriod * modRate, [this] (const double* phases, int count, LfoTap* taps) { drawTaps (phases, count, taps); });
}

void AllpassStage::process (const Sample* input, Sample* out, int numSamples)
{
    if (! ring.isClean())
    {
        processChecked (input, out, numSamples, false);
        return;
    }

    const auto length = ring.size();
    // Delay 0 reads the oldest sample, the one about to be overwritten.
    const auto held = std::clamp (delay, 0, length - 1);
    const auto g = (Sample) gain;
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

void AllpassStage::processModulated (const Sample* input, Sample* out, int numSamples)
{
    if (! ring.isClean())
    {
        processChecked (input, out, numSamples, true);
        return;
    }

    if (interpolate)
        processSwept<true> (input, out, numSamples);
    else
        processSwept<false> (input, out, numSamples);
}

template <bool blend>
void AllpassStage::processSwept (const Sample* input, Sample* out, int numSamples)
{
    const auto length = ring.size();
    Sample* const memory = ring.data();
    const auto g = (Sample) gain;

    forEachLfoBatch<updatePeriod> (numSamples, lfo, updatePeriod * modRate, ring.position(), length,
                                   [this] (const double* phases, int count, LfoTap* taps) { drawTaps (phases, count, taps); },
                                   [input, out, memory, length, g] (int start, const LfoTap* taps, int count, int samples, int w)
                                   {
                                       forEachSameOffset<updatePeriod> (taps, count, samples, [&] (int first, int stretches, int runSamples)
                                       {
                                           const auto offset = start + first * updatePeriod;
                                           sweptRun<blend> (input + offset, out + offset, memory, length,
                                                            (w + first * updatePeriod) % length, taps + first, stretches,
                                                            runSamples, g);
                                       });
                                   });

    ring.advance (numSamples);
}

void AllpassStage::processChecked (const Sample* input, Sample* out, int numSamples, bool swept)
{
    const auto g = (Sample) gain;
    const auto length = ring.size();
    const auto held = std::clamp (delay, 0, length - 1);

    for (int i = 0; i < numSamples; ++i)
    {
        Sample y;

        if (swept)
        {
            if (lfo.counter >= updatePeriod)
                updateModulation();

            // Offset 0 reads the oldest sample, as the straight path does.
            const auto& tap = lfo.current;
            const auto ageA = tap.offset == 0 ? length : tap.offset;
            y = interpolate ? ring.read (tap.offset + 1) * (Sample) tap.fraction + ring.read (ageA) * (Sample) (1.0 - tap.fraction)
                            : ring.read (ageA);
            ++lfo.counter;
        }
        else
        {
            y = ring.read (held == 0 ? length : held);
        }

        const auto v = y * g + input[i];
        ring.write (v);
        out[i] = y - v * g;
    }

    if (! swept)
        lfo.counter = std::min (lfo.counter + numSamples, updatePeriod);
}

} // namespace vapella
