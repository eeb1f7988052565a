/*
 * Drives the left and right reverb networks from the host's float blocks. Each call first spends a
 * budget, proportional to the block length, on zeroing stale memory. It then cuts the block into
 * pieces of at most longestCall samples, widens them to doubles with non-finite samples silenced,
 * applies the InputMix cross-blend in stereo, runs the networks and narrows the results back to
 * floats. Parameters go to both channels, and only the normalised values are kept here, for
 * InputMix. Mono runs the left network alone and clears the right one once.
 */
#include "vapella/ReverbController.h"

#include "vapella/SimdLevel.h"

#include "common/dsp/FiniteInput.h"

#include <algorithm>

namespace vapella
{

namespace
{

// The host's floats widened to doubles, any that is not finite entering as silence.
VAPELLA_LOOP void enter (const float* __restrict input, double* __restrict widened, int numSamples)
{
    finiteOrSilence (input, widened, numSamples);
}

// The InputMix cross-blend of the two widened input channels, in place, its amount sliding
// from `from` to `to` (samplesSlid samples into a slide that lasts the whole call), or `to`
// throughout.
template <bool sliding>
VAPELLA_LOOP void crossBlend (double* __restrict left, double* __restrict right, int numSamples, double from, double to,
                              int samplesSlid)
{
    // With m at 0.25 and l = 1, r = 0, left becomes 0.75 and right 0.25. At m = 0.5 both sides
    // become the average of the two inputs.
    for (int i = 0; i < numSamples; ++i)
    {
        auto m = to;

        if constexpr (sliding)
            m = slide (from, to, slideFraction (samplesSlid, i));

        const auto l = left[i];
        const auto r = right[i];
        left[i] = l * (1.0 - m) + r * m;
        right[i] = l * m + r * (1.0 - m);
    }
}

VAPELLA_LOOP void narrow (const double* __restrict resultL, const double* __restrict resultR, float* __restrict outL,
                          float* __restrict outR, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        outL[i] = (float) resultL[i];
        outR[i] = (float) resultR[i];
    }
}

} // namespace

ReverbController::ReverbController()
    : left (networkBlockSize, 0, startPhases),
      right (networkBlockSize, 1, startPhases)
{
    // Sized for the default block, with both networks starting from cleared memory.
    scratchLeft.allocate ((size_t) longestCall());
    scratchRight.allocate ((size_t) longestCall());
    left.clearBuffers();
    right.clearBuffers();
}

void ReverbController::prepare (double newSampleRate, int samplesPerBlock)
{
    blockSize = std::max (1, samplesPerBlock);
    // The rate is truncated to an int: 44100.0 gives 44100, and 0 gives 1.
    const auto fs = std::max (1, (int) newSampleRate);

    left.prepare (fs, blockSize);
    right.prepare (fs, blockSize);
    scratchLeft.allocate ((size_t) longestCall());
    scratchRight.allocate ((size_t) longestCall());
    // setSampleRate follows prepare, as the channel requires, so every time is re-derived at the
    // new rate.
    left.setSampleRate (fs);
    right.setSampleRate (fs);
    heardInputMix.restart();
}

void ReverbController::setParameter (int index, double normalisedValue, double plainValue)
{
    // The normalised value is kept only for valid indices. The channels check the index
    // themselves.
    if (index >= 0 && index < parameterCount)
        normalisedValues[(size_t) index] = normalisedValue;

    left.setParameter (index, plainValue);
    right.setParameter (index, plainValue);
}

void ReverbController::processStereo (const float* const* input, float* const* output, int numSamples)
{
    // Resetting the flag makes the next mono block clear the right network again.
    rightCleared = false;
    continueClearing (numSamples);
    // m runs from 0 to 0.5 as InputMix goes from 0 to 1, so the cross-blend's full setting sends
    // the same average to both sides.
    const auto m = normalisedValues[InputMix] * 0.5;

    for (int start = 0; start < numSamples; start += longestCall())
    {
        const auto n = std::min (longestCall(), numSamples - start);
        const auto* inL = input[0] + start;
        const auto* inR = input[1] + start;

        auto* mixedL = scratchLeft.data();
        auto* mixedR = scratchRight.data();
        runAtLevel<enter> (simdLevel, inL, mixedL, n);
        runAtLevel<enter> (simdLevel, inR, mixedR, n);
        heardInputMix.moveTo (m);
        // The first `sliding` samples are still inside the slide. The rest of the piece runs at m.
        const auto sliding = heardInputMix.slidingSamples (n);

        if (sliding > 0)
            runAtLevel<crossBlend<true>> (simdLevel, mixedL, mixedR, sliding, heardInputMix.start(), m,
                                          heardInputMix.samplesHeard());

        if (sliding < n)
            runAtLevel<crossBlend<false>> (simdLevel, mixedL + sliding, mixedR + sliding, n - sliding, m, m, 0);

        heardInputMix.advance (n);

        left.process (mixedL, n);
        right.process (mixedR, n);

        runAtLevel<narrow> (simdLevel, left.getOutput(), right.getOutput(), output[0] + start, output[1] + start, n);
    }
}

void ReverbController::processMono (const float* const* input, float* const* output, int numSamples)
{
    // The right network is not run in mono, so one clearing keeps it silent; a later
    // stereo block starts it from silence.
    if (! rightCleared)
    {
        // Marks the right network's memory stale once; the shared continueClearing below zeroes it
        // over later blocks.
        right.clearBuffers();
        rightCleared = true;
    }

    continueClearing (numSamples);

    for (int start = 0; start < numSamples; start += longestCall())
    {
        const auto n = std::min (longestCall(), numSamples - start);
        const auto* in = input[0] + start;

        auto* widened = scratchLeft.data();
        runAtLevel<enter> (simdLevel, in, widened, n);
        left.process (widened, n);

        const auto* result = left.getOutput();
        auto* out = output[0] + start;

        for (int i = 0; i < n; ++i)
            out[i] = (float) result[i];
    }
}

void ReverbController::setSimdLevel (SimdLevel level)
{
    simdLevel = runnableSimdLevel (level);
    left.setSimdLevel (level);
    right.setSimdLevel (level);
}

void ReverbController::reset()
{
    left.clearBuffers();
    right.clearBuffers();
}

int ReverbController::continueClearing (int numSamples)
{
    // The budget is clearingSamplesPerSample per host sample, and a negative count gives 0. The
    // left network takes what it needs first and the right gets the rest.
    const auto budget = clearingSamplesPerSample * std::max (0, numSamples);
    const auto zeroed = left.zeroStale (budget);
    return zeroed + right.zeroStale (budget - zeroed);
}

} // namespace vapella
