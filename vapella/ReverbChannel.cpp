/*
 * Runs one mono reverb network and turns parameter changes into settings of its units.
 * setParameter stores each plain value in parameterValues before acting on it, so updateLines,
 * updateLateDiffusers and setSampleRate can rebuild the rate- and seed-dependent settings from the
 * stored values at any time. process carries a block through the input filters, the gate, the
 * pre-delay, the multitap, the optional early diffuser and the active lines, then mixes those taps
 * with output levels that slide. clearBuffers marks the delay memories stale, and zeroStale zeroes
 * them in budgeted pieces over later blocks until a pass finds none left.
 */
#include "vapella/ReverbChannel.h"

#include "vapella/ChannelMix.h"
#include "vapella/RandomSequence.h"
#include "vapella/SimdLevel.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

namespace
{

constexpr double millisecondsPerSecond = 1000.0;

// Truncates toward zero: 500 ms at 48000 Hz gives 24000 samples, and 0.01 ms gives 0.48, which
// becomes 0.
int millisecondsToSamples (int sampleRate, double ms)
{
    return (int) (sampleRate * (ms / millisecondsPerSecond));
}

// Samples whose square is below the threshold become exactly 0.
VAPELLA_LOOP void gate (double* signal, int numSamples, double thresholdSquared)
{
    // The gate compares squares, so the sign does not matter and no square root is needed. A
    // threshold of 1e-9 on the square is an amplitude of about 3.2e-5.
    for (int i = 0; i < numSamples; ++i)
        if (signal[i] * signal[i] < thresholdSquared)
            signal[i] = 0.0;
}

} // namespace

// Every unit of the network is handed the same start-phase generator.
ReverbChannel::ReverbChannel (int newBlockSize, int newChannelIndex, StartPhaseGenerator& startPhases)
    : preDelay (initialPreDelaySamples, startPhases),
      earlyDiffuser (startPhases),
      channelIndex (newChannelIndex)
{
    // The early diffuser always interpolates. The late diffusers interpolate only when the
    // Interpolation parameter says so.
    earlyDiffuser.setInterpolate (true);

    // Reserving first lets all twelve lines be built in place without the vector growing partway
    // through.
    lines.reserve ((size_t) maxLines);

    for (int i = 0; i < maxLines; ++i)
        lines.emplace_back (startPhases);

    // The filters have a rate and cutoffs before any parameter arrives.
    inputHighPass.setSampleRate (initialSampleRate);
    inputHighPass.setCutoff (initialHighPassHz);
    inputLowPass.setSampleRate (initialSampleRate);
    inputLowPass.setCutoff (initialLowPassHz);

    // Sizes every memory for 48000 Hz, which matches the initial sampleRate.
    prepare (initialSampleRate, newBlockSize);
}

int ReverbChannel::msToSamples (double ms) const
{
    return millisecondsToSamples (sampleRate, ms);
}

void ReverbChannel::prepare (int newSampleRate, int newBlockSize)
{
    const auto fs = std::max (1, newSampleRate);
    const auto blockSize = std::max (1, newBlockSize);
    // The most samples a single process call may be given.
    const auto longestCall = DelayLine::blocksPerCall * blockSize;

    // Every ring holds the longest delay the parameter ranges can reach at this rate.
    const auto longestStage = millisecondsToSamples (fs, maxDiffusionDelayMs);
    // The worst case is the longest delay times the largest spread, plus the deepest modulation.
    // At 48000 Hz that is 48000 × 1.5 = 72000, plus about 120 samples of modulation, plus the
    // ring's margin.
    const auto longestLine = (int) std::ceil (maxLineDelaySpread * millisecondsToSamples (fs, maxLineDelayMs)
                                              + fs * (maxLineModAmountMs / millisecondsPerSecond))
                           + (int) DelayLine::delayMarginSamples;

    preDelay.prepare (millisecondsToSamples (fs, maxPreDelayMs), longestCall);
    multitap.prepare (millisecondsToSamples (fs, maxTapLengthMs), longestCall);
    earlyDiffuser.prepare (longestStage, longestCall);

    for (auto& line : lines)
    {
        // Each line gets room both for its own delay and for its late diffuser's longest stage.
        line.prepare (longestLine, longestStage, blockSize);
    }

    inputHighPass.reset();
    inputLowPass.reset();
    scratch.allocate ((size_t) longestCall);
    output.allocate ((size_t) longestCall);
    // The next process call starts on the levels as set and does not slide toward them.
    heardLevels.restart();
}

void ReverbChannel::setSampleRate (int newSampleRate)
{
    sampleRate = std::max (1, newSampleRate);
    inputHighPass.setSampleRate (sampleRate);
    inputLowPass.setSampleRate (sampleRate);

    for (auto& line : lines)
        line.setSampleRate (sampleRate);

    earlyDiffuser.setSampleRate (sampleRate);

    // Resends every parameter whose plain value is a time or a rate, so each unit's sample counts
    // and rates are recomputed at the new rate from the stored values.
    for (auto index : { PreDelay, TapLength, DiffusionDelay, LineDelay, LateDiffusionDelay,
                        EarlyDiffusionModRate, LineModRate, LateDiffusionModRate, LineModAmount,
                        EarlyDiffusionModAmount })
        setParameter (index, value (index));

    // Rebuilds the line layouts once more from the stored values, now at the new rate.
    updateLines();
}

void ReverbChannel::setParameter (int index, double newValue)
{
    // An index out of range is neither stored nor applied.
    if (index < 0 || index >= parameterCount)
        return;

    parameterValues[(size_t) index] = newValue;
    // Switches count as on from 0.5 upward.
    const auto on = newValue >= 0.5;

    switch (index)
    {
        case PreDelay:
            preDelay.setDelay (msToSamples (newValue));
            break;

        case HighPass:
            inputHighPass.setCutoff (newValue);
            break;

        case LowPass:
            inputLowPass.setCutoff (newValue);
            break;

        case TapCount:
            // The count is truncated, so 7.9 gives 7 taps.
            multitap.setTapCount ((int) newValue);
            multitap.update();
            break;

        case TapLength:
            multitap.setLength (msToSamples (newValue));
            multitap.update();
            break;

        case TapGain:
            multitap.setGain (newValue);
            multitap.update();
            break;

        case TapDecay:
            multitap.setDecay (newValue);
            multitap.update();
            break;

        case DiffusionEnabled:
            // A real toggle clears the early diffuser and sets clearing so that zeroStale looks
            // for stale memory. Sending the value it already has changes nothing.
            if (on != diffusionEnabled)
            {
                earlyDiffuser.clear();
                clearing = true;
            }

            diffusionEnabled = on;
            break;

        case DiffusionStages:
            earlyDiffuser.setStageCount ((int) newValue);
            break;

        case DiffusionDelay:
            earlyDiffuser.setBaseDelay (msToSamples (newValue));
            earlyDiffuser.updateDelays();
            break;

        case DiffusionFeedback:
            earlyDiffuser.setGain (newValue);
            break;

        case LineCount:
            // A value of 0 becomes 1 and 20 becomes 12. At least one line always runs, so
            // lateScale in process never divides by zero.
            lineCount = std::clamp ((int) newValue, 1, maxLines);
            break;

        case LineDelay:
        case LineDecay:
        case LineModAmount:
        case LineModRate:
        case LateDiffusionModAmount:
        case LateDiffusionModRate:
            // Each of these feeds the per-line layout, which updateLines reads back from
            // parameterValues.
            updateLines();
            break;

        case LateDiffusionEnabled:
            for (auto& line : lines)
                line.setLateDiffusionEnabled (on);

            // Nothing is cleared here; the flag only makes the next zeroStale passes look for
            // stale memory.
            clearing = true;
            break;

        case LateDiffusionStages:
            for (auto& line : lines)
                line.getLateDiffuser().setStageCount ((int) newValue);
            break;

        case LateDiffusionDelay:
            for (auto& line : lines)
            {
                line.getLateDiffuser().setBaseDelay (msToSamples (newValue));
                line.getLateDiffuser().updateDelays();
            }
            break;

        case LateDiffusionFeedback:
            for (auto& line : lines)
                line.getLateDiffuser().setGain (newValue);
            break;

        case PostLowShelfGain:
            for (auto& line : lines)
                line.setLowShelfGain (newValue);
            break;

        case PostLowShelfFrequency:
            for (auto& line : lines)
                line.setLowShelfFrequency (newValue);
            break;

        case PostHighShelfGain:
            for (auto& line : lines)
                line.setHighShelfGain (newValue);
            break;

        case PostHighShelfFrequency:
            for (auto& line : lines)
                line.setHighShelfFrequency (newValue);
            break;

        case PostCutoffFrequency:
            for (auto& line : lines)
                line.setCutoffFrequency (newValue);
            break;

        case EarlyDiffusionModAmount:
            earlyDiffuser.setModulated (newValue > 0.0);
            // Milliseconds become samples at the current rate, so 1 ms at 48000 Hz is about 48
            // samples. Modulation is switched off entirely at 0.
            earlyDiffuser.setModAmount (sampleRate * (newValue / millisecondsPerSecond));
            break;

        case EarlyDiffusionModRate:
            earlyDiffuser.setModRate (newValue);
            break;

        case TapSeed:
            // The seed is truncated to an int and the taps are laid out again.
            multitap.setSeed ((int) newValue);
            multitap.reseed();
            break;

        case DiffusionSeed:
            earlyDiffuser.setSeed ((int) newValue);
            earlyDiffuser.reseed();
            break;

        case DelaySeed:
            delaySeed = (int) newValue;
            // Stored for updateLines, which lays out every line from this seed.
            updateLines();
            break;

        case PostDiffusionSeed:
            postDiffusionSeed = (int) newValue;
            // Stored for updateLateDiffusers, which multiplies it per line.
            updateLateDiffusers();
            break;

        case CrossSeed:
            // Taps and early diffusion blend on both channels; lines and late diffusion
            // only on channel 1, so CrossSeed 0 lays both channels out alike.
            lineCross = channelIndex == 1 ? newValue : 0.0;
            multitap.setCross (newValue);
            multitap.reseed();
            earlyDiffuser.setCross (newValue);
            earlyDiffuser.reseed();
            updateLines();
            updateLateDiffusers();
            break;

        case DryOut:
            // Levels are only stored here. process slides the heard levels toward them.
            levels.dry = newValue;
            break;

        case PredelayOut:
            levels.predelay = newValue;
            break;

        case EarlyOut:
            levels.early = newValue;
            break;

        case MainOut:
            levels.late = newValue;
            break;

        case HiPassEnabled:
            highPassEnabled = on;
            break;

        case LowPassEnabled:
            lowPassEnabled = on;
            break;

        case LowShelfEnabled:
            for (auto& line : lines)
                line.setLowShelfEnabled (on);
            break;

        case HighShelfEnabled:
            for (auto& line : lines)
                line.setHighShelfEnabled (on);
            break;

        case CutoffEnabled:
            for (auto& line : lines)
                line.setCutoffEnabled (on);
            break;

        case LateStageTap:
            for (auto& line : lines)
                line.setLateStageTap (on);
            break;

        case Interpolation:
            for (auto& line : lines)
                line.getLateDiffuser().setInterpolate (on);
            break;

        default:
            break;
    }
}

void ReverbChannel::updateLines()
{
    const double fs = sampleRate;
    // The delay is truncated to whole samples: 100 ms at 48000 Hz gives 4800. The decay and
    // modulation depth stay fractional.
    const auto delaySamples = (int) (value (LineDelay) / millisecondsPerSecond * fs);
    const auto decaySamples = value (LineDecay) * fs;
    const auto modDepth = value (LineModAmount) / millisecondsPerSecond * fs;
    const auto modRate = value (LineModRate);
    const auto lateDepth = value (LateDiffusionModAmount) / millisecondsPerSecond * fs;
    const auto lateRate = value (LateDiffusionModRate);

    // [0, 12) line delays, [12, 24) modulation depths, [24, 36) modulation rates.
    std::array<double, 3 * maxLines> r;
    // One sequence of 36 values serves all the lines, blended with the complement seed's sequence
    // by lineCross. It sits in a fixed array, so nothing is allocated.
    mixedRandomSequence (delaySeed, (int) r.size(), lineCross, r.data());

    // All twelve lines are laid out, not only the lineCount in use, so a line that joins later
    // already has its layout.
    for (int i = 0; i < maxLines; ++i)
    {
        auto& line = lines[(size_t) i];
        const auto layout = DelayLine::layOut (r[(size_t) i], r[(size_t) (maxLines + i)], r[(size_t) (2 * maxLines + i)],
                                               delaySamples, decaySamples, modDepth, modRate, fs);
        line.setDelay ((int) layout.delay);
        line.setFeedback (layout.feedback);
        line.setModDepth (layout.modDepth);
        line.setModRate (layout.modRate);

        auto& late = line.getLateDiffuser();
        // Late modulation is switched off when its depth is 0.
        late.setModulated (lateDepth > 0.0);
        late.setModAmount (lateDepth);
        late.setModRate (lateRate);
    }
}

void ReverbChannel::updateLateDiffusers()
{
    for (int i = 0; i < maxLines; ++i)
    {
        auto& late = lines[(size_t) i].getLateDiffuser();
        // Each line gets a different multiple of the seed: a seed of 7 gives 7, 14, and so on up
        // to 84. A seed of 0 gives every late diffuser seed 0.
        late.setSeed ((i + 1) * postDiffusionSeed);
        late.setCross (lineCross);
        late.reseed();
    }
}

void ReverbChannel::process (const double* input, int numSamples)
{
    auto* work = scratch.data();
    auto* out = output.data();

    // The prefetch is issued before the filters run, while the diffuser is not yet needed.
    if (diffusionEnabled)
        earlyDiffuser.prefetch (numSamples);

    // The high-pass alone writes input into work. The low-pass alone reads input. With both, the
    // low-pass runs in place on the high-pass output.
    if (highPassEnabled)
        inputHighPass.process (input, work, numSamples);

    if (lowPassEnabled)
        inputLowPass.process (highPassEnabled ? work : input, work, numSamples);

    if (! highPassEnabled && ! lowPassEnabled)
        std::copy (input, input + numSamples, work);

    // The gate acts on the filtered copy, so the dry signal passed to the mix is the untouched
    // input.
    runAtLevel<gate> (simdLevel, work, numSamples, gateThresholdSquared);

    preDelay.process (work, numSamples);
    const auto* predelayed = preDelay.getOutput();

    multitap.process (predelayed, numSamples);
    const auto* early = diffusionEnabled ? earlyDiffuser.process (multitap.getOutput(), numSamples)
                                         : multitap.getOutput();

    // Only the first lineCount lines are run and mixed.
    DelayLine::processLines (lines.data(), lineCount, early, numSamples);

    static_assert (maxLines <= maxMixedLines, "every line is mixed");
    std::array<const double*, maxLines> lateLines;

    for (int j = 0; j < lineCount; ++j)
        lateLines[(size_t) j] = lines[(size_t) j].tap();

    // The scale belongs to the lines summed now: sliding it would lift lines that just joined.
    const auto lateScale = 1.0 / std::sqrt ((double) lineCount);
    // Start and target share the same lateScale, so only the levels that were set slide.
    const auto gains = [lateScale] (const OutputLevels& l)
    {
        return OutputGains { l.dry, l.predelay, l.early, lateScale, l.late };
    };
    // Retargets the slide toward the latest levels. The mix moves from start to target,
    // samplesHeard samples into the slide, and advance then records this block.
    heardLevels.moveTo (levels);
    mixChannelOutput (simdLevel, input, predelayed, early, lateLines.data(), lineCount, out, numSamples,
                      gains (heardLevels.start()), gains (heardLevels.target()), heardLevels.samplesHeard());
    heardLevels.advance (numSamples);
}

void ReverbChannel::setSimdLevel (SimdLevel level)
{
    // The channel's own loops use the runnable level. Each unit is handed the level as requested.
    simdLevel = runnableSimdLevel (level);
    preDelay.setSimdLevel (level);
    multitap.setSimdLevel (level);
    earlyDiffuser.setSimdLevel (level);

    for (auto& line : lines)
        line.setSimdLevel (level);
}

void ReverbChannel::clearBuffers()
{
    inputHighPass.reset();
    inputLowPass.reset();
    // The filter states are zeroed at once. The delay memories are marked stale, and setting
    // clearing lets zeroStale pay that off.
    preDelay.clear();
    multitap.clear();
    earlyDiffuser.clear();

    for (auto& line : lines)
        line.clear();

    clearing = true;
}

int ReverbChannel::zeroStale (int maxSamples)
{
    if (! clearing)
        return 0;

    // The units share one budget in a fixed order, each taking what the previous ones left. With a
    // budget of 1000, if the pre-delay zeroes 600, the multitap can zero at most 400.
    auto zeroed = preDelay.zeroStale (maxSamples);
    zeroed += multitap.zeroStale (maxSamples - zeroed);
    zeroed += earlyDiffuser.zeroStale (maxSamples - zeroed);

    for (auto& line : lines)
        zeroed += line.zeroStale (maxSamples - zeroed);

    // With budget to spare every memory is clean: later blocks need not look again.
    clearing = zeroed >= maxSamples;
    return zeroed;
}

int ReverbChannel::staleSamples() const
{
    // The total covers all twelve lines, including lines not in use.
    auto stale = preDelay.staleSamples() + multitap.staleSamples() + earlyDiffuser.staleSamples();

    for (const auto& line : lines)
        stale += line.staleSamples();

    return stale;
}

} // namespace vapella
