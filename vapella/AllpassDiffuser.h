#pragma once

#include "vapella/AllpassStage.h"
#include "vapella/SampleBuffer.h"

#include <array>
#include <cstddef>
#include <vector>

namespace vapella
{

// Up to eight allpass stages in series, laid out from a seeded sequence: randomValues
// 0..7 spread the stage delays between 0.1 and 1 times the base delay on a logarithmic
// scale, 8..15 and 16..23 scale each stage's modulation depth and rate by 0.85..1.15.
class AllpassDiffuser
{
public:
    static constexpr int maxStages = 8;
    static constexpr int initialSeed = 23456;

    explicit AllpassDiffuser (StartPhaseGenerator& startPhases);

    // Sizes every stage for base delays up to maxBaseDelaySamples and blocks up to
    // blockSize, zeroed. Not for the audio thread.
    void prepare (int maxBaseDelaySamples, int blockSize);

    // Silences every stage at once (see DelayRing); layout, phases and settings stay.
    void clear();
    int zeroStale (int maxSamples);
    int staleSamples() const;

    void setSampleRate (int newSampleRate);
    void setSeed (int newSeed) { seed = newSeed; }
    void setCross (double newCross) { cross = newCross; }
    void setStageCount (int count) { stageCount = count; }
    void setBaseDelay (int samples) { baseDelay = samples; }
    void setGain (double g);
    void setInterpolate (bool shouldInterpolate);
    void setModulated (bool shouldModulate);
    // For stages inside a feedback loop (see AllpassStage).
    void setScalesSweptReads (bool shouldScale);

    // The vector width of every stage (see AllpassStage::setSimdLevel).
    void setSimdLevel (SimdLevel level);

    // Depth in samples and rate in Hz, each scaled per stage by its factor.
    void setModAmount (double samples);
    void setModRate (double hz);

    // What a sequence of sequenceLength values lays out for a stage: its delay for a base
    // delay, and the factor its modulation depth takes.
    static int stageDelay (const double* sequence, int stage, int baseDelay);
    static double depthFactor (const double* sequence, int stage);
    static constexpr int sequenceLength = 3 * maxStages;

    // Draws the sequence of seed and cross, then lays out the delays, depths and rates.
    void reseed();
    void updateDelays();

    // Runs stages 0..stageCount-1 in series and returns their result, valid until the next
    // call. numSamples must not exceed the prepared block size. The stages beyond stageCount
    // keep their memory untouched. A stage whose moved gain settles within a call changes
    // its form there (see AllpassStage::setGain): the call is cut at that sample, so that
    // stages run together share their form throughout.
    const double* process (const double* input, int numSamples);

    // The same on signal itself, which the stages' result replaces.
    void processInPlace (double* signal, int numSamples);

    // Asks the cache for what the running stages read and overwrite in the next numSamples;
    // owners call it a unit ahead, so the memory arrives while other work runs.
    void prefetch (int numSamples) const;

    // The stage with its state as it stands.
    const AllpassStage& getStage (int index)
    {
        settle();
        return stages[(std::size_t) index];
    }

private:
    // Hands the state of a kept run back to its stages (see run).
    void settle();

    // Runs the stages as the run kept from call to call, or starts keeping one; false where
    // the stages cannot run so.
    bool runKept (int count, double* signal, int numSamples);

    // The first count stages on signal in place, none of them settling its gain meanwhile.
    void runStages (int count, double* signal, int numSamples);

    // The same in pieces cut where a stage's moved gain settles (see processInPlace); kept
    // apart from the calls of still gains.
    [[gnu::cold]] void runWhileGainsMove (int count, double* signal, int numSamples);

    void updateDepths();
    void updateRates();

    std::vector<AllpassStage> stages;

    // Clean stages that all sweep together play on call after call as this one run, their
    // LFOs and write positions living in it meanwhile, so that a call does not hand every
    // stage over and back: at small blocks that costs as much as a few stretches of work.
    // Every setting and clear hands them back first (settle).
    SweptAllpassStages run;
    BoundedAllpassStages boundedRun;
    bool keptBounded = false;
    int keptStages = 0;
    SimdLevel keptLevel = SimdLevel::baseline;
    bool keptBlend = true;

    // The stages run one after the other in place on this buffer, which stays in cache.
    SampleBuffer<double> output;
    int sampleRate = 48000;
    int baseDelay = 0;
    double modAmount = 0.0;
    double modRate = 0.0;
    std::array<double, sequenceLength> randomValues {};
    int seed = initialSeed;
    double cross = 0.0;
    int stageCount = 1;
    // Whether a stage waits for its moved gain to settle.
    bool gainsMoving = false;
};

} // namespace vapella
