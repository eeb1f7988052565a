#pragma once

#include "vapella/LfoStretches.h"
#include "vapella/SimdLevel.h"

namespace vapella
{

// The inner loop of a swept allpass stage: stretches of `period` samples, stretch k reading
// its ring through taps[k] and the last one cut to fit `samples`. The ring is memory[0,
// length), written from position w on; output may be the input. Each sample runs
//   y = ring[a - 1] x fraction + ring[a] x (1 - fraction)   (blend; else y = ring[a])
//   v = y x g + x;  ring[w] = v;  output = y - v x g
// with a the position `offset` samples behind w. A whole stretch whose reads lie straight
// in the ring and behind its own writes runs as one vector of eight lanes, as wide as level
// allows; any other stretch runs sample by sample. Every level gives the same bits.
struct SweptAllpassRun
{
    static constexpr int period = 8;

    const double* input;
    double* output;
    double* memory;
    int length;
    int position;
    double gain;
};

void runSweptAllpass (SimdLevel level, bool blend, const SweptAllpassRun& run, const LfoTap* taps, int stretches,
                      int samples);

} // namespace vapella
