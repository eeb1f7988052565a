#include "velmor/engine/fftconvolver/TwoStageFFTConvolver.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace fftconvolver
{

namespace
{
// The head transforms its whole partition again on every call. A partition a few times
// longer than the calls costs a few larger transforms per call but divides the products
// per sample by as much: with 64-sample calls and a 5 s response, 64-sample partitions
// cost 8.5 ms of CPU per second of audio, 256-sample ones 3.4 ms. Past 512 samples the
// transforms outweigh the products.
constexpr size_t headPartitionsPerHeadBlock = 4;
constexpr size_t minimumHeadPartitionSamples = 64;
constexpr size_t maximumWidenedHeadPartitionSamples = 512;

size_t headPartitionFor (size_t headBlockSize)
{
    const size_t widened = std::clamp (headPartitionsPerHeadBlock * headBlockSize, minimumHeadPartitionSamples,
                                       maximumWidenedHeadPartitionSamples);
    return std::max (headBlockSize, widened);
}
} // namespace

bool TwoStageFFTConvolver::init (size_t headBlockSize, size_t newTailBlockSize, const float* ir, size_t irLen)
{
    waitForBackgroundProcessing();
    release();

    if (headBlockSize == 0 || newTailBlockSize == 0)
        return false;
    if (ir == nullptr || irLen == 0)
        return true;

    try
    {
        const size_t head = headPartitionFor (headBlockSize);
        const size_t headSpan = 2 * newTailBlockSize;

        headStage.init (head, ir, std::min (irLen, headSpan));
        headInput.resize (2 * head);
        headOutput.resize (2 * head);
        headOverlap.resize (head);
        headPartitionSize = head;

        if (irLen > headSpan)
        {
            tailStage.init (newTailBlockSize, ir + headSpan, irLen - headSpan);
            tailInputFill.resize (newTailBlockSize);
            tailOutput.resize (newTailBlockSize);
            tailOverlap.resize (newTailBlockSize);
            stepInput.resize (2 * newTailBlockSize);
            stepOutput.resize (2 * newTailBlockSize);
            tailBlockSize = newTailBlockSize;
        }
    }
    catch (const std::bad_alloc&)
    {
        release();
        return false;
    }
    return true;
}

void TwoStageFFTConvolver::release()
{
    headStage.init (0, nullptr, 0);
    tailStage.init (0, nullptr, 0);
    headPartitionSize = tailBlockSize = 0;
    for (auto* buffer : { &headInput, &headOutput, &headOverlap, &tailInputFill, &tailOutput,
                          &tailOverlap, &stepInput, &stepOutput })
        buffer->resize (0);
    headPosition = tailPosition = 0;
}

void TwoStageFFTConvolver::reset()
{
    waitForBackgroundProcessing();
    clearState();
}

void TwoStageFFTConvolver::clearState()
{
    headStage.clearHistory();
    tailStage.clearHistory();
    for (auto* buffer : { &headInput, &headOutput, &headOverlap, &tailInputFill, &tailOutput,
                          &tailOverlap, &stepInput, &stepOutput })
        buffer->clear();
    headPosition = 0;
    tailPosition = 0;
}

void TwoStageFFTConvolver::process (const float* input, float* output, size_t len)
{
    if (headStage.empty())
    {
        std::fill (output, output + len, 0.0f);
        return;
    }

    const bool hasTail = ! tailStage.empty();
    size_t done = 0;
    while (done < len)
    {
        size_t count = std::min (len - done, headPartitionSize - headPosition);
        if (hasTail)
            count = std::min (count, tailBlockSize - tailPosition);

        // Input is taken before any output is written, so input and output may alias.
        std::copy (input + done, input + done + count, headInput.get() + headPosition);
        if (hasTail)
            std::copy (input + done, input + done + count, tailInputFill.get() + tailPosition);

        headStage.transformCurrentBlock (headInput.get());
        headStage.convolveCurrentBlock (headOutput.get());

        for (size_t i = 0; i < count; ++i)
            output[done + i] = headOutput[headPosition + i] + headOverlap[headPosition + i];

        if (hasTail)
        {
            for (size_t i = 0; i < count; ++i)
                output[done + i] += tailOutput[tailPosition + i];
            tailPosition += count;
        }

        headPosition += count;
        if (headPosition == headPartitionSize)
        {
            std::memcpy (headOverlap.get(), headOutput.get() + headPartitionSize, headPartitionSize * sizeof (float));
            std::fill (headInput.get(), headInput.get() + headPartitionSize, 0.0f);
            headStage.advance();
            headPosition = 0;
        }

        if (hasTail && tailPosition == tailBlockSize)
        {
            handOverTailBlock();
            tailPosition = 0;
        }

        done += count;
    }
}

void TwoStageFFTConvolver::handOverTailBlock()
{
    waitForBackgroundProcessing();

    // The step finished now was handed the block before this one: its first half plays
    // during the coming tail block, its second half during the one after.
    for (size_t i = 0; i < tailBlockSize; ++i)
    {
        tailOutput[i] = stepOutput[i] + tailOverlap[i];
        tailOverlap[i] = stepOutput[tailBlockSize + i];
    }
    std::memcpy (stepInput.get(), tailInputFill.get(), tailBlockSize * sizeof (float));

    startBackgroundProcessing();
}

void TwoStageFFTConvolver::doBackgroundProcessing()
{
    if (tailStage.empty())
        return;
    tailStage.transformCurrentBlock (stepInput.get());
    tailStage.convolveCurrentBlock (stepOutput.get());
    tailStage.advance();
}

void TwoStageFFTConvolver::startBackgroundProcessing()
{
    doBackgroundProcessing();
}

void TwoStageFFTConvolver::waitForBackgroundProcessing()
{
}

} // namespace fftconvolver
