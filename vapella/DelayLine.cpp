#include "vapella/DelayLine.h"

#include <algorithm>

namespace vapella
{

namespace
{

constexpr int initialDelaySamples = 10000;

} // namespace

DelayLine::DelayLine (StartPhaseGenerator& startPhases)
    : ModulatedDelay (initialDelaySamples, startPhases),
      lateDiffuser (startPhases),
      lowShelf (Biquad::Type::lowShelf, initialSampleRate),
      highShelf (Biquad::Type::highShelf, initialSampleRate)
{
    lateDiffuser.setSeed (initialLateSeed);
    lateDiffuser.reseed();

    lowShelf.setSlope (shelfSlope);
    lowShelf.setGainDecibels (initialShelfGainDecibels);
    lowShelf.setFrequency (initialLowShelfHz);

    highShelf.setSlope (shelfSlope);
    highShelf.setGainDecibels (initialShelfGainDecibels);
    highShelf.setFrequency (initialHighShelfHz);

    cutoff.setSampleRate (initialSampleRate);
    cutoff.setCutoff (initialCutoffHz);

    prepare (0, 0, 0);
}

void DelayLine::prepare (int maxDelaySamples, int maxLateStageDelaySamples, int blockSize)
{
    blockSize = std::max (1, blockSize);
    ModulatedDelay::prepare (maxDelaySamples, blockSize);
    lateDiffuser.prepare (maxLateStageDelaySamples, blockSize);
    lowShelf.reset();
    highShelf.reset();
    cutoff.reset();
    workBuffer.allocate ((size_t) blockSize);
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

void DelayLine::setLateDiffusionEnabled (bool enabled)
{
    if (enabled != lateDiffusionEnabled)
        lateDiffuser.clear();

    lateDiffusionEnabled = enabled;
}

void DelayLine::process (const double* input, int numSamples)
{
    auto* work = workBuffer.data();
    auto* fed = feedbackRing.data();
    const auto period = feedbackRing.size();
    const auto start = feedbackRing.position();

    // Slot start + i holds the line result of exactly one prepared block earlier, however
    // the calls were split. Its age is period - i, so after a clear the first stale slots
    // read as 0.
    const auto stale = std::min (feedbackRing.staleSamples(), numSamples);

    for (int i = 0; i < stale; ++i)
        work[i] = input[i];

    for (int i = stale, slot = start + stale; i < numSamples; ++i)
    {
        if (slot >= period)
            slot -= period;

        work[i] = input[i] + fed[slot++] * feedback;
    }

    const double* result;

    if (lateStageTap)
    {
        tapSignal = lateDiffusionEnabled ? lateDiffuser.process (work, numSamples) : work;
        ModulatedDelay::process (tapSignal, numSamples);
        result = getOutput();
    }
    else
    {
        ModulatedDelay::process (work, numSamples);
        tapSignal = getOutput();
        result = lateDiffusionEnabled ? lateDiffuser.process (tapSignal, numSamples) : tapSignal;
    }

    const auto first = std::min (numSamples, period - start);
    shape (result, fed + start, first);
    shape (result + first, fed, numSamples - first);
    feedbackRing.advance (numSamples);
}

void DelayLine::shape (const double* result, double* destination, int count)
{
    const double* from = result;

    if (lowShelfEnabled)
    {
        lowShelf.process (from, destination, count);
        from = destination;
    }

    if (highShelfEnabled)
    {
        highShelf.process (from, destination, count);
        from = destination;
    }

    if (cutoffEnabled)
    {
        cutoff.process (from, destination, count);
        from = destination;
    }

    if (from != destination)
        std::copy (result, result + count, destination);
}

} // namespace vapella
