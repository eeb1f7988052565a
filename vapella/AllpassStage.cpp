#include "vapella/AllpassStage.h"

#include "vapella/LfoStretches.h"
#include "vapella/SineTable.h"
#include "vapella/Vector.h"

#include <algorithm>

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
    int i = 0;

#if VAPELLA_SSE2
    const auto weightsA = _mm_set1_pd (weightA);
    const auto weightsB = _mm_set1_pd (weightB);
    const auto gains = _mm_set1_pd (g);

    for (; i + 2 <= count; i += 2)
    {
        const auto y = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (b + i), weightsB), _mm_mul_pd (_mm_loadu_pd (a + i), weightsA));
        const auto v = _mm_add_pd (_mm_mul_pd (y, gains), _mm_loadu_pd (input + i));
        _mm_storeu_pd (written + i, v);
        _mm_storeu_pd (out + i, _mm_sub_pd (y, _mm_mul_pd (v, gains)));
    }
#endif

    for (; i < count; ++i)
    {
        const auto y = b[i] * weightB + a[i] * weightA;
        const auto v = y * g + input[i];
        written[i] = v;
        out[i] = y - v * g;
    }
}

// One stretch between two LFO refreshes: the read offset stays, so the reads move along
// with the writes. b is one sample older than a, the far side of the interpolation.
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
    const double longest = ring.size() - 2;

    for (int k = 0; k < count; ++k)
    {
        auto d = depth * sineAt (sine, phases[k]) + delay;

        if (d <= 0.0)
            d = 1.0;
        if (d > longest)
            d = longest;

        const auto whole = (int) d;
        taps[k] = { whole, d - whole };
    }
}

void AllpassStage::updateModulation()
{
    lfo.phase = advanceLfoPhase (lfo.phase, updatePeriod * modRate);
    drawTaps (&lfo.phase, 1, &lfo.current);
    lfo.counter = 0;
}

void AllpassStage::prefetch (int numSamples) const
{
    const auto length = ring.size();
    const auto* memory = ring.data();
    const auto w = ring.position();
    const auto reach = modulated ? lfo.current.offset + 1 : std::clamp (delay, 0, length - 1);
    const auto r = w >= reach ? w - reach : w - reach + length;

    for (auto start : { w, r })
    {
        const auto first = std::min (numSamples + 1, length - start);
        prefetchSamples (memory + start, first);
        prefetchSamples (memory, numSamples + 1 - first);
    }
}

void AllpassStage::process (const double* input, double* out, int numSamples)
{
    if (! ring.isClean())
    {
        processChecked (input, out, numSamples, false);
        return;
    }

    const auto length = ring.size();
    // Delay 0 reads the oldest sample, the one about to be overwritten.
    const auto held = std::clamp (delay, 0, length - 1);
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
            allpassStretch (input + i, memory + r, memory + w, out + i, count, gain);
        }
        else
        {
            // Read and write meet: the whole ring is the delay.
            count = 1;
            const auto y = memory[r];
            const auto v = input[i] + gain * y;
            memory[w] = v;
            out[i] = y - gain * v;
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
void AllpassStage::processSwept (const double* input, double* out, int numSamples)
{
    const auto length = ring.size();
    double* const memory = ring.data();
    const auto g = gain;

    forEachLfoStretch<updatePeriod> (numSamples, lfo, updatePeriod * modRate, ring.position(), length,
                                     [this] (const double* phases, int count, LfoTap* taps) { drawTaps (phases, count, taps); },
                                     [input, out, memory, length, g] (int start, int count, LfoTap tap, int w)
                                     { sweptStretch<blend> (input + start, out + start, memory, length, w, count, tap, g); });

    ring.advance (numSamples);
}

void AllpassStage::processChecked (const double* input, double* out, int numSamples, bool swept)
{
    const auto length = ring.size();
    const auto held = std::clamp (delay, 0, length - 1);

    for (int i = 0; i < numSamples; ++i)
    {
        double y;

        if (swept)
        {
            if (lfo.counter >= updatePeriod)
                updateModulation();

            // Offset 0 reads the oldest sample, as the straight path does.
            const auto& tap = lfo.current;
            const auto ageA = tap.offset == 0 ? length : tap.offset;
            y = interpolate ? ring.read (tap.offset + 1) * tap.fraction + ring.read (ageA) * (1.0 - tap.fraction)
                            : ring.read (ageA);
            ++lfo.counter;
        }
        else
        {
            y = ring.read (held == 0 ? length : held);
        }

        const auto v = y * gain + input[i];
        ring.write (v);
        out[i] = y - v * gain;
    }

    if (! swept)
        lfo.counter = std::min (lfo.counter + numSamples, updatePeriod);
}

} // namespace vapella
