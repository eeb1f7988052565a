#pragma once

#include "vapella/BoundedAllpass.h"
#include "vapella/DelayRing.h"
#include "vapella/LfoStretches.h"
#include "vapella/SimdLevel.h"
#include "vapella/StartPhaseGenerator.h"
#include "vapella/SweptAllpass.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vapella
{

// One Schroeder allpass, (z^-D - g) / (1 - g z^-D), optionally with its delay swept by a
// sine LFO (refreshed every 8 samples) and read with or without linear interpolation.
// g = 0 makes it a pure delay of D samples.
//
// The samples between two refreshes read a fixed offset behind the write position, so they
// run as one straight stretch (see SweptAllpass); the refreshes of a block are drawn ahead
// of it in one batch.
//
// A stage inside a feedback loop (setScalesSweptReads) sweeps as a normalised allpass with
// its reads bounded by what they pass over, so it never returns more than it is fed (see
// BoundedAllpass).
//
// The state is double precision: it grows like 1 / (1 - g), so near g = 1 single precision
// would lose the output to cancellation.
class AllpassStage
{
public:
    static constexpr int updatePeriod = 8;

    explicit AllpassStage (StartPhaseGenerator& startPhases);

    // Allocates and zeroes the ring for delays up to maxDelaySamples, with room for the
    // modulation to reach twice that. Not for the audio thread.
    void prepare (int maxDelaySamples);

    // Silences the stage at once; the old samples are zeroed later (see DelayRing).
    void clear()
    {
        played = false;
        ring.clear();
        bound = {};
    }
    int zeroStale (int maxSamples) { return ring.zeroStale (maxSamples); }
    int staleSamples() const { return ring.staleSamples(); }

    void setDelay (int samples);
    int getDelay() const { return delay; }
    // A Schroeder state holds what passed through scaled by 1 / k of the gain it was written
    // under (k = sqrt (1 - g^2)): read under another gain, the stage gives back more than it
    // took, without bound after a gain of 1, under which it adds up its input. So a gain that
    // moves while the stage holds sound turns it normalised, its state converted at the gain
    // before the move. Once the gain has been still for as many samples as the stage's memory
    // holds (converting back then costs at most a multiply a sample, however often a host
    // moves it), the stage returns to the Schroeder form at that very sample.
    void setGain (double g);
    bool isGainMoving() const { return gainMoving; }

    // How many of the next numSamples run before a moved gain settles (all where it does not).
    int samplesBeforeSettling (int numSamples) const
    {
        return gainMoving ? std::min (numSamples, settleSamples - stillSamples) : numSamples;
    }

    void setModDepth (double samples);
    void setModRate (double cyclesPerSample) { modRate = cyclesPerSample; }
    void setInterpolate (bool shouldInterpolate) { interpolate = shouldInterpolate; }
    // Either may move the stage between its Schroeder and normalised forms, whose states
    // stand for the signal on different scales: the stored samples are converted at once.
    void setModulated (bool shouldModulate) { switchForm (shouldModulate, scalesSweptReads); }
    void setScalesSweptReads (bool shouldScale) { switchForm (modulated, shouldScale); }
    bool isModulated() const { return modulated; }

    // The width of the swept kernels, at most what the processor runs (the widest by
    // default); every width gives the same output.
    void setSimdLevel (SimdLevel level);

    // The fixed-delay allpass; output may be the input.
    void process (const double* input, double* output, int numSamples);

    // The swept allpass; output may be the input.
    void processModulated (const double* input, double* output, int numSamples);

    // Runs count swept stages in series on signal in place, as processModulated stage after
    // stage would: a few stretches at a time across the stages (see SweptAllpass and
    // BoundedAllpass), held in registers from stage to stage. The stages must refresh together
    // with the first (refreshesWith), and no moved gain may settle before the last sample.
    static void processModulatedTogether (AllpassStage* stages, int count, double* signal, int numSamples);

    // Hands the stage over to lane k of run, a run of stages together, its LFO and write
    // position included; takeLane takes them back after the run has moved them on, for a
    // clean ring (the lanes write the ring themselves) that waits for no refit.
    void fillLane (SweptAllpassStages& run, int k);
    void takeLane (const SweptAllpassStages& run, int k);

    // The same for the bounded stages of a loop.
    void fillLane (BoundedAllpassStages& run, int k);
    void takeLane (const BoundedAllpassStages& run, int k);
    bool boundsSweep() const { return runsBounded(); }

    bool isClean() const { return ring.isClean(); }
    bool waitsForRefit() const { return refitDue; }
    bool interpolates() const { return interpolate; }
    SimdLevel getSimdLevel() const { return simdLevel; }

    // Whether this stage and other both sweep, alike bounded or not, refresh their LFOs at
    // the same samples, read alike and run in one form, so that they can run together.
    bool refreshesWith (const AllpassStage& other) const
    {
        return modulated && other.modulated && scalesSweptReads == other.scalesSweptReads
            && gainMoving == other.gainMoving && lfo.counter == other.lfo.counter && interpolate == other.interpolate
            && simdLevel == other.simdLevel;
    }

    // Asks the cache for what the next numSamples samples read and overwrite.
    void prefetch (int numSamples) const;

    // Advances the LFO by one refresh period and recomputes the read offsets.
    void updateModulation();

private:
    // The normalised form runs where the stage sweeps inside a loop (processBounded), and
    // while its gain moves.
    bool runsBounded() const { return modulated && scalesSweptReads; }
    bool runsNormalised() const { return runsBounded() || gainMoving; }
    AllpassForm form() const { return runsNormalised() ? AllpassForm::normalised : AllpassForm::schroeder; }
    double through() const { return std::sqrt (std::max (0.0, 1.0 - gain * gain)); }
    void switchForm (bool shouldModulate, bool shouldScale);

    // Brings the stored samples to the scale of the form, at the gain in force.
    void convertState (AllpassForm to);

    // What both kinds of run take of lane k: the ring, gain, LFO and write position.
    template <typename Run>
    void fillSweep (Run& run, int k);

    // The bodies of process and processModulated.
    void runPlain (const double* input, double* output, int numSamples);
    void runModulated (const double* input, double* output, int numSamples);

    // Runs run while the gain moves, counting the samples it stays still, in two pieces where
    // it settles within the call. Kept apart from the calls of a still gain, which then take
    // no frame of their own.
    [[gnu::cold]] void runWhileGainMoves (void (AllpassStage::*run) (const double*, double*, int), const double* input,
                                          double* out, int numSamples);

    // Counts samples run since the gain moved, settling it when they are enough.
    void countStill (int numSamples)
    {
        if (gainMoving && (stillSamples += numSamples) >= settleSamples)
            settleGain();
    }

    // Back to the Schroeder form, unless the stage sweeps in a loop.
    void settleGain();

    // Moves the LFO on from phase by count refreshes of increment, drawing their taps;
    // returns the last phase.
    double drawTaps (double phase, double increment, int count, LfoTap* taps) const;
    template <bool blend>
    void processSwept (const double* input, double* output, int numSamples);

    // The swept stages of a loop, count of them from stages, bounded (see BoundedAllpass).
    static void processBounded (AllpassStage* stages, int count, double* signal, int numSamples);

    // The depth in force: cut below the delay, so the swept read never reaches the write.
    double depthInForce() const { return modDepth >= delay ? delay - 1.0 : modDepth; }

    // Keeps the ring as long as the reads of the delay and depth set reach (see
    // DelayRing::setLength), and as long as the tap in force reads: the one place the ring's
    // length changes after prepare, which keeps every tap inside it (see tapLiesInRing).
    void fitRing();
    void refitIfDue();

    // Zeroes the stale samples that samples start .. start + samples - 1 of the block read
    // at age (counted from each one's own write), so the straight paths read them as silence.
    void silenceStaleReads (int age, int start, int samples);

    // The same for the stretches of a swept run through taps.
    void silenceStaleTaps (const LfoTap* taps, int stretches, int start, int samples);

    // The same for every read a swept block of numSamples can make, whatever its LFO does.
    void silenceStaleSweep (int numSamples);

    DelayRing<double> ring;
    LfoState lfo { updatePeriod, 0.0, { 0, 0.0 } };
    int delay = 100;
    double gain = 0.0;
    double modDepth = 0.0;
    double modRate = 0.0;
    bool interpolate = true;
    bool modulated = false;
    bool scalesSweptReads = false;
    // Whether the stage may hold sound: it has run since it was prepared or cleared.
    bool played = false;
    bool gainMoving = false;
    int stillSamples = 0;
    int settleSamples = 1;
    // The ring is longer than the settings reach, for a tap in force drawn before they
    // changed; the first call after that tap's stretch brings it down.
    bool refitDue = false;
    SimdLevel simdLevel = availableSimdLevel();
    const double* sine = nullptr;

    // The bound of the sweep inside a loop.
    SweepBound bound;
};

} // namespace vapella
