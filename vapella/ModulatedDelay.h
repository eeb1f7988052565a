#pragma once

#include "vapella/DelayRing.h"
#include "vapella/LfoStretches.h"
#include "vapella/SampleBuffer.h"
#include "vapella/SimdLevel.h"
#include "vapella/StartPhaseGenerator.h"
#include "vapella/SweptReadBound.h"

namespace vapella
{

// A ring-buffer delay whose read position a sine LFO sweeps, read with linear
// interpolation. The modulation is refreshed every updatePeriod samples; a new delay,
// depth or rate takes effect at the next refresh. With depth 0 it is a plain integer delay
// (delay 0 passes the input through).
//
// prepare() allocates the ring for the longest delay the owner can ask for, plus one
// block, so that a whole block is written before any of it is read; reads are kept inside
// the longest delay whatever the settings, so a setting beyond it is cut, never read out
// of bounds. The ring uses all of that memory: a delay set longer reads the history the
// memory still holds, as a delay line does, and moving the delay never moves the memory.
//
// The ring holds Sample: double, or float where a unit streams through a long memory and
// half the bytes per sample are worth the rounding: the late lines. A line stores the signal
// itself, so each rounding is a part in 1.7e7 of the sample it rounds and nothing cancels it
// into prominence: what the line hands on is that sample, not a small difference of large
// states, as an allpass's output is (AllpassStage keeps those in double precision). The
// roundings do add up along a decaying tail: against a double ring, a 60 s tail through a
// 10 ms line drifts by about 5e-6 (-106 dB). The interpolation and the output are double
// precision.
template <typename Sample = double>
class ModulatedDelay
{
public:
    static constexpr int updatePeriod = 8;

    ModulatedDelay (int delaySamples, StartPhaseGenerator& startPhases);

    // Allocates and zeroes the ring for delays up to maxDelaySamples (modulation included)
    // and the output for blocks up to blockSize. Not for the audio thread.
    void prepare (int maxDelaySamples, int blockSize);

    // Silences the delay at once; the old samples are zeroed later (see DelayRing).
    // Positions, phase and settings stay.
    void clear()
    {
        ring.clear();
        credit = {};
    }
    int zeroStale (int maxSamples) { return ring.zeroStale (maxSamples); }
    int staleSamples() const { return ring.staleSamples(); }

    void setDelay (int samples) { delay = samples; }
    void setModDepth (double samples) { modDepth = samples; }
    void setModRate (double cyclesPerSample) { modRate = cyclesPerSample; }

    // A delay inside a feedback loop bounds its swept reads (see boundReads).
    void setBoundsSweptReads (bool shouldBound) { boundsSweptReads = shouldBound; }

    // Advances the LFO by one refresh period and recomputes the read position.
    void updateModulation();

    // numSamples must not exceed the prepared block size. The output goes to getOutput()
    // from first on.
    void process (const double* input, int numSamples, int first = 0);
    const double* getOutput() const { return output.data(); }

    // process in steps, for an owner that needs some results of a block before it has the
    // block's input: write() the block and read() its outputs, each read naming the ring
    // position its first sample is written at (nextPosition() before the write) and where
    // in the output it goes. Reads come in the order of the samples; before the write, only
    // the first readableFirst() of them.
    int nextPosition() const { return ring.position(); }
    void write (const double* input, int numSamples);
    void read (int position, int numSamples, int first);

    // How many of the next samples read only samples written before them: as many as the
    // nearest tap lies back (a refresh less where the reads are bounded, see boundReads),
    // none while the ring holds stale samples (a write silences the ones its block reads).
    int readableFirst() const;

    // Asks the cache for what the next numSamples samples read and overwrite.
    void prefetch (int numSamples) const;

    // The vector width of the reads (see ReverbController::setSimdLevel).
    void setSimdLevel (SimdLevel level) { simdLevel = runnableSimdLevel (level); }
    SimdLevel getSimdLevel() const { return simdLevel; }

private:
    // Moves the LFO on from phase by count refreshes of increment, drawing their taps;
    // returns the last phase.
    double drawTaps (double phase, double increment, int count, LfoTap* taps) const;

    // Scales the count taps of a batch whose first refresh starts at ring position newest so
    // that each refresh's reads hand back no more energy than the samples its read head
    // passes over (see SweptReadBound). The reads and those samples must be written already.
    void boundReads (int newest, LfoTap* taps, int count, double increment);
    bool boundsSweep() const { return boundsSweptReads && modDepth != 0.0; }

    // Zeroes the stale samples among every read a block of numSamples can make, whatever
    // its LFO does, so that reading them directly gives silence (see DelayRing).
    void silenceStaleSweep (int numSamples);

    DelayRing<Sample> ring;
    SampleBuffer<double> output;
    int longestDelay = 0;
    int longestBlock = 1;
    LfoState lfo { updatePeriod, 0.0, { 0, 0.0 } };
    int delay = 0;
    double modDepth = 0.0;
    double modRate = 0.0;
    bool boundsSweptReads = false;
    SweepCredit credit;
    const double* sine = nullptr;
    SimdLevel simdLevel = availableSimdLevel();
};

} // namespace vapella
