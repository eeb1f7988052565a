/*
 * Runs up to eight allpass stages in series on a block, their delays, modulation depths and rates
 * laid out from a seeded sequence. Settings pass through to each stage, but each first calls
 * settle. When stages can run as one kept run, their LFO and write positions live in run or
 * boundedRun across calls, and settle hands them back before any stage is changed or read.
 * processInPlace cuts the block where moved gains settle; otherwise runStages tries the kept run
 * and falls back to groups of stages that refresh together.
 */
#include "vapella/AllpassDiffuser.h"

#include "vapella/RandomSequence.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

namespace
{

// A factor is value x 0.3 + 0.85. For example, 0.5 gives 1.0.
constexpr double modFactorSpread = 0.3;
constexpr double modFactorBase = 0.85;

} // namespace

AllpassDiffuser::AllpassDiffuser (StartPhaseGenerator& startPhases)
{
    // Reserving all stages up front means emplace_back never moves a stage once it is built.
    stages.reserve ((size_t) maxStages);

    for (int i = 0; i < maxStages; ++i)
        stages.emplace_back (startPhases);

    // The initial seed and zero cross lay out the first delays, depths and rates.
    reseed();
    setModRate (modRate);
}

void AllpassDiffuser::prepare (int maxBaseDelaySamples, int blockSize)
{
    settle();
    for (auto& stage : stages)
        stage.prepare (maxBaseDelaySamples);

    // A negative block size gives an empty buffer rather than a failing allocation.
    output.allocate ((size_t) std::max (0, blockSize));
}

void AllpassDiffuser::clear()
{
    settle();
    for (auto& stage : stages)
        stage.clear();
}

// maxSamples is one budget shared by the stages in order. For example, with 100 allowed and stage
// 0 zeroing 60, stage 1 may zero at most 40.
int AllpassDiffuser::zeroStale (int maxSamples)
{
    auto zeroed = 0;

    for (auto& stage : stages)
        zeroed += stage.zeroStale (maxSamples - zeroed);

    return zeroed;
}

int AllpassDiffuser::staleSamples() const
{
    auto stale = 0;

    for (const auto& stage : stages)
        stale += stage.staleSamples();

    return stale;
}

void AllpassDiffuser::setSampleRate (int newSampleRate)
{
    // Only the rates depend on the sample rate, as increments of hz divided by it.
    settle();
    sampleRate = newSampleRate;
    updateRates();
}

void AllpassDiffuser::setGain (double g)
{
    settle();
    for (auto& stage : stages)
    {
        stage.setGain (g);
        // The flag is only ever raised here; runWhileGainsMove lowers it once no stage's gain is
        // moving.
        gainsMoving = gainsMoving || stage.isGainMoving();
    }
}

void AllpassDiffuser::setInterpolate (bool shouldInterpolate)
{
    settle();
    for (auto& stage : stages)
        stage.setInterpolate (shouldInterpolate);
}

void AllpassDiffuser::setModulated (bool shouldModulate)
{
    settle();
    for (auto& stage : stages)
        stage.setModulated (shouldModulate);
}

void AllpassDiffuser::setScalesSweptReads (bool shouldScale)
{
    settle();
    for (auto& stage : stages)
        stage.setScalesSweptReads (shouldScale);
}

void AllpassDiffuser::setSimdLevel (SimdLevel level)
{
    settle();
    for (auto& stage : stages)
        stage.setSimdLevel (level);
}

void AllpassDiffuser::setModAmount (double samples)
{
    modAmount = samples;
    // There is no settle call here because updateDepths settles first.
    updateDepths();
}

void AllpassDiffuser::setModRate (double hz)
{
    modRate = hz;
    updateRates();
}

// setSeed, setCross and setBaseDelay only store their values; nothing changes in the stages until
// reseed or updateDelays.
void AllpassDiffuser::reseed()
{
    mixedRandomSequence (seed, sequenceLength, cross, randomValues.data());
    updateDelays();

    // The depth and rate factors belong to the new sequence too; keeping the old ones
    // would make the sound depend on the seed set before.
    updateDepths();
    updateRates();
}

void AllpassDiffuser::updateDelays()
{
    settle();
    for (int i = 0; i < maxStages; ++i)
        stages[(size_t) i].setDelay (stageDelay (randomValues.data(), i, baseDelay));
}

// This is 10 to the power of the value, times 0.1 times the base delay, truncated. For example,
// 0.5 with a base of 1000 gives 316.
int AllpassDiffuser::stageDelay (const double* sequence, int stage, int baseDelay)
{
    return (int) (std::pow (10.0, sequence[stage]) * 0.1 * baseDelay);
}

double AllpassDiffuser::depthFactor (const double* sequence, int stage)
{
    return sequence[maxStages + stage] * modFactorSpread + modFactorBase;
}

void AllpassDiffuser::updateDepths()
{
    settle();
    for (int i = 0; i < maxStages; ++i)
        stages[(size_t) i].setModDepth (depthFactor (randomValues.data(), i) * modAmount);
}

// Each stage's rate is the per-sample phase step. For example, a factor of 1 at 0.5 Hz and 48000
// gives about 1.04e-5.
void AllpassDiffuser::updateRates()
{
    settle();
    for (int i = 0; i < maxStages; ++i)
        stages[(size_t) i].setModRate ((randomValues[(size_t) (2 * maxStages + i)] * modFactorSpread + modFactorBase) * modRate / sampleRate);
}

void AllpassDiffuser::prefetch (int numSamples) const
{
    // A kept run's stages do not hold their positions meanwhile: the run asks for the reads
    // of every stage but the first while the stage before it plays.
    if (keptStages > 0)
        return;

    // The stage count is clamped as in processInPlace, so only the stages that will run are
    // prefetched.
    for (int i = 0, count = std::clamp (stageCount, 1, maxStages); i < count; ++i)
        stages[(size_t) i].prefetch (numSamples);
}

const double* AllpassDiffuser::process (const double* input, int numSamples)
{
    auto* signal = output.data();
    // The input is copied into the owned buffer, so input itself is left untouched.
    std::copy (input, input + numSamples, signal);
    processInPlace (signal, numSamples);
    return signal;
}

void AllpassDiffuser::settle()
{
    // Each kept stage takes its state back from whichever kind of run held it.
    for (int k = 0; k < keptStages; ++k)
    {
        if (keptBounded)
            stages[(size_t) k].takeLane (boundedRun, k);
        else
            stages[(size_t) k].takeLane (run, k);
    }

    keptStages = 0;
}

bool AllpassDiffuser::runKept (int count, double* signal, int numSamples)
{
    // A run of the same count is played on directly, without a rebuild.
    if (keptStages != count)
    {
        // The previous run's state goes back first, so the checks below read current stages.
        settle();

        // Only clean stages, all sweeping together: the run writes their rings as a clean
        // ring is written. Nor stages whose rings wait to come down to their settings, or
        // whose gains wait to settle: a kept run would keep them long. Bounded stages keep
        // even a run of one: handing a stage over costs as much as a few refreshes of it.
        keptBounded = stages[0].boundsSweep();
        // A swept run needs at least two stages; a bounded run may hold one.
        if (count < (keptBounded ? 1 : 2))
            return false;

        for (int k = 0; k < count; ++k)
        {
            const auto& stage = stages[(size_t) k];

            if (! stage.isClean() || stage.waitsForRefit() || stage.isGainMoving()
                || (k > 0 && ! stage.refreshesWith (stages[0])))
                return false;
        }

        run.count = boundedRun.count = count;
        boundedRun.slot = 0;

        for (int k = 0; k < count; ++k)
        {
            if (keptBounded)
                stages[(size_t) k].fillLane (boundedRun, k);
            else
                stages[(size_t) k].fillLane (run, k);
        }

        // Stage 0's vector level and interpolation stand for the whole run.
        keptLevel = stages[0].getSimdLevel();
        keptBlend = stages[0].interpolates();
    }

    if (keptBounded)
        runBoundedAllpass (keptLevel, boundedRun, signal, numSamples);
    else if (! runSweptAllpassTogether (keptLevel, keptBlend, run, signal, numSamples))
        return false;

    keptStages = count;
    return true;
}

void AllpassDiffuser::processInPlace (double* signal, int numSamples)
{
    // For example, a stage count of 0 runs one stage and 12 runs eight.
    const auto count = std::clamp (stageCount, 1, maxStages);

    if (gainsMoving)
        runWhileGainsMove (count, signal, numSamples);
    else
        runStages (count, signal, numSamples);
}

// Each pass shrinks the piece to the samples before the earliest settling gain. For example, with
// 512 samples and one gain settling after 100, it runs 100 samples and then 412.
void AllpassDiffuser::runWhileGainsMove (int count, double* signal, int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        auto samples = numSamples - done;
        for (int k = 0; k < count; ++k)
            samples = stages[(size_t) k].samplesBeforeSettling (samples);

        runStages (count, signal + done, samples);
        done += samples;
    }

    // Recomputed over every stage, including those beyond the count, since any of them may still
    // wait.
    gainsMoving = std::any_of (stages.begin(), stages.end(), [] (const auto& stage) { return stage.isGainMoving(); });
}

void AllpassDiffuser::runStages (int count, double* signal, int numSamples)
{
    if (runKept (count, signal, numSamples))
        return;

    // Stages that sweep and refresh together run side by side.
    for (int first = 0; first < count;)
    {
        // A modulated stage gathers the following stages that refresh with it into one group; an
        // unmodulated stage always runs alone.
        auto& stage = stages[(size_t) first];
        auto end = first + 1;

        if (stage.isModulated())
            while (end < count && stages[(size_t) end].refreshesWith (stage))
                ++end;

        if (! stage.isModulated())
            stage.process (signal, signal, numSamples);
        else if (end - first == 1)
            stage.processModulated (signal, signal, numSamples);
        else
            AllpassStage::processModulatedTogether (&stage, end - first, signal, numSamples);

        first = end;
    }
}

} // namespace vapella
