#pragma once

// Two doubles or four floats per instruction where the target has SSE2 (every x86-64
// processor); other targets take the plain loops that follow each vector loop and give the
// same results.
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define VAPELLA_SSE2 1
#else
 #define VAPELLA_SSE2 0
#endif
