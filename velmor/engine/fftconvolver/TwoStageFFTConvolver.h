#pragma once

#include "velmor/engine/fftconvolver/UniformStage.h"

#include <cstddef>

namespace fftconvolver
{

// Zero-latency convolution with a long response in two stages of uniform partitions.
//
// Head: the first 2 * tailBlockSize samples of the response in uniform partitions, run on
// the calling thread. A partition is the head block size widened to four times that
// (between 64 and 512 samples). The block being filled is transformed again on every
// call, so the output of a call depends on its own input at once, whatever its length.
//
// Tail: the rest of the response in partitions of tailBlockSize, computed one tail block
// at a time by the background step. Each time tailBlockSize input samples are complete,
// process() calls waitForBackgroundProcessing(), takes over the previous step's output,
// hands the new block over and calls startBackgroundProcessing(). The step has one tail
// block of audio to finish; its output starts two tail blocks after its input did, which
// is where the head leaves off.
//
// The hooks here run the step synchronously inside startBackgroundProcessing(); a subclass
// moves it to a thread. Between start and the end of the following wait the step owns the
// tail buffers; init() and reset() call waitForBackgroundProcessing() before touching them.
class TwoStageFFTConvolver
{
public:
    TwoStageFFTConvolver() = default;
    virtual ~TwoStageFFTConvolver() = default;
    TwoStageFFTConvolver (const TwoStageFFTConvolver&) = delete;
    TwoStageFFTConvolver& operator= (const TwoStageFFTConvolver&) = delete;

    // Rebuilds the convolver for ir, dropping all history. Plans the transforms and
    // allocates: never on the audio thread. Returns false (and outputs silence from then
    // on) when a block size is 0 or memory runs out. An empty response outputs silence.
    bool init (size_t headBlockSize, size_t tailBlockSize, const float* ir, size_t irLen);

    // Convolves len samples of input into len samples of output. Allocates nothing.
    void process (const float* input, float* output, size_t len);

    // Input history and pending output become silence; the response stays.
    void reset();

protected:
    virtual void startBackgroundProcessing();
    virtual void waitForBackgroundProcessing();

    // Convolves the handed-over tail block with the tail partitions.
    void doBackgroundProcessing();

private:
    void release();
    void clearState();
    void handOverTailBlock();

    size_t headPartitionSize = 0;
    size_t tailBlockSize = 0;
    UniformStage headStage;
    UniformStage tailStage;

    // Calling thread: the head block being filled (zero-padded to twice its size), the
    // head stage's last result and the part of the previous block's result that spills
    // into this one.
    AlignedFloats headInput, headOutput, headOverlap;
    size_t headPosition = 0;

    // Calling thread: the tail block being filled, the tail output for the current tail
    // block and the part of the last step's result that spills into the next one.
    AlignedFloats tailInputFill, tailOutput, tailOverlap;
    size_t tailPosition = 0;

    // Owned by the background step between start and wait.
    AlignedFloats stepInput, stepOutput;
};

} // namespace fftconvolver
