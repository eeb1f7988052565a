#include "velmor/engine/Convolver.h"

#include "support/AllocationCounter.h"
#include "velmor/engine/ConvolutionReference.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

namespace
{

using namespace convolution_test;

constexpr double maxRelativeError = 1e-5;
constexpr size_t tailBlock = 8192;

class TestConvolver : public Convolver
{
public:
    using Convolver::Convolver;
    using Convolver::waitForBackgroundProcessing;
};

std::vector<float> runInChunks (Convolver& convolver, const std::vector<float>& input, size_t chunk)
{
    std::vector<float> output (input.size());
    for (size_t done = 0; done < input.size(); done += chunk)
        convolver.process (input.data() + done, output.data() + done, std::min (chunk, input.size() - done));
    return output;
}

TEST (Convolver, TailOnItsThreadMatchesTheReference)
{
    const size_t irLen = 100000;
    const auto ir = makeResponse (irLen, 21);
    const auto input = makeInput (irLen + 3 * tailBlock, 150, 600, 22);

    Convolver convolver;
    EXPECT_TRUE (convolver.runsTailInBackground());
    convolver.init (256, tailBlock, ir.data(), ir.size());
    EXPECT_LT (relativeError (runInChunks (convolver, input, 256), directConvolution (input, ir)), maxRelativeError);
}

TEST (Convolver, FirstWaitReturnsAtOnce)
{
    TestConvolver convolver;
    convolver.waitForBackgroundProcessing();
    SUCCEED();
}

TEST (Convolver, ThreadThatFailsToStartLeavesTheTailOnTheCallingThread)
{
    // No system can map a stack this large, so the thread cannot be created.
    const size_t impossibleStackBytes = std::numeric_limits<size_t>::max() / 4;
    const size_t irLen = 50000;
    const auto ir = makeResponse (irLen, 23);
    const auto input = makeInput (irLen + 3 * tailBlock, 150, 600, 24);

    Convolver convolver (impossibleStackBytes);
    EXPECT_FALSE (convolver.runsTailInBackground());
    convolver.init (512, tailBlock, ir.data(), ir.size());
    EXPECT_LT (relativeError (runInChunks (convolver, input, 512), directConvolution (input, ir)), maxRelativeError);
}

// The standby engine is re-initialised by the reload job while the step that its last
// block started may still be running on the convolver's thread.
TEST (Convolver, InitWhileTheBackgroundStepRunsIsSafe)
{
    const auto longIr = makeResponse (240000, 25);
    const auto newIr = makeResponse (30000, 26);
    const auto noise = makeInput (tailBlock, tailBlock, 1, 27);
    const auto input = makeInput (newIr.size() + 3 * tailBlock, 100, 500, 28);
    const auto expected = directConvolution (input, newIr);

    for (int round = 0; round < 4; ++round)
    {
        Convolver convolver;
        convolver.init (512, tailBlock, longIr.data(), longIr.size());
        // One whole tail block: its step has just been started when process returns.
        runInChunks (convolver, noise, 512);

        std::thread job ([&] { convolver.init (512, tailBlock, newIr.data(), newIr.size()); });
        job.join();

        EXPECT_LT (relativeError (runInChunks (convolver, input, 512), expected), maxRelativeError) << round;
    }
}

TEST (Convolver, ResetWhileTheBackgroundStepRunsGivesSilence)
{
    const auto ir = makeResponse (240000, 29);
    const auto noise = makeInput (tailBlock, tailBlock, 1, 30);
    Convolver convolver;
    convolver.init (512, tailBlock, ir.data(), ir.size());
    runInChunks (convolver, noise, 512);

    convolver.reset();
    const std::vector<float> silence (3 * tailBlock, 0.0f);
    const auto output = runInChunks (convolver, silence, 512);
    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], 0.0f) << i;
}

TEST (Convolver, ProcessAllocatesNothingAcrossHandOffs)
{
    const auto ir = makeResponse (60000, 31);
    const auto input = makeInput (5 * tailBlock, 5 * tailBlock, 1, 32);
    std::vector<float> output (input.size());
    Convolver convolver;
    convolver.init (128, tailBlock, ir.data(), ir.size());

    allocation_test::ScopedAllocationCounter allocations;
    for (size_t done = 0; done < input.size(); done += 128)
        convolver.process (input.data() + done, output.data() + done, 128);
    EXPECT_EQ (allocations.count(), 0u);
}

// The audio thread wakes the tail's thread once per tail block and takes a finished step back,
// both without a lock: it sleeps (a semaphore wait) only on a step that is not done yet.
TEST (Convolver, HandingOverATailBlockTakesNoLock)
{
    const auto ir = makeResponse (60000, 33);
    const auto input = makeInput (tailBlock, tailBlock, 1, 34);
    std::vector<float> output (input.size());
    TestConvolver convolver;
    convolver.init (128, tailBlock, ir.data(), ir.size());
    for (int handOver = 0; handOver < 3; ++handOver)
    {
        size_t locks = 0;
        {
            // One tail block: its last call takes the previous step back and hands this one over.
            const allocation_test::ScopedAllocationCounter counter;
            for (size_t done = 0; done < input.size(); done += 128)
                convolver.process (input.data() + done, output.data() + done, 128);
            locks = counter.locks();
        }
        EXPECT_EQ (locks, 0u) << handOver;
        convolver.waitForBackgroundProcessing();
    }
}

} // namespace
