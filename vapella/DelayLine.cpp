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
    tapBuffer.allocate ((size_t) blockSize);
    workBuffer.allocate ((size_t) blockSize);
    feedbackBuffer.allocate ((size_t) blockSize);
    feedbackPosition = 0;
    tapSignal = workBuffer.data();
}

void DelayLine::clear()
{
    ModulatedDelay::clear();
    lateDiffuser.clear();
    lowShelf.reset();
    highShelf.reset();
    cutoff.reset();
    tapBuffer.zero();
    workBuffer.zero();
    feedbackBuffer.zero();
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
    auto* fed = feedbackBuffer.data();
    const auto period = (int) feedbackBuffer.size();

    // feedbackBuffer is a ring of one prepared block: each slot holds the line result of
    // exactly one block earlier, however the calls were split.
    for (int i = 0, slot = feedbackPosition; i < numSamples; ++i)
    {
        work[i] = input[i] + fed[slot] * feedback;

        if (++slot == period)
            slot = 0;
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

    auto* shaped = tapBuffer.data();
    std::copy (result, result + numSamples, shaped);

    if (lowShelfEnabled)
        lowShelf.process (shaped, shaped, numSamples);
    if (highShelfEnabled)
        highShelf.process (shaped, shaped, numSamples);
    if (cutoffEnabled)
        cutoff.process (shaped, shaped, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        fed[feedbackPosition] = shaped[i];

        if (++feedbackPosition == period)
            feedbackPosition = 0;
    }
}

} // namespace vapella
