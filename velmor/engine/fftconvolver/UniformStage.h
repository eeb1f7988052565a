#pragma once

#include "common/dsp/FFTWPlanner.h"

#include <cstddef>

namespace fftconvolver
{

// One stage of uniformly partitioned convolution. The response is cut into partitions of
// blockSize samples; input arrives in blocks of the same size. Both are transformed
// zero-padded to twice the block size, so one block times one partition gives its whole
// linear convolution (2 * blockSize - 1 samples) without wrap-around, and the caller
// overlap-adds the second half into the next block.
//
// The spectra of the most recent input blocks sit in a ring, one slot per partition. The
// slots older than the current block are summed once per block (advance()), so the
// current block can be transformed and convolved as often as it changes.
class UniformStage
{
public:
    UniformStage() = default;
    ~UniformStage();
    UniformStage (const UniformStage&) = delete;
    UniformStage& operator= (const UniformStage&) = delete;

    // Plans the transforms, sizes every buffer and transforms the response. Off the audio
    // thread. An empty response leaves the stage empty. Throws std::bad_alloc when memory
    // or a plan cannot be had.
    void init (size_t blockSize, const float* ir, size_t irLen);

    bool empty() const { return partitionCount == 0; }
    size_t getBlockSize() const { return blockSize; }

    // paddedBlock: 2 * blockSize samples whose second half is zero.
    void transformCurrentBlock (const float* paddedBlock);

    // output: 2 * blockSize samples, the current block convolved with the whole response
    // plus what the older blocks contribute from the block's start on.
    void convolveCurrentBlock (float* output);

    // The current block becomes history; sums the history for the next block.
    void advance();

    // Forgets all input; the response stays.
    void clearHistory();

private:
    void release();
    void multiplyAccumulate (const float* xRe, const float* xIm, size_t partition, float* accRe, float* accIm) const;

    size_t blockSize = 0;
    size_t fftSize = 0;
    size_t binCount = 0;
    size_t binStride = 0;
    size_t partitionCount = 0;

    AlignedFloats partitionsRe, partitionsIm;
    AlignedFloats ringRe, ringIm;
    size_t currentSlot = 0;
    size_t filledSlots = 0;
    AlignedFloats historyRe, historyIm;
    AlignedFloats sumRe, sumIm;
    AlignedFloats complexScratch;
    AlignedFloats timeScratch;

    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

} // namespace fftconvolver
