/*
 * Tests an engine of four convolvers, for the L, R, L-to-R and R-to-L paths, each writing its own
 * output vector. The tests cover the empty state before prepare, the head and tail block sizes
 * prepare picks from the host block, each path being fed by the right input channel, and cross
 * outputs left unwritten when the response has no cross paths. They also cover cross convolvers
 * keeping their response when a plain one loads, reset clearing all history, and destruction
 * waking the convolver threads of idle engines.
 */
#include "velmor/engine/TrueStereoConvolver.h"

#include "velmor/engine/ConvolutionReference.h"
#include "velmor/engine/ImpulseResponse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// The snapshot the reload job hands over.
using Response = ImpulseResponse::Processed;

// Gives a pure delay with gain, of length delay + 1: delta (2, 0.25f) is { 0, 0, 0.25 }.
std::vector<float> delta (size_t delay, float gain)
{
    std::vector<float> ir (delay + 1, 0.0f);
    ir[delay] = gain;
    return ir;
}

TEST (TrueStereoConvolver, NewEngineIsEmpty)
{
    TrueStereoConvolver engine;
    EXPECT_TRUE (engine.outputL.empty() && engine.outputR.empty() && engine.outputLtoR.empty() && engine.outputRtoL.empty());
    EXPECT_EQ (engine.blockSize, 0);
    EXPECT_FALSE (engine.trueStereo);
    EXPECT_EQ (engine.headBlockSize, 0u);
    EXPECT_EQ (engine.tailBlockSize, 0u);
}

TEST (TrueStereoConvolver, PrepareChoosesTheBlockSizes)
{
    // Two worked cases: block 7 gives head 8 and tail 8192, and block 4097 gives head 8192 and
    // tail max(8192, 16384) = 16384.
    struct Case
    {
        int blockSize;
        uint64_t head, tail;
    };
    // Head: the smallest power of two holding the block (1 below 2); tail: max(8192, 2 x head).
    const Case cases[] = { { 0, 1, 8192 },        { 1, 1, 8192 },        { 2, 2, 8192 },
                           { 7, 8, 8192 },        { 512, 512, 8192 },    { 4096, 4096, 8192 },
                           { 4097, 8192, 16384 }, { 6000, 8192, 16384 } };
    for (const auto& c : cases)
    {
        TrueStereoConvolver engine;
        engine.prepare (c.blockSize);
        EXPECT_EQ (engine.blockSize, c.blockSize);
        EXPECT_EQ (engine.headBlockSize, c.head) << c.blockSize;
        EXPECT_EQ (engine.tailBlockSize, c.tail) << c.blockSize;
        // Each output starts as blockSize zeros, so later checks can read whatever process wrote.
        for (const auto* output : { &engine.outputL, &engine.outputR, &engine.outputLtoR, &engine.outputRtoL })
            EXPECT_EQ (*output, std::vector<float> ((size_t) c.blockSize, 0.0f));
    }
}

TEST (TrueStereoConvolver, EachPathConvolvesItsOwnInput)
{
    Response response;
    response.processedL = delta (0, 0.5f);
    response.processedLtoR = delta (1, -1.0f);
    response.processedR = delta (2, 0.25f);
    response.processedRtoL = delta (3, 2.0f);
    response.trueStereo = true;

    TrueStereoConvolver engine;
    engine.prepare (8);
    engine.loadImpulseResponse (response);
    EXPECT_TRUE (engine.trueStereo);

    std::vector<float> inL (8, 0.0f), inR (8, 0.0f);
    inL[0] = 1.0f;
    // A different level on the right input shows which input feeds each path. R gives 10 x 0.25 =
    // 2.5 at delay 2 and R-to-L gives 10 x 2 = 20 at delay 3. The L-side paths give 0.5 and -1.
    inR[0] = 10.0f;
    engine.process (inL.data(), inR.data(), 8);

    // Each path is a delay with a gain: one sample at the delay, inL or inR times the gain.
    const std::vector<std::pair<const std::vector<float>*, std::pair<size_t, float>>> expectations {
        { &engine.outputL, { 0, 0.5f } },
        { &engine.outputLtoR, { 1, -1.0f } },
        { &engine.outputR, { 2, 2.5f } },
        { &engine.outputRtoL, { 3, 20.0f } },
    };
    for (const auto& [output, peak] : expectations)
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR ((*output)[i], i == peak.first ? peak.second : 0.0f, 1e-6) << i;
}

TEST (TrueStereoConvolver, WithoutCrossPathsTheCrossOutputsAreUntouched)
{
    Response response;
    response.processedL = delta (0, 1.0f);
    response.processedR = delta (0, 1.0f);

    TrueStereoConvolver engine;
    engine.prepare (64);
    engine.loadImpulseResponse (response);
    // Sentinels let the test see that process never writes the cross outputs while trueStereo is
    // false.
    std::fill (engine.outputLtoR.begin(), engine.outputLtoR.end(), 7.0f);
    std::fill (engine.outputRtoL.begin(), engine.outputRtoL.end(), -7.0f);

    const std::vector<float> in (64, 0.5f);
    engine.process (in.data(), in.data(), 64);
    EXPECT_EQ (engine.outputLtoR, std::vector<float> (64, 7.0f));
    EXPECT_EQ (engine.outputRtoL, std::vector<float> (64, -7.0f));
    // The L response is a unit impulse at delay 0, so every sample of the output equals the 0.5
    // input.
    for (float sample : engine.outputL)
        EXPECT_NEAR (sample, 0.5f, 1e-6);
}

TEST (TrueStereoConvolver, CrossConvolversKeepTheirResponseWhenTheFlagIsClear)
{
    Response crossed;
    crossed.processedL = crossed.processedR = delta (0, 1.0f);
    crossed.processedLtoR = crossed.processedRtoL = delta (0, 0.25f);
    crossed.trueStereo = true;
    Response plain;
    plain.processedL = plain.processedR = delta (0, 1.0f);

    TrueStereoConvolver engine;
    engine.prepare (4);
    engine.loadImpulseResponse (crossed);
    // Loading the plain response clears the flag. The next line checks convolverLtoR directly: it
    // must still hold the 0.25 impulse from the first load.
    engine.loadImpulseResponse (plain);
    EXPECT_FALSE (engine.trueStereo);

    const std::vector<float> in { 1.0f, 0.0f, 0.0f, 0.0f };
    std::vector<float> out (4);
    engine.convolverLtoR->process (in.data(), out.data(), 4);
    EXPECT_NEAR (out[0], 0.25f, 1e-7);
}

TEST (TrueStereoConvolver, ResetThenSilenceIsSilentAtOnce)
{
    Response response;
    // These responses are 50000 samples, longer than the 8192-sample tail block that a 512 block
    // gets. The tail stage therefore carries history too.
    response.processedL = convolution_test::makeResponse (50000, 1);
    response.processedLtoR = convolution_test::makeResponse (50000, 2);
    response.processedR = convolution_test::makeResponse (50000, 3);
    response.processedRtoL = convolution_test::makeResponse (50000, 4);
    response.trueStereo = true;

    TrueStereoConvolver engine;
    engine.prepare (512);
    engine.loadImpulseResponse (response);
    // The noise length is rounded down to whole 512-sample blocks: 20000 / 512 * 512 = 19968,
    // which is 39 blocks.
    const auto noise = convolution_test::makeInput (20000 / 512 * 512, 20000, 1, 5);
    for (size_t done = 0; done < noise.size(); done += 512)
        engine.process (noise.data() + done, noise.data() + done, 512);

    engine.reset();
    const std::vector<float> silence (512, 0.0f);
    // Exact equality: any head or tail history that survived reset would show up in this first
    // silent block.
    engine.process (silence.data(), silence.data(), 512);
    for (const auto* output : { &engine.outputL, &engine.outputR, &engine.outputLtoR, &engine.outputRtoL })
        EXPECT_EQ (*output, silence);
}

TEST (TrueStereoConvolver, DestroyingIdleEnginesWakesTheirThreads)
{
    // The engines' threads are joined without a time-out: an idle one that was not woken would
    // keep the destructor waiting for ever. The deadline is generous for a loaded machine.
    // The thread owns its promise: left behind after the deadline, it must not outlive what it uses.
    auto destroyed = std::make_shared<std::promise<void>>();
    auto done = destroyed->get_future();
    // The lambda holds the promise by shared_ptr. If the thread is left detached, the promise
    // stays alive as long as the thread does.
    std::thread owner ([destroyed]
                       {
                           {
                               // Both engines are prepared but never given a response, so their
                               // threads are idle when the destructors run.
                               TrueStereoConvolver active, standby;
                               active.prepare (256);
                               standby.prepare (256);
                           }
                           destroyed->set_value();
                       });
    const bool finished = done.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    if (! finished)
        owner.detach(); // its engines never let go: leave it rather than hang the test too
    else
        owner.join();
    EXPECT_TRUE (finished);
}

} // namespace
