#pragma once

#include "vapella/LfoStretches.h"
#include "vapella/SimdLevel.h"

#include <algorithm>

namespace vapella
{

// The inner loop of a swept allpass stage: stretches of `period` samples, stretch k reading
// its ring through taps[k] and the last one cut to fit `samples`. The ring is memory[0,
// length), written from position w on; output may be the input. Each sample runs
//   y = ring[a - 1] x weightB + ring[a] x weightA   (blend; else y = ring[a] x weightA)
//   v = y x g + x;  ring[w] = v;  output = y - v x g
// with a the position `offset` samples behind w and the weights of the tap (see
// tapWeights). A whole stretch whose reads lie straight in the ring and behind its own
// writes runs as one vector of eight lanes, as wide as level allows; any other stretch runs
// sample by sample. Every level gives the same bits.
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

// Copies the first period samples of a ring of length samples to just past its end (the
// ring's own samples stay as they are, however short it is).
inline void mirrorRingStart (double* memory, int length)
{
    double start[SweptAllpassRun::period];
    std::copy (memory, memory + SweptAllpassRun::period, start);
    std::copy (start, start + SweptAllpassRun::period, memory + length);
}

// The most stages runSweptAllpassTogether takes.
constexpr int maxSweptStagesTogether = 8;

// Swept stages in series that refresh their LFOs at the same samples, stage k in lane k of
// each array: its ring memory[k][0, length[k]), written from position[k] on, its gain, and
// its LFO, whose phase moves on by increment per refresh and whose taps are drawn with
// depth, delay and longest (see drawLfoTaps), read unscaled; offset and fraction hold the tap
// of the last refresh, counter the samples since it. A run updates position, phase, offset,
// fraction and counter; it fills the lanes beyond count with idle stages.
//
// Each ring is followed by spare samples that mirror its first ones (see mirrorRingStart),
// so that a stretch whose reads cross the end of the ring reads on straight; the mirror must
// be in step when a run starts, and the run keeps it so as it writes.
struct SweptAllpassStages
{
    static constexpr int most = maxSweptStagesTogether;
    static constexpr int spare = SweptAllpassRun::period;

    alignas (64) double phase[most];
    alignas (64) double increment[most];
    alignas (64) double depth[most];
    alignas (64) double delay[most];
    alignas (64) double longest[most];
    alignas (64) double gain[most];
    alignas (64) double fraction[most];
    alignas (32) int offset[most];
    alignas (32) int position[most];
    alignas (32) int length[most];
    double* memory[most];
    const double* sine;
    int count;
    int counter;
};

// Runs stages.count (1..maxSweptStagesTogether) stages in series on signal in place over
// numSamples. Every refresh draws the taps of all stages at once, one vector lane per stage.
// A few stretches go through the stages together, held in registers: side by side through a
// stage wherever each of them reads only samples written before the first of them, so that
// their chains of dependent operations overlap; one after the other elsewhere. Gives the bits
// that running the stages one after the other over the whole block gives. Returns false
// (doing nothing) where this build has no such kernel.
bool runSweptAllpassTogether (SimdLevel level, bool blend, SweptAllpassStages& stages, double* signal, int numSamples);

} // namespace vapella
