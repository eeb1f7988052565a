/*
 * Finds the widest vector level this x86 processor runs, once per process through a function-local
 * static. Callers can check or clamp a requested level against it; other targets get baseline.
 */
#include "vapella/SimdLevel.h"

namespace vapella
{

namespace
{

SimdLevel detectSimdLevel()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx512f"))
        return SimdLevel::avx512;

    if (__builtin_cpu_supports ("avx2"))
        return SimdLevel::avx2;
#endif

    return SimdLevel::baseline;
}

} // namespace

SimdLevel availableSimdLevel()
{
    static const auto level = detectSimdLevel();
    return level;
}

bool runsSimdLevel (SimdLevel level)
{
    // Relies on the enum's order: on an AVX2-only processor, avx512 gives false.
    return (int) level <= (int) availableSimdLevel();
}

SimdLevel runnableSimdLevel (SimdLevel level)
{
    return runsSimdLevel (level) ? level : availableSimdLevel();
}

} // namespace vapella
