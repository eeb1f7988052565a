/*
 * Compares a two-stage FFT convolver, with small head blocks and larger tail blocks, against
 * direct-form convolution over many host block sizes, response lengths and irregular call lengths.
 * A subclass overrides the start and wait hooks so the background step runs on the calling thread,
 * which records their order and runs each step as late as allowed. Further tests cover reset, zero
 * sizes and empty responses giving silence, and process plus reset allocating nothing.
 */
#include "velmor/engine/fftconvolver/TwoStageFFTConvolver.h"

#include "support/AllocationCounter.h"
#include "velmor/engine/ConvolutionReference.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{

using namespace convolution_test;

constexpr double maxRelativeError = 1e-5;
constexpr size_t minimumTailBlock = 8192;

// The block sizes the engine hands over for a host block: the head is the smallest power
// of two that holds it, the tail at least 8192 and twice the head.
size_t headSizeFor (size_t hostBlock)
{
    // Examples: 0 or 1 gives 1, 7 gives 8, and 6000 gives 8192.
    size_t size = 1;
    while (size < hostBlock)
        size *= 2;
    return size;
}

size_t tailSizeFor (size_t hostBlock)
{
    // A 512 block gives 8192, and a 6000 block gives twice its 8192 head, 16384.
    return std::max (minimumTailBlock, 2 * headSizeFor (hostBlock));
}

std::vector<float> runInChunks (fftconvolver::TwoStageFFTConvolver& convolver, const std::vector<float>& input,
                                const std::vector<size_t>& chunkLengths)
{
    // Prefilled with -1, so any sample that process skips shows up as a large error.
    std::vector<float> output (input.size(), -1.0f);
    size_t done = 0;
    for (size_t i = 0; done < input.size(); ++i)
    {
        // Cycles through the chunk lengths and cuts the last one to what remains.
        const size_t count = std::min (chunkLengths[i % chunkLengths.size()], input.size() - done);
        convolver.process (input.data() + done, output.data() + done, count);
        done += count;
    }
    return output;
}

// Enough input to reach past the response's end (every tail partition then contributes),
// fewer samples where single-sample calls would make the test slow.
size_t inputLengthFor (size_t hostBlock, size_t irLen)
{
    // Example: block 512 with a response of 8192 gives 8192 + 2 x 8192 + 3 x 512 = 26112. Blocks
    // under 64 are capped at 2 x 8192 + 6000 = 22384.
    const size_t full = irLen + 2 * tailSizeFor (hostBlock) + 3 * hostBlock;
    return hostBlock < 64 ? std::min<size_t> (full, 2 * minimumTailBlock + 6000) : full;
}

// Keeps the direct-form reference near 2e7 products whatever the lengths.
std::vector<float> inputFor (size_t length, size_t irLen, unsigned seed)
{
    const size_t budget = 20000000;
    // nonzero x irLen stays near the budget. For 100000 it is 200, so dense is 100 and spacing is
    // length / 100. A response of length 0 counts as 1.
    const size_t nonzero = std::max<size_t> (64, budget / std::max<size_t> (irLen, 1));
    const size_t dense = std::min (length, nonzero / 2);
    const size_t spacing = std::max<size_t> (1, length / std::max<size_t> (1, nonzero / 2));
    return makeInput (length, dense, spacing, seed);
}

class TwoStageAgainstDirectForm : public ::testing::TestWithParam<std::tuple<size_t, size_t>>
{
};

TEST_P (TwoStageAgainstDirectForm, MatchesTheReferenceWithinOnePartIn1e5)
{
    const auto [hostBlock, irLen] = GetParam();
    const auto ir = makeResponse (irLen, 7);
    const auto input = inputFor (inputLengthFor (hostBlock, irLen), irLen, 11);

    fftconvolver::TwoStageFFTConvolver convolver;
    // init returns false for unusable block sizes, so the test stops there rather than comparing
    // silence.
    ASSERT_TRUE (convolver.init (headSizeFor (hostBlock), tailSizeFor (hostBlock), ir.data(), ir.size()));
    const auto output = runInChunks (convolver, input, { hostBlock });

    EXPECT_LT (relativeError (output, directConvolution (input, ir)), maxRelativeError);
}

// 240000 samples: 5 s at 48 kHz. 8191 to 8193 straddle one tail block.
INSTANTIATE_TEST_SUITE_P (HostBlocksAndResponseLengths, TwoStageAgainstDirectForm,
                          ::testing::Combine (::testing::Values<size_t> (1, 7, 64, 512, 4096, 6000),
                                              ::testing::Values<size_t> (0, 1, 100, 8191, 8192, 8193, 100000, 240000)),
                          [] (const auto& info)
                          {
                              // Names such as block64_ir8193 identify each case in the test
                              // output.
                              return "block" + std::to_string (std::get<0> (info.param)) + "_ir"
                                   + std::to_string (std::get<1> (info.param));
                          });

TEST (TwoStageFFTConvolver, RandomCallLengthsMatchTheReference)
{
    for (size_t irLen : { 8193, 100000 })
    {
        const auto ir = makeResponse (irLen, 3);
        const auto input = inputFor (irLen + 3 * minimumTailBlock, irLen, 5);
        // The fixed seed makes the 512 call lengths, from 1 to 3000, the same on every run. They
        // cross head and tail block boundaries at irregular points.
        std::mt19937 random (9);
        std::uniform_int_distribution<size_t> length (1, 3000);
        std::vector<size_t> chunks (512);
        for (auto& chunk : chunks)
            chunk = length (random);

        fftconvolver::TwoStageFFTConvolver convolver;
        convolver.init (512, minimumTailBlock, ir.data(), ir.size());
        EXPECT_LT (relativeError (runInChunks (convolver, input, chunks), directConvolution (input, ir)), maxRelativeError)
            << irLen;
    }
}

TEST (TwoStageFFTConvolver, FirstOutputSampleIsFirstInputTimesFirstResponseSample)
{
    const std::vector<float> ir { 0.75f, -0.5f, 0.25f };
    fftconvolver::TwoStageFFTConvolver convolver;
    convolver.init (512, minimumTailBlock, ir.data(), ir.size());

    const float in = -0.625f;
    float out = 0.0f;
    convolver.process (&in, &out, 1);
    // The first output comes out in the same call, with no latency: -0.625 x 0.75 = -0.46875.
    EXPECT_NEAR (out, in * ir[0], 1e-7);
}

TEST (TwoStageFFTConvolver, ResetSilencesHistoryAndKeepsTheResponse)
{
    const auto ir = makeResponse (40000, 1);
    fftconvolver::TwoStageFFTConvolver convolver;
    convolver.init (256, minimumTailBlock, ir.data(), ir.size());

    const auto noise = makeInput (30000, 30000, 1, 2);
    std::vector<float> output (noise.size());
    convolver.process (noise.data(), output.data(), noise.size());

    // The silence that follows is 50000 samples, longer than the 40000-sample response, so any
    // tail left after reset would appear in it.
    convolver.reset();
    const std::vector<float> silence (50000, 0.0f);
    output.resize (silence.size());
    convolver.process (silence.data(), output.data(), silence.size());
    for (size_t i = 0; i < silence.size(); ++i)
        ASSERT_EQ (output[i], 0.0f) << i;

    std::vector<float> impulse (ir.size(), 0.0f);
    impulse[0] = 1.0f;
    output.resize (impulse.size());
    // A unit impulse must reproduce the response, which shows reset kept it.
    convolver.process (impulse.data(), output.data(), impulse.size());
    std::vector<double> expected (ir.begin(), ir.end());
    EXPECT_LT (relativeError (output, expected), maxRelativeError);
}

TEST (TwoStageFFTConvolver, ZeroBlockSizesOrAnEmptyResponseGiveSilence)
{
    const std::vector<float> ir { 1.0f, 0.5f };
    const std::vector<float> input (1000, 1.0f);
    std::vector<float> output (input.size(), 1.0f);

    fftconvolver::TwoStageFFTConvolver convolver;
    // A zero head size makes init fail, and process then writes zeros rather than leaving the
    // output alone.
    EXPECT_FALSE (convolver.init (0, minimumTailBlock, ir.data(), ir.size()));
    convolver.process (input.data(), output.data(), input.size());
    EXPECT_EQ (output, std::vector<float> (input.size(), 0.0f));

    EXPECT_FALSE (convolver.init (64, 0, ir.data(), ir.size()));
    std::fill (output.begin(), output.end(), 1.0f);
    convolver.process (input.data(), output.data(), input.size());
    EXPECT_EQ (output, std::vector<float> (input.size(), 0.0f));

    // An empty response is accepted, with init returning true, but it gives silence.
    EXPECT_TRUE (convolver.init (64, minimumTailBlock, ir.data(), 0));
    std::fill (output.begin(), output.end(), 1.0f);
    convolver.process (input.data(), output.data(), input.size());
    EXPECT_EQ (output, std::vector<float> (input.size(), 0.0f));

    fftconvolver::TwoStageFFTConvolver neverInitialised;
    std::fill (output.begin(), output.end(), 1.0f);
    neverInitialised.process (input.data(), output.data(), input.size());
    EXPECT_EQ (output, std::vector<float> (input.size(), 0.0f));
}

// Records the hooks, and runs each step only when it is waited for: the latest a
// background thread may finish it.
class LateStepConvolver : public fftconvolver::TwoStageFFTConvolver
{
public:
    // Logs 's' for each start and 'w' for each wait.
    std::string calls;

protected:
    // Only marks the step as pending: the work is put off until the wait.
    void startBackgroundProcessing() override
    {
        calls += 's';
        pending = true;
    }

    void waitForBackgroundProcessing() override
    {
        calls += 'w';
        // Runs the pending step on the calling thread at the wait, the last moment a real
        // background thread could finish it.
        if (pending)
            doBackgroundProcessing();
        pending = false;
    }

private:
    bool pending = false;
};

TEST (TwoStageFFTConvolver, HandOffWaitsThenStartsOncePerTailBlock)
{
    // Longer than the head's two tail blocks, so there is a tail.
    const auto ir = makeResponse (3 * minimumTailBlock, 4);
    LateStepConvolver convolver;
    convolver.init (64, minimumTailBlock, ir.data(), ir.size());
    convolver.calls.clear();

    std::vector<float> input (3 * minimumTailBlock + 100, 0.0f), output (input.size());
    runInChunks (convolver, input, { 100 });
    // 3 x 8192 + 100 samples cross three tail block boundaries, and each crossing waits for the
    // previous step, then starts the next.
    EXPECT_EQ (convolver.calls, "wswsws");

    convolver.calls.clear();
    // reset waits once for any pending step and starts none.
    convolver.reset();
    EXPECT_EQ (convolver.calls, "w");
}

TEST (TwoStageFFTConvolver, NoHandOffWhenTheHeadHoldsTheWholeResponse)
{
    // 2 x 8192 samples fit entirely in the head, so neither hook is ever called.
    const auto ir = makeResponse (2 * minimumTailBlock, 4);
    LateStepConvolver convolver;
    convolver.init (64, minimumTailBlock, ir.data(), ir.size());
    convolver.calls.clear();

    std::vector<float> input (5 * minimumTailBlock, 0.0f);
    runInChunks (convolver, input, { 1000 });
    EXPECT_EQ (convolver.calls, "");
}

TEST (TwoStageFFTConvolver, StepFinishedOnlyAtTheWaitStillMatchesTheReference)
{
    const size_t irLen = 60000;
    const auto ir = makeResponse (irLen, 6);
    const auto input = inputFor (irLen + 3 * minimumTailBlock, irLen, 8);
    LateStepConvolver convolver;
    convolver.init (128, minimumTailBlock, ir.data(), ir.size());
    // Call lengths of 100, 1000 and 37 move the tail hand-off to uneven points while each step
    // still runs only at its wait.
    EXPECT_LT (relativeError (runInChunks (convolver, input, { 100, 1000, 37 }), directConvolution (input, ir)),
               maxRelativeError);
}

TEST (TwoStageFFTConvolver, ProcessAllocatesNothing)
{
    const auto ir = makeResponse (50000, 2);
    fftconvolver::TwoStageFFTConvolver convolver;
    convolver.init (64, minimumTailBlock, ir.data(), ir.size());
    const auto input = makeInput (4 * minimumTailBlock, 4 * minimumTailBlock, 1, 3);
    std::vector<float> output (input.size());

    // The counter covers both the process calls and reset.
    allocation_test::ScopedAllocationCounter allocations;
    for (size_t done = 0; done < input.size(); done += 100)
        convolver.process (input.data() + done, output.data() + done, std::min<size_t> (100, input.size() - done));
    convolver.reset();
    EXPECT_EQ (allocations.count(), 0u);
}

} // namespace
