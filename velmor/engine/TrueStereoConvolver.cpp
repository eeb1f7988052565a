/*
 * Runs one stereo input through four convolvers, one per path: left, right, and the two cross
 * paths. prepare() picks the head and tail block sizes that loadChannels() later hands to each
 * convolver's init, so prepare must come first. process() writes each path into its own member
 * output vector, leaving the caller to combine them. The cross paths are loaded and processed only
 * while trueStereo is set.
 */
#include "velmor/engine/TrueStereoConvolver.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace
{
constexpr uint64_t minimumTailBlockSamples = 8192;

// Non-positive input counts as 1. For example 480 gives 512, and 0 gives 1.
uint64_t smallestPowerOfTwoAtLeast (int samples)
{
    uint64_t size = 1;
    while (size < (uint64_t) std::max (samples, 1))
        size *= 2;
    return size;
}
} // namespace

TrueStereoConvolver::TrueStereoConvolver()
    : convolverL (std::make_unique<Convolver>()),
      convolverR (std::make_unique<Convolver>()),
      convolverLtoR (std::make_unique<Convolver>()),
      convolverRtoL (std::make_unique<Convolver>())
{
}

void TrueStereoConvolver::prepare (int newBlockSize)
{
    blockSize = std::max (newBlockSize, 0);
    headBlockSize = smallestPowerOfTwoAtLeast (blockSize);
    // The tail is at least 8192 and always twice the head. A head of 512 gives 8192; a head of
    // 8192 gives 16384.
    tailBlockSize = std::max (minimumTailBlockSamples, 2 * headBlockSize);
    for (auto* output : { &outputL, &outputR, &outputLtoR, &outputRtoL })
        output->resize ((size_t) blockSize, 0.0f);
}

void TrueStereoConvolver::loadChannels (const std::vector<float>& left, const std::vector<float>& right,
                                        const std::vector<float>& leftToRight,
                                        const std::vector<float>& rightToLeft, bool hasCrossPaths)
{
    // The block sizes come from the latest prepare(), not from the response.
    convolverL->init (headBlockSize, tailBlockSize, left.data(), left.size());
    convolverR->init (headBlockSize, tailBlockSize, right.data(), right.size());
    trueStereo = hasCrossPaths;
    if (trueStereo)
    {
        convolverLtoR->init (headBlockSize, tailBlockSize, leftToRight.data(), leftToRight.size());
        convolverRtoL->init (headBlockSize, tailBlockSize, rightToLeft.data(), rightToLeft.size());
    }
}

void TrueStereoConvolver::process (const float* inL, const float* inR, int numSamples)
{
    // A host that sends more than it announced must not write past the outputs.
    jassert (numSamples <= blockSize);
    // Negative counts also become 0, so release builds, where the assertion is gone, process at
    // most blockSize samples.
    const auto count = (size_t) std::clamp (numSamples, 0, blockSize);
    if (count == 0)
        return;

    convolverL->process (inL, outputL.data(), count);
    convolverR->process (inR, outputR.data(), count);
    if (trueStereo)
    {
        convolverLtoR->process (inL, outputLtoR.data(), count);
        convolverRtoL->process (inR, outputRtoL.data(), count);
    }
}

void TrueStereoConvolver::reset()
{
    // All four are cleared, including cross paths that are idle while trueStereo is clear.
    for (auto* convolver : { convolverL.get(), convolverR.get(), convolverLtoR.get(), convolverRtoL.get() })
        convolver->reset();
}
