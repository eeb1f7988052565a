#pragma once

#include "vapella/LfoStretches.h"
#include "vapella/SimdLevel.h"

#include <algorithm>

namespace vapella
{

// The two forms of the allpass, for an input x and the delayed sample y read from the ring:
//   Schroeder:  v = y g + x into the ring, y - v g out;
//   normalised: x k + y g into the ring, y k - x g out, with k = sqrt (1 - g^2).
// Both have the same response, the normalised state k times the Schroeder one. The
// normalised form is a rotation of input and read into write and output, so it hands on
// exactly the energy it takes in whatever g does meanwhile; a Schroeder state written under
// one g and read under another does not (see AllpassStage::setGain).
enum class AllpassForm
{
    schroeder,
    normalised
};

// One sample of the allpass in form, or a vector of them: returns the output and puts what
// goes into the ring in written.
template <AllpassForm form, typename Samples>
inline Samples allpassStep (Samples x, Samples y, double g, double k, Samples& written)
{
    if constexpr (form == AllpassForm::schroeder)
    {
        (void) k;
        written = y * g + x;
        return y - written * g;
    }
    else
    {
        written = x * k + y * g;
        return y * k - x * g;
    }
}

// The inner loop of a swept allpass stage: stretches of `period` samples, stretch k reading
// its ring through taps[k] and the last one cut to fit `samples`. The ring is memory[0,
// length), written from position w on; output may be the input. Each sample runs
//   y = ring[a - 1] x weightB + ring[a] x weightA   (blend; else y = ring[a] x weightA)
//   output = allpassStep (x, y), writing ring[w], in the run's form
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
    AllpassForm form = AllpassForm::schroeder;
    // k = sqrt (1 - gain^2), what the normalised form passes straight through.
    double through = 0.0;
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

// Swept stages in series that refresh their LFOs at the same samples and run in one form,
// stage k in lane k of each array: its ring memory[k][0, length[k]), written from
// position[k] on, its gain and what its normalised form passes through (see
// SweptAllpassRun), and its LFO, whose phase moves on by increment per refresh and whose
// taps are drawn with depth, delay and longest (see drawLfoTaps), read unscaled; offset and
// fraction hold the tap of the last refresh, counter the samples since it. A run updates
// position, phase, offset, fraction and counter; it fills the lanes beyond count with idle
// stages.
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
    alignas (64) double through[most];
    alignas (64) double fraction[most];
    alignas (32) int offset[most];
    alignas (32) int position[most];
    alignas (32) int length[most];
    double* memory[most];
    const double* sine;
    int count;
    int counter;
    AllpassForm form = AllpassForm::schroeder;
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
