#pragma once

// A few doubles side by side for the swept kernels: two for SSE2, four for AVX, eight for
// AVX-512, each lane computing exactly what the scalar code does. Lanes never cross a call
// (everything that takes them is inlined), so the note that wider vectors pass differently
// without AVX does not concern the kernels.
#if ! defined(__GNUC__)
 #error "the swept kernels are written with the vector extensions of GCC and Clang"
#endif

#include "vapella/SimdLevel.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
#endif

#include <cmath>
#include <cstddef>
#include <type_traits>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace vapella
{

// type is loaded and stored at any alignment; plain is the same vector as a value, for
// templates that hold it (which drop the type's attributes).
template <int lanes>
struct Lanes
{
    typedef double type __attribute__ ((vector_size (sizeof (double[lanes])), aligned (sizeof (double)), may_alias));
    typedef double plain __attribute__ ((vector_size (sizeof (double[lanes]))));
};

template <int lanes>
struct IntLanes
{
    typedef int type __attribute__ ((vector_size (sizeof (int[lanes]))));
};

// Loaded and stored at any alignment.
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

// Whether any lane of a comparison holds (one read: whether it holds).
template <typename Mask>
VAPELLA_INLINE bool anyOf (Mask m)
{
    if constexpr (std::is_arithmetic_v<Mask>)
    {
        return m != 0;
    }
    else
    {
        constexpr auto count = sizeof (Mask) / sizeof (m[0]);
        static_assert (count == 2 || count == 4 || count == 8, "two, four or eight lanes");

        if constexpr (count == 8)
            return anyOf (__builtin_shufflevector (m, m, 0, 1, 2, 3) | __builtin_shufflevector (m, m, 4, 5, 6, 7));
        else if constexpr (count == 4)
            return anyOf (__builtin_shufflevector (m, m, 0, 1) | __builtin_shufflevector (m, m, 2, 3));
        else
            return (m[0] | m[1]) != 0;
    }
}

// The square root of each lane, as std::sqrt rounds it (the lanes are never negative), in one
// instruction where the target has one: std::sqrt lane by lane also checks each for errno.
template <typename Values>
VAPELLA_INLINE Values squareRoots (Values x)
{
#if defined(__x86_64__) || defined(__i386__)
    constexpr auto count = sizeof (Values) / sizeof (double);

    if constexpr (count == 8)
        return (Values) __builtin_ia32_sqrtpd512_mask ((__v8df) x, (__v8df) x, -1, _MM_FROUND_CUR_DIRECTION);
    else if constexpr (count == 4)
        return (Values) __builtin_ia32_sqrtpd256 ((__v4df) x);
    else
        return (Values) _mm_sqrt_pd ((__m128d) x);
#else
    Values roots;
    for (std::size_t k = 0; k < sizeof (Values) / sizeof (double); ++k)
        roots[k] = std::sqrt (x[k]);
    return roots;
#endif
}

} // namespace vapella
