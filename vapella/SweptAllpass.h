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

// One of several swept stages in series that refresh their LFOs at the same samples: its
// ring as in SweptAllpassRun, and its LFO, moved on by increment per refresh, with the
// limits its taps are drawn with (see drawLfoTaps). The run updates position and lfo.
struct SweptAllpassStage
{
    double* memory;
    int length;
    int position;
    double gain;
    const double* sine;
    LfoState lfo;
    double increment;
    double depth;
    double delay;
    double longest;
};

// The most stages runSweptAllpassTogether takes.
constexpr int maxSweptStagesTogether = 8;

// Runs count (1..maxSweptStagesTogether) such stages in series on signal in place over
// numSamples. Every refresh draws the taps of all stages at once, one vector lane per stage.
// A few stretches go through the stages together, held in registers: side by side through a
// stage wherever each of them reads only samples written before the first of them, so that
// their chains of dependent operations overlap; one after the other elsewhere. Gives the bits
// that running the stages one after the other over the whole block gives. Returns false
// (doing nothing) where this build has no such kernel.
bool runSweptAllpassTogether (SimdLevel level, bool blend, SweptAllpassStage* stages, int count, double* signal,
                              int numSamples);

} // namespace vapella
