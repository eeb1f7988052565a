#pragma once

namespace vapella
{

// Asks the cache for the line that holds p (a hint: never faults, whatever p is). An asm
// statement, not __builtin_prefetch: GCC 12 drops the builtin where it inlines it from some
// templates (DelayRing's, the LFOs'), leaving nothing of the prefetch. A read hint also
// where the line is to be written: the write hint is not in the baseline instruction set.
inline void prefetchLine (const void* p)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile ("prefetcht0 %0" : : "m" (*static_cast<const char*> (p)));
#else
    __builtin_prefetch (p);
#endif
}

} // namespace vapella
