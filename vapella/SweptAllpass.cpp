#include "vapella/SweptAllpass.h"

#include <algorithm>
#include <cstddef>

namespace vapella
{

namespace
{

constexpr int period = SweptAllpassRun::period;

// One stretch sample by sample, every position wrapped: for stretches that cross the end of
// the ring or read samples written within the stretch itself. b is one sample older than a.
template <bool blend>
void checkedStretch (const double* input, double* out, double* memory, int length, int w, int count, LfoTap tap,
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

#if defined(__GNUC__)
 #define VAPELLA_INLINE inline __attribute__ ((always_inline))

// A few doubles, loaded and stored at any alignment: two for SSE2, four for AVX, eight for
// AVX-512, each lane computing exactly what the scalar code does.
// Lanes never cross a call (everything that takes them is inlined), so the note that wider
// vectors pass differently without AVX does not concern this file.
 #pragma GCC diagnostic ignored "-Wpsabi"

template <int lanes>
struct Lanes
{
    typedef double type __attribute__ ((vector_size (sizeof (double[lanes])), aligned (sizeof (double)), may_alias));
};

template <int lanes>
VAPELLA_INLINE typename Lanes<lanes>::type load (const double* p)
{
    return *reinterpret_cast<const typename Lanes<lanes>::type*> (p);
}

template <int lanes>
VAPELLA_INLINE void store (double* p, typename Lanes<lanes>::type x)
{
    *reinterpret_cast<typename Lanes<lanes>::type*> (p) = x;
}

template <int lanes, bool blend>
VAPELLA_INLINE void straightStretch (const double* input, double* out, const double* read, double* written, LfoTap tap,
                                     double g)
{
    const auto weightA = 1.0 - tap.fraction;
    const auto weightB = tap.fraction;

    // All reads of the stretch before any write: with a stretch's reads behind its writes
    // that order changes nothing, and it lets the loads run ahead.
    typename Lanes<lanes>::type y[(std::size_t) (period / lanes)];

    for (int j = 0; j < period / lanes; ++j)
    {
        if constexpr (blend)
            y[(std::size_t) j] = load<lanes> (read + j * lanes - 1) * weightB + load<lanes> (read + j * lanes) * weightA;
        else
            y[(std::size_t) j] = load<lanes> (read + j * lanes);
    }

    for (int j = 0; j < period / lanes; ++j)
    {
        const auto v = y[(std::size_t) j] * g + load<lanes> (input + j * lanes);
        store<lanes> (written + j * lanes, v);
        store<lanes> (out + j * lanes, y[(std::size_t) j] - v * g);
    }
}
#else
 #define VAPELLA_INLINE inline

template <int lanes, bool blend>
void straightStretch (const double* input, double* out, const double* read, double* written, LfoTap tap, double g)
{
    const auto weightA = 1.0 - tap.fraction;
    const auto weightB = tap.fraction;
    double y[period];

    for (int i = 0; i < period; ++i)
        y[i] = blend ? read[i - 1] * weightB + read[i] * weightA : read[i];

    for (int i = 0; i < period; ++i)
    {
        const auto v = y[i] * g + input[i];
        written[i] = v;
        out[i] = y[i] - v * g;
    }
}
#endif

template <int lanes, bool blend>
VAPELLA_INLINE void stretches (const SweptAllpassRun& run, const LfoTap* taps, int count, int samples)
{
    const auto* input = run.input;
    auto* out = run.output;
    auto* memory = run.memory;
    const auto length = run.length;
    const auto g = run.gain;
    auto w = run.position;

    for (int k = 0, i = 0; k < count; ++k, i += period)
    {
        const auto tap = taps[k];
        const auto n = std::min (period, samples - i);
        auto a = w - tap.offset;
        if (a < 0)
            a += length;

        // Straight: whole, no position wraps, and the reads (a - 1 .. a + 7) all precede the
        // writes in time: an offset below the period would read the stretch's own writes.
        if (n == period && tap.offset >= period && a >= 1 && a <= length - period && w <= length - period)
            straightStretch<lanes, blend> (input + i, out + i, memory + a, memory + w, tap, g);
        else
            checkedStretch<blend> (input + i, out + i, memory, length, w, n, tap, g);

        w += n;
        if (w >= length)
            w -= length;
    }
}

template <bool blend>
void stretchesBaseline (const SweptAllpassRun& run, const LfoTap* taps, int count, int samples)
{
    stretches<2, blend> (run, taps, count, samples);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define VAPELLA_WIDE_KERNELS 1

template <bool blend>
__attribute__ ((target ("avx2"))) void stretchesAvx2 (const SweptAllpassRun& run, const LfoTap* taps, int count,
                                                      int samples)
{
    stretches<4, blend> (run, taps, count, samples);
}

template <bool blend>
__attribute__ ((target ("avx512f"))) void stretchesAvx512 (const SweptAllpassRun& run, const LfoTap* taps, int count,
                                                           int samples)
{
    stretches<8, blend> (run, taps, count, samples);
}
#else
 #define VAPELLA_WIDE_KERNELS 0
#endif

#if defined(__GNUC__)
 #define VAPELLA_TOGETHER_KERNELS 1

// One whole stretch of one stage on the stretch x held in registers.
template <int lanes, bool blend>
VAPELLA_INLINE void straightInRegisters (typename Lanes<lanes>::type* x, const double* read, double* written, LfoTap tap,
                                         double g)
{
    const auto weightA = 1.0 - tap.fraction;
    const auto weightB = tap.fraction;
    typename Lanes<lanes>::type y[(std::size_t) (period / lanes)];

    for (int j = 0; j < period / lanes; ++j)
    {
        if constexpr (blend)
            y[(std::size_t) j] = load<lanes> (read + j * lanes - 1) * weightB + load<lanes> (read + j * lanes) * weightA;
        else
            y[(std::size_t) j] = load<lanes> (read + j * lanes);
    }

    for (int j = 0; j < period / lanes; ++j)
    {
        const auto v = y[(std::size_t) j] * g + x[(std::size_t) j];
        store<lanes> (written + j * lanes, v);
        x[(std::size_t) j] = y[(std::size_t) j] - v * g;
    }
}

// Where a stage writes next after count samples from position w.
VAPELLA_INLINE int advancedPosition (int w, int count, int length)
{
    w += count;
    return w >= length ? w - length : w;
}

template <int lanes, bool blend>
VAPELLA_INLINE void together (SweptAllpassStage* stages, int count, double* signal, int numSamples)
{
    constexpr auto parts = (std::size_t) (period / lanes);

    // The stages share their refresh counter: it is kept here and handed back at the end.
    auto counter = stages[0].lfo.counter;

    for (int i = 0; i < numSamples;)
    {
        if (counter >= period)
        {
            for (int k = 0; k < count; ++k)
            {
                auto& lfo = stages[k].lfo;
                const auto& stage = stages[k];
                lfo.phase = drawLfoTaps (stage.sine, lfo.phase, stage.increment, 1, stage.depth, stage.delay, 1.0,
                                         stage.longest, &lfo.current);
            }

            counter = 0;
        }

        const auto n = std::min (period - counter, numSamples - i);
        auto* stretch = signal + i;

        if (n == period)
        {
            typename Lanes<lanes>::type x[parts];

            for (int j = 0; j < (int) parts; ++j)
                x[(std::size_t) j] = load<lanes> (stretch + j * lanes);

            for (int k = 0; k < count; ++k)
            {
                auto& stage = stages[k];
                const auto tap = stage.lfo.current;
                const auto w = stage.position;
                const auto length = stage.length;
                auto a = w - tap.offset;
                if (a < 0)
                    a += length;

                if (tap.offset >= period && a >= 1 && a <= length - period && w <= length - period)
                {
                    straightInRegisters<lanes, blend> (x, stage.memory + a, stage.memory + w, tap, stage.gain);
                }
                else
                {
                    for (int j = 0; j < (int) parts; ++j)
                        store<lanes> (stretch + j * lanes, x[(std::size_t) j]);

                    checkedStretch<blend> (stretch, stretch, stage.memory, length, w, n, tap, stage.gain);

                    for (int j = 0; j < (int) parts; ++j)
                        x[(std::size_t) j] = load<lanes> (stretch + j * lanes);
                }

                stage.position = advancedPosition (w, period, length);
            }

            for (int j = 0; j < (int) parts; ++j)
                store<lanes> (stretch + j * lanes, x[(std::size_t) j]);
        }
        else
        {
            for (int k = 0; k < count; ++k)
            {
                auto& stage = stages[k];
                checkedStretch<blend> (stretch, stretch, stage.memory, stage.length, stage.position, n, stage.lfo.current,
                                       stage.gain);
                stage.position = advancedPosition (stage.position, n, stage.length);
            }
        }

        counter += n;
        i += n;
    }

    for (int k = 0; k < count; ++k)
        stages[k].lfo.counter = counter;
}

template <bool blend>
void togetherBaseline (SweptAllpassStage* stages, int count, double* signal, int numSamples)
{
    together<2, blend> (stages, count, signal, numSamples);
}

 #if VAPELLA_WIDE_KERNELS
template <bool blend>
__attribute__ ((target ("avx2"))) void togetherAvx2 (SweptAllpassStage* stages, int count, double* signal, int numSamples)
{
    together<4, blend> (stages, count, signal, numSamples);
}

template <bool blend>
__attribute__ ((target ("avx512f"))) void togetherAvx512 (SweptAllpassStage* stages, int count, double* signal,
                                                          int numSamples)
{
    together<8, blend> (stages, count, signal, numSamples);
}
 #endif
#else
 #define VAPELLA_TOGETHER_KERNELS 0
#endif

} // namespace

void runSweptAllpass (SimdLevel level, bool blend, const SweptAllpassRun& run, const LfoTap* taps, int stretchCount,
                      int samples)
{
#if VAPELLA_WIDE_KERNELS
    if (level == SimdLevel::avx512)
        return blend ? stretchesAvx512<true> (run, taps, stretchCount, samples)
                     : stretchesAvx512<false> (run, taps, stretchCount, samples);

    if (level == SimdLevel::avx2)
        return blend ? stretchesAvx2<true> (run, taps, stretchCount, samples)
                     : stretchesAvx2<false> (run, taps, stretchCount, samples);
#else
    (void) level;
#endif

    return blend ? stretchesBaseline<true> (run, taps, stretchCount, samples)
                 : stretchesBaseline<false> (run, taps, stretchCount, samples);
}

} // namespace vapella

namespace vapella
{

bool runSweptAllpassTogether (SimdLevel level, bool blend, SweptAllpassStage* stages, int count, double* signal,
                              int numSamples)
{
#if VAPELLA_TOGETHER_KERNELS
 #if VAPELLA_WIDE_KERNELS
    if (level == SimdLevel::avx512)
    {
        blend ? togetherAvx512<true> (stages, count, signal, numSamples)
              : togetherAvx512<false> (stages, count, signal, numSamples);
        return true;
    }

    if (level == SimdLevel::avx2)
    {
        blend ? togetherAvx2<true> (stages, count, signal, numSamples)
              : togetherAvx2<false> (stages, count, signal, numSamples);
        return true;
    }
 #else
    (void) level;
 #endif

    blend ? togetherBaseline<true> (stages, count, signal, numSamples)
          : togetherBaseline<false> (stages, count, signal, numSamples);
    return true;
#else
    (void) level, (void) blend, (void) stages, (void) count, (void) signal, (void) numSamples;
    return false;
#endif
}

} // namespace vapella
