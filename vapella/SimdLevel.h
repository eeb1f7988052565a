#pragma once

namespace vapella
{

// How wide the vector code may go on this processor. The build targets plain x86-64, so
// the wider forms are chosen at run time; every level gives the same bits, because each
// lane does the baseline's multiplies and adds in the baseline's order (the DSP is built
// without fused multiply-add). A unit runs the widest level unless its owner sets another,
// which lets a test play the same network at every level.
enum class SimdLevel
{
    baseline, // SSE2 on x86-64, plain loops elsewhere
    avx2,
    avx512
};

// The widest level this processor runs, looked up once per process.
SimdLevel availableSimdLevel();

// Whether this processor runs the kernels of level.
bool runsSimdLevel (SimdLevel level);

// level where this processor runs it, else the widest it runs.
SimdLevel runnableSimdLevel (SimdLevel level);

// Marks a plain loop for runAtLevel, which builds it into a function for each level.
#define VAPELLA_LOOP inline __attribute__ ((always_inline))

// Marks a function that takes or returns vectors of a kernel's width: always inlined into the
// kernel built for that width. Called across that boundary, a vector would be passed as the
// caller's target does and taken as the callee's does.
#define VAPELLA_INLINE inline __attribute__ ((always_inline))

#if defined(__GNUC__) && defined(__x86_64__)
namespace simd
{

// loop built into one function for each level: the compiler vectorises it as wide as the
// level allows.
template <auto loop, typename... Arguments>
__attribute__ ((target ("avx512f"))) auto atAvx512 (Arguments... arguments)
{
    return loop (arguments...);
}

template <auto loop, typename... Arguments>
__attribute__ ((target ("avx2"))) auto atAvx2 (Arguments... arguments)
{
    return loop (arguments...);
}

template <auto loop, typename... Arguments>
auto atBaseline (Arguments... arguments)
{
    return loop (arguments...);
}

} // namespace simd
#endif

// Runs loop (arguments...) as built for level (one the processor runs). Only for plain
// loops whose output samples are each computed alone, in the order the source gives: every
// width then gives the same bits. Sanitizer builds vectorise none of them (their checks
// stand between the loads), so a build without them is where the widths differ in code.
template <auto loop, typename... Arguments>
auto runAtLevel (SimdLevel level, Arguments... arguments)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (level == SimdLevel::avx512)
        return simd::atAvx512<loop> (arguments...);

    if (level == SimdLevel::avx2)
        return simd::atAvx2<loop> (arguments...);

    return simd::atBaseline<loop> (arguments...);
#else
    (void) level;
    return loop (arguments...);
#endif
}

} // namespace vapella
