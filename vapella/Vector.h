#pragma once

// Two doubles per instruction where the target has SSE2 (every x86-64 processor); other
// targets take the plain loops that follow each vector loop and give the same results.
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define VAPELLA_SSE2 1
#else
 #define VAPELLA_SSE2 0
#endif

namespace vapella
{

// Asks for the cache lines of count doubles from first onward, so that a unit about to run
// finds its delay memory in cache instead of stalling on each first touch.
inline void prefetchSamples (const double* first, int count)
{
    constexpr int samplesPerLine = 8;

    for (int i = 0; i < count; i += samplesPerLine)
    {
#if defined(__GNUC__)
        __builtin_prefetch (first + i);
#elif VAPELLA_SSE2
        _mm_prefetch (reinterpret_cast<const char*> (first + i), _MM_HINT_T0);
#endif
    }
}

} // namespace vapella
