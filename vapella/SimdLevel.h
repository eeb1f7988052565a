#pragma once

namespace vapella
{

// How wide the swept kernels may go on this processor. The build targets plain x86-64, so
// the wider forms are chosen at run time; every level gives the same bits, because each
// lane does the baseline's multiplies and adds in the baseline's order (the DSP is built
// without fused multiply-add).
enum class SimdLevel
{
    baseline, // SSE2 on x86-64, plain loops elsewhere
    avx2,
    avx512
};

// Marks a plain loop to be built for each level, the processor's widest chosen when the
// plug-in loads. Only for loops whose output samples are each computed alone, in the order
// the source gives: every width then gives the same bits. Sanitizer builds keep the plain
// version alone, the baseline that they check.
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define VAPELLA_EVERY_LEVEL __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
 #define VAPELLA_EVERY_LEVEL
#endif

// The widest level this processor runs, looked up once per process.
SimdLevel availableSimdLevel();

// Whether this processor runs the kernels of level.
bool runsSimdLevel (SimdLevel level);

} // namespace vapella
