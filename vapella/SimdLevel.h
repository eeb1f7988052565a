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

// The widest level this processor runs, looked up once per process.
SimdLevel availableSimdLevel();

// Whether this processor runs the kernels of level.
bool runsSimdLevel (SimdLevel level);

} // namespace vapella
