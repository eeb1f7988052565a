/*
 * Runs the late feedback lines: a call mixes the input with feedback from a ring one prepared
 * block long, runs it through the late diffuser and the modulated delay in the order lateStageTap
 * sets, and shapes the results through the filters into that ring. processLines splits a call into
 * blocks for processBlock, or hands runAhead a call of one to two blocks whose first results the
 * delay can give early. shapeLines groups lines with matching filter switches so shapeTogether
 * filters them side by side. prepare must run first: its block size fixes the ring and the longest
 * call.
 */
#include "vapella/DelayLine.h"

#include "vapella/Prefetch.h"
#include "vapella/SimdLevel.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

namespace
{

constexpr int initialDelaySamples = 10000;
constexpr double decayDecibels = -60.0;
constexpr double delayOffset = 0.5;
constexpr double modFactorSpread = 0.3;
constexpr double modFactorBase = 0.7;

VAPELLA_LOOP void mixFeedback (const double* __restrict input, const double* __restrict fed, double* __restrict work,
                               int count, double feedback)
{
    for (int i = 0; i < count; ++i)
        work[i] = input[i] + fed[i] * feedback;
}

} // namespace

DelayLine::Layout DelayLine::layOut (double delayValue, double depthValue, double rateValue, double delaySamples,
                                     double decaySamples, double modDepth, double modRateHz, double sampleRate)
{
    Layout layout;
    layout.modDepth = (depthValue * modFactorSpread + modFactorBase) * modDepth;
    // The floor keeps the swept read clear of the write: a depth value of 0.5 and a base depth of
    // 20 give 0.85 x 20 = 17 samples of depth, so the delay is at least 19.
    layout.delay = std::max ((delayValue + delayOffset) * delaySamples, layout.modDepth + delayMarginSamples);
    // Example: a 700-sample delay over a 48000-sample decay gives 10^(700 / 48000 x -60 / 20),
    // about 0.904, so 48000 / 700 passes lose 60 dB; no decay time gives no feedback.
    layout.feedback = decaySamples > 0.0 ? std::pow (10.0, layout.delay / decaySamples * decayDecibels / 20.0) : 0.0;
    layout.modRate = (rateValue * modFactorSpread + modFactorBase) * modRateHz / sampleRate;
    return layout;
}

DelayLine::DelayLine (StartPhaseGenerator& startPhases)
    : ModulatedDelay (initialDelaySamples, startPhases),
      lateDiffuser (startPhases),
      lowShelf (Biquad::Type::lowShelf, initialSampleRate),
      highShelf (Biquad::Type::highShelf, initialSampleRate)
{
    lateDiffuser.setSeed (initialLateSeed);
    lateDiffuser.reseed();

    // Swept in the loop, the delay and the late stages would feed it more than they take from
    // it on some rounds; the early diffuser, played through once, keeps its reads as they are.
    setBoundsSweptReads (true);
    lateDiffuser.setScalesSweptReads (true);

    lowShelf.setSlope (shelfSlope);
    lowShelf.setGainDecibels (initialShelfGainDecibels);
    lowShelf.setFrequency (initialLowShelfHz);

    highShelf.setSlope (shelfSlope);
    highShelf.setGainDecibels (initialShelfGainDecibels);
    highShelf.setFrequency (initialHighShelfHz);

    cutoff.setSampleRate (initialSampleRate);
    cutoff.setCutoff (initialCutoffHz);

    // After the clamp in prepare this is a block of 1, so the buffers exist before the host
    // prepares the line.
    prepare (0, 0, 0);
}

void DelayLine::prepare (int maxDelaySamples, int maxLateStageDelaySamples, int blockSize)
{
    // Clamped so the ring holds at least one slot; the constructor passes 0.
    blockSize = std::max (1, blockSize);
    // A block of 512 allows calls up to 1024 samples, the size of both work buffers.
    const auto longestCall = blocksPerCall * blockSize;
    ModulatedDelay::prepare (maxDelaySamples, longestCall);
    lateDiffuser.prepare (maxLateStageDelaySamples, longestCall);
    lowShelf.reset();
    highShelf.reset();
    cutoff.reset();
    workBuffer.allocate ((size_t) longestCall);
    shaped.allocate ((size_t) longestCall);
    feedbackRing.prepare (blockSize);
    tapSignal = workBuffer.data();
}

void DelayLine::clear()
{
    ModulatedDelay::clear();
    lateDiffuser.clear();
    lowShelf.reset();
    highShelf.reset();
    cutoff.reset();
    feedbackRing.clear();
}

int DelayLine::zeroStale (int maxSamples)
{
    auto zeroed = ModulatedDelay::zeroStale (maxSamples);
    // The stages share one budget in order: of 100 samples, a delay that zeroes 60 leaves 40 for
    // the diffuser, and what remains goes to the ring.
    zeroed += lateDiffuser.zeroStale (maxSamples - zeroed);
    zeroed += feedbackRing.zeroStale (maxSamples - zeroed);
    return zeroed;
}

int DelayLine::staleSamples() const
{
    return ModulatedDelay::staleSamples() + lateDiffuser.staleSamples() + feedbackRing.staleSamples();
}

void DelayLine::setSampleRate (int newSampleRate)
{
    lateDiffuser.setSampleRate (newSampleRate);
    cutoff.setSampleRate (newSampleRate);
    lowShelf.setSampleRate (newSampleRate);
    highShelf.setSampleRate (newSampleRate);
}

void DelayLine::setSimdLevel (SimdLevel level)
{
    ModulatedDelay::setSimdLevel (level);
    lateDiffuser.setSimdLevel (level);
}

void DelayLine::setLateDiffusionEnabled (bool enabled)
{
    if (enabled != lateDiffusionEnabled)
        lateDiffuser.clear();

    lateDiffusionEnabled = enabled;
}

void DelayLine::process (const double* input, int numSamples)
{
    processLines (this, 1, input, numSamples);
}

inline void DelayLine::mixRingFeedback (const double* input, double* work, int numSamples) const
{
    const auto* fed = feedbackRing.data();
    const auto period = feedbackRing.size();
    const auto start = feedbackRing.position();

    // Slot start + i holds the line result of exactly one prepared block earlier, however
    // the calls were split. Its age is period - i, so after a clear the first stale slots
    // read as 0.
    const auto stale = std::min (feedbackRing.staleSamples(), numSamples);
    // Slots stale since a clear give the input alone, as zero feedback would.
    std::copy (input, input + stale, work);

    // In two pieces, before and after the ring wraps.
    auto slot = start + stale < period ? start + stale : start + stale - period;

    // At most two passes, since numSamples is at most one block: period 256, slot 200 and 100
    // samples read slots 200..255, then 0..43.
    for (int i = stale; i < numSamples;)
    {
        const auto count = std::min (numSamples - i, period - slot);
        runAtLevel<mixFeedback> (getSimdLevel(), input + i, fed + slot, work + i, count, feedback);
        i += count;
        slot = 0;
    }
}

inline void DelayLine::storeFeedback (const double* shapedResults, int numSamples)
{
    auto* fed = feedbackRing.data();
    const auto start = feedbackRing.position();
    const auto first = std::min (numSamples, feedbackRing.size() - start);
    std::copy (shapedResults, shapedResults + first, fed + start);
    // The part past the ring's end wraps to its start; numSamples must not exceed the ring size.
    std::copy (shapedResults + first, shapedResults + numSamples, fed);
    feedbackRing.advance (numSamples);
}

bool DelayLine::feedbackSlotsInOnePiece (int numSamples) const
{
    return feedbackRing.position() + numSamples <= feedbackRing.size();
}

inline void DelayLine::keepShapedFeedback (int numSamples)
{
    // shapeTogether made the same test at this ring position and, where it held, wrote the slots
    // itself, so the position must not move in between.
    if (feedbackSlotsInOnePiece (numSamples))
        feedbackRing.advance (numSamples);
    else
        storeFeedback (shaped.data(), numSamples);
}

void DelayLine::processLines (DelayLine* lines, int count, const double* input, int numSamples)
{
    if (count <= 0)
        return;

    // Every line is taken to share the first line's block size.
    const auto block = lines[0].feedbackRing.size();
    const auto ahead = numSamples - block;

    // Say a block of 256 and a call of 400: ahead is 144, and samples 256..399 feed back the
    // shaped results of 0..143, which must exist before the input reaches the delay.
    if (ahead > 0 && ahead <= block)
    {
        auto readable = numSamples;
        for (int j = 0; j < count; ++j)
            readable = std::min (readable, lines[j].readableFirst());

        if (readable >= ahead)
        {
            // readFirst is either ahead or the whole call, so across runAhead's two shaping passes
            // the filters meet each sample once and in order.
            runAhead (lines, count, input, numSamples, readable == numSamples ? numSamples : ahead);
            return;
        }
    }

    // Otherwise one block at a time: a call of 300 with a block of 256 runs 256, then 44.
    for (int first = 0; first < numSamples; first += block)
        processBlock (lines, count, input, first, std::min (block, numSamples - first));
}

void DelayLine::processBlock (DelayLine* lines, int count, const double* input, int first, int numSamples)
{
    lines[0].prefetch (numSamples);

    for (int j = 0; j < count; ++j)
    {
        if (j + 1 < count)
            lines[j + 1].prefetch (numSamples);

        lines[j].runLoop (input + first, first, numSamples);
    }

    // Every line runs the block before any is shaped, so lines with like filters can be shaped
    // side by side.
    shapeLines (lines, count, numSamples, true);

    for (int j = 0; j < count; ++j)
        lines[j].keepShapedFeedback (numSamples);
}

// Only with lateStageTap does a line result come straight from the delay, as runAhead reads it;
// with it off, the diffuser follows the delay.
int DelayLine::readableFirst() const
{
    // Reading first is what the delay after the late stages allows; stale feedback slots
    // and delay samples are silenced as the calls reach them, which reading first would miss.
    if (! lateStageTap || feedbackRing.staleSamples() > 0)
        return 0;

    return ModulatedDelay::readableFirst();
}

void DelayLine::runAhead (DelayLine* lines, int count, const double* input, int numSamples, int readFirst)
{
    const auto block = lines[0].feedbackRing.size();
    const auto ahead = numSamples - block;

    for (int j = 0; j < count; ++j)
    {
        auto& line = lines[j];
        // Reads from where the next write goes, before this call's input is written.
        line.read (line.nextPosition(), readFirst, 0);
        line.result = line.getOutput();
    }

    // Into shaped, not the ring: the ring still holds the first block's feedback.
    shapeLines (lines, count, readFirst, false);
    lines[0].prefetch (numSamples);

    for (int j = 0; j < count; ++j)
    {
        if (j + 1 < count)
            lines[j + 1].prefetch (numSamples);

        // Samples from one block on feed back the shaped results of this call.
        auto& line = lines[j];
        auto* work = line.workBuffer.data();
        line.mixRingFeedback (input, work, block);
        runAtLevel<mixFeedback> (line.getSimdLevel(), input + block, line.shaped.data(), work + block, ahead,
                                 line.feedback);

        // One pass through the diffuser over the whole call, not one per block.
        if (line.lateDiffusionEnabled)
            line.lateDiffuser.processInPlace (work, numSamples);

        line.tapSignal = work;
        // Taken before the write, so the remaining reads start readFirst samples into this call.
        const auto position = line.nextPosition();
        line.write (work, numSamples);

        if (readFirst < numSamples)
        {
            line.read (position + readFirst, numSamples - readFirst, readFirst);
            line.result = line.getOutput() + readFirst;
        }
    }

    // The feedback of the next call: the shaped results of the call's last block.
    for (int j = 0; j < count; ++j)
        lines[j].feedbackRing.advance (ahead);

    // The ring has moved ahead slots, so the block it now covers takes the last block's results:
    // shaped here from the delay output, or copied from shaped[ahead..] where all were read first.
    if (readFirst < numSamples)
    {
        shapeLines (lines, count, block, true);

        for (int j = 0; j < count; ++j)
            lines[j].keepShapedFeedback (block);
    }
    else
    {
        for (int j = 0; j < count; ++j)
            lines[j].storeFeedback (lines[j].shaped.data() + ahead, block);
    }
}

void DelayLine::shapeLines (DelayLine* lines, int count, int numSamples, bool intoFeedback)
{
    auto alike = true;
    // shapeTogether applies the first line's switches to its whole group, so lines are grouped
    // only when every one matches.
    for (int j = 1; j < count; ++j)
        alike = alike && lines[j].filtersSwitchedAs (lines[0]);

    for (int j = 0; j < count;)
    {
        // 16 lines that match go as 12 and 4; lines that differ go one by one.
        const auto together = alike ? std::min (maxLinesTogether, count - j) : 1;
        shapeTogether (lines + j, together, numSamples, intoFeedback);
        j += together;
    }
}

void DelayLine::prefetch (int numSamples) const
{
    ModulatedDelay::prefetch (numSamples);

    // Calls shorter than a block find their feedback slots written more than a call before,
    // long gone from the cache. The slots start on a cache line (see SampleBuffer).
    const auto size = feedbackRing.size();

    if (numSamples < size)
    {
        constexpr int perLine = 64 / (int) sizeof (double);
        const auto* slots = feedbackRing.data();
        const auto start = feedbackRing.position();

        // From the start of the slot's cache line, one prefetch per line, wrapping once: start 13
        // and 20 samples prefetch slots 8, 16, 24 and 32.
        for (int i = start - start % perLine; i < start + numSamples; i += perLine)
            prefetchLine (slots + (i < size ? i : i - size));
    }

    if (lateDiffusionEnabled)
        lateDiffuser.prefetch (numSamples);
}

bool DelayLine::filtersSwitchedAs (const DelayLine& other) const
{
    return lowShelfEnabled == other.lowShelfEnabled && highShelfEnabled == other.highShelfEnabled
        && cutoffEnabled == other.cutoffEnabled;
}

void DelayLine::runLoop (const double* input, int first, int numSamples)
{
    // Each block writes its own stretch of the work buffer, which after the call holds the whole
    // call.
    auto* work = workBuffer.data() + first;
    mixRingFeedback (input, work, numSamples);

    if (lateStageTap)
    {
        // The work buffer is not needed again: the late stages run on it in place.
        if (lateDiffusionEnabled)
            lateDiffuser.processInPlace (work, numSamples);

        tapSignal = workBuffer.data();
        ModulatedDelay::process (work, numSamples, first);
        result = getOutput() + first;
    }
    else
    {
        ModulatedDelay::process (work, numSamples, first);
        tapSignal = getOutput();
        // The channel hears the undiffused delay output; only the result, which feeds back, goes
        // through the diffuser.
        result = lateDiffusionEnabled ? lateDiffuser.process (tapSignal + first, numSamples) : tapSignal + first;
    }
}

namespace
{

template <typename Filter>
void filterTogether (Filter* const* filters, const double* const* inputs, double* const* outputs, int count,
                     int numSamples)
{
    // Counts above 4 run as 4; callers pass at most shelvesTogether.
    switch (count)
    {
        case 1: Filter::template processGroup<1> (filters, inputs, outputs, numSamples); break;
        case 2: Filter::template processGroup<2> (filters, inputs, outputs, numSamples); break;
        case 3: Filter::template processGroup<3> (filters, inputs, outputs, numSamples); break;
        default: Filter::template processGroup<4> (filters, inputs, outputs, numSamples); break;
    }
}

} // namespace

void DelayLine::shapeTogether (DelayLine* lines, int count, int numSamples, bool intoFeedback)
{
    constexpr int most = maxLinesTogether;
    constexpr int shelvesTogether = 4;
    const double* from[most];
    double* to[most];
    Biquad* lowShelves[most];
    Biquad* highShelves[most];
    OnePoleLowPass* cutoffs[most];
    count = std::min (count, most);

    for (int j = 0; j < count; ++j)
    {
        auto& line = lines[j];
        from[j] = line.result;
        // Straight into the feedback slots where they lie in one piece, else into shaped for
        // keepShapedFeedback to copy.
        to[j] = intoFeedback && line.feedbackSlotsInOnePiece (numSamples)
                  ? line.feedbackRing.data() + line.feedbackRing.position()
                  : line.shaped.data();
        lowShelves[j] = &line.lowShelf;
        highShelves[j] = &line.highShelf;
        cutoffs[j] = &line.cutoff;
    }

    const auto& first = lines[0];
    auto filtered = false;

    // The shelves a few lines at a time, each line's recursion in its own register.
    auto shelves = [&] (Biquad* const* filters)
    {
        // Once a stage has run, later stages read to, filtering its output in place.
        for (int j = 0; j < count; j += shelvesTogether)
            filterTogether (filters + j, (filtered ? to : from) + j, to + j, std::min (shelvesTogether, count - j),
                            numSamples);

        filtered = true;
    };

    if (first.lowShelfEnabled)
        shelves (lowShelves);
    if (first.highShelfEnabled)
        shelves (highShelves);

    if (first.cutoffEnabled)
    {
        OnePoleLowPass::processLanes (first.getSimdLevel(), cutoffs, filtered ? to : from, to, count, numSamples);
        filtered = true;
    }

    // With nothing enabled the results are copied unchanged, so the feedback still lands in to.
    if (! filtered)
        for (int j = 0; j < count; ++j)
            std::copy (from[j], from[j] + numSamples, to[j]);
}

} // namespace vapella
