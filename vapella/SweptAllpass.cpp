#include "vapella/SweptAllpass.h"

#include <algorithm>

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
 // Lanes never cross a call (everything that takes one is inlined), so the note that a
 // wider vector passes differently without AVX-512 does not concern this file.
 #pragma GCC diagnostic ignored "-Wpsabi"

// Eight doubles, loaded and stored at any alignment. The compiler lowers each operation to
// as many instructions as the enclosing function's target needs (four SSE2 pairs, two AVX
// quads, one AVX-512 octet), each lane computing exactly what the scalar code does.
typedef double Lanes __attribute__ ((vector_size (8 * sizeof (double)), aligned (sizeof (double)), may_alias));

VAPELLA_INLINE Lanes load (const double* p) { return *reinterpret_cast<const Lanes*> (p); }
VAPELLA_INLINE void store (double* p, Lanes x) { *reinterpret_cast<Lanes*> (p) = x; }

template <bool blend>
VAPELLA_INLINE void straightStretch (const double* input, double* out, const double* read, double* written, LfoTap tap,
                                     double g)
{
    Lanes y;

    if constexpr (blend)
        y = load (read - 1) * tap.fraction + load (read) * (1.0 - tap.fraction);
    else
        y = load (read);

    const auto v = y * g + load (input);
    store (written, v);
    store (out, y - v * g);
}
#else
 #define VAPELLA_INLINE inline

template <bool blend>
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

template <bool blend>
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
            straightStretch<blend> (input + i, out + i, memory + a, memory + w, tap, g);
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
    stretches<blend> (run, taps, count, samples);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define VAPELLA_WIDE_KERNELS 1

template <bool blend>
__attribute__ ((target ("avx2"))) void stretchesAvx2 (const SweptAllpassRun& run, const LfoTap* taps, int count,
                                                      int samples)
{
    stretches<blend> (run, taps, count, samples);
}

template <bool blend>
__attribute__ ((target ("avx512f"))) void stretchesAvx512 (const SweptAllpassRun& run, const LfoTap* taps, int count,
                                                           int samples)
{
    stretches<blend> (run, taps, count, samples);
}
#else
 #define VAPELLA_WIDE_KERNELS 0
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
