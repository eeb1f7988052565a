#include "../engine/ImpulseResponseFixtures.h"

#include "velmor/engine/processor/ReverbEngines.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{

using namespace irtest;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// One block of the engines' steps, in the order the processor runs them.
void renderEngineBlock (ReverbEngines& engines, const juce::AudioBuffer<float>& history,
                        const juce::AudioBuffer<float>& send, juce::AudioBuffer<float>& wet, double sampleRate,
                        int numSamples)
{
    engines.startReloadIfAsked (sampleRate);
    engines.primeIfReady (history, 0, sampleRate);
    engines.coolDown (numSamples);
    engines.clearTailsIfAsked();
    wet.clear();
    engines.process (send, numSamples, true, wet);
}

// The engines with their reload job's thread not started: a reload runs on the test's thread
// when asked (runReloadJob()), so every step of the swap happens at a known block.
struct ReverbEnginesTest : ::testing::Test
{
    ReverbEnginesTest()
    {
        engines.setHostSampleRate (rate);
        engines.setShaping (neutralShaping());
        engines.prepare (blockSize);
        engines.loadResponse ({});
        history.clear();
        send.clear();
    }

    void renderBlock (int numSamples = blockSize)
    {
        renderEngineBlock (engines, history, send, wet, rate, numSamples);
    }

    IRFilePath irFile;
    ReverbEngines engines { ImpulseResponse::embeddedDefault(), irFile, [] {} };
    juce::AudioBuffer<float> history { 2, 12000 }, send { 2, blockSize }, wet { 2, blockSize };
};

TEST_F (ReverbEnginesTest, ReloadRunsFromRequestThroughCrossfadeToSwap)
{
    renderBlock();
    EXPECT_EQ (engines.swapState(), EngineSwap::idle) << "nothing asked";

    engines.requestReload();
    renderBlock();
    EXPECT_EQ (engines.swapState(), EngineSwap::loading);
    EXPECT_FALSE (engines.isReloadRequested()) << "the request is taken";

    engines.runReloadJob();
    EXPECT_EQ (engines.swapState(), EngineSwap::ready);

    // 50 ms at 48 kHz: ceil (2400) samples of fade; the swap comes in the block in which the
    // 2400th sample is faded, the fifth of 512 (2048 < 2400 <= 2560).
    const auto* heardBefore = &engines.heardEngine();
    renderBlock();
    EXPECT_EQ (engines.swapState(), EngineSwap::crossfading);
    EXPECT_EQ (engines.crossfadeSamples(), 2400);
    for (int block = 2; block <= 4; ++block)
        renderBlock();
    EXPECT_EQ (engines.swapState(), EngineSwap::crossfading) << "2048 samples faded";
    renderBlock();
    EXPECT_EQ (engines.swapState(), EngineSwap::idle);
    EXPECT_NE (&engines.heardEngine(), heardBefore) << "the standby engine is heard now";
}

// A request while a reload runs waits for it and for the quarter-second cooldown (12000
// samples at 48 kHz, counted from the start of the first reload), then starts once.
TEST_F (ReverbEnginesTest, RequestDuringAReloadStartsOnceAfterTheCooldown)
{
    engines.requestReload();
    renderBlock();
    ASSERT_EQ (engines.swapState(), EngineSwap::loading);

    engines.requestReload();
    renderBlock();
    EXPECT_TRUE (engines.isReloadRequested()) << "kept while loading";

    engines.runReloadJob();
    int samples = 2 * blockSize;
    while (engines.swapState() != EngineSwap::idle)
    {
        renderBlock();
        samples += blockSize;
    }
    while (engines.swapState() == EngineSwap::idle && samples < 48000)
    {
        renderBlock();
        samples += blockSize;
    }
    EXPECT_EQ (engines.swapState(), EngineSwap::loading);
    EXPECT_FALSE (engines.isReloadRequested());
    // The cooldown reaches 0 after 24 blocks (12288 samples); the next block starts the reload.
    EXPECT_EQ (samples, 25 * blockSize);
}

// The reload thread may finish a short reload before the block that started it looks for a
// ready engine (here the job runs between the two steps, as a worker woken by the request
// and scheduled at once would). Once the heard engine has played, the fade still starts in
// the next block, so the output does not depend on how fast the worker was.
TEST_F (ReverbEnginesTest, AReloadDoneWithinTheBlockThatStartedItFadesInFromTheNext)
{
    renderBlock();
    engines.requestReload();
    engines.startReloadIfAsked (rate);
    engines.runReloadJob();
    ASSERT_EQ (engines.swapState(), EngineSwap::ready);
    engines.primeIfReady (history, 0, rate);
    EXPECT_EQ (engines.swapState(), EngineSwap::ready);
    engines.coolDown (blockSize);
    engines.clearTailsIfAsked();
    engines.process (send, blockSize, true, wet);
    EXPECT_EQ (engines.swapState(), EngineSwap::ready);

    renderBlock();
    EXPECT_EQ (engines.swapState(), EngineSwap::crossfading);
}

TEST_F (ReverbEnginesTest, EmptyBlockMayStartAndPrime)
{
    renderBlock();
    engines.requestReload();
    renderBlock (0);
    ASSERT_EQ (engines.swapState(), EngineSwap::loading);
    engines.runReloadJob();
    renderBlock (0);
    EXPECT_EQ (engines.swapState(), EngineSwap::crossfading);
}

// A reload that lands while the heard engine has played nothing since it was loaded (as after
// prepare) or reset (the clear-tails reset, here in an empty block) takes over at once, in the
// block that started it too (as an offline render's block does, which waits for the job): the
// block's output is the new response's from its first sample, with no fade from the old one.
TEST (ReverbEnginesTakeOver, AReloadBeforeTheHeardEngineHasPlayedTakesOverAtOnce)
{
    struct Case
    {
        const char* description;
        bool resetAfterPlaying;
        bool doneWithinTheStartingBlock;
    };
    IRFilePath noFile;
    // A history that priming would feed in: the engine taking over must start from silence.
    juce::AudioBuffer<float> history (2, 12000), send (2, blockSize), wet (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < history.getNumSamples(); ++i)
            history.setSample (channel, i, 0.25f * (float) std::sin (0.01 * i * (channel + 1)));
    send.clear();
    send.setSample (0, 0, 1.0f);
    send.setSample (1, 7, -1.0f);
    auto quieter = neutralShaping();
    quieter.gain = 0.5f;
    auto makeEngines = [&noFile] (const ImpulseResponse::Shaping& shaping)
    {
        auto made = std::make_unique<ReverbEngines> (ImpulseResponse::embeddedDefault(), noFile, [] {});
        made->setHostSampleRate (rate);
        made->setShaping (shaping);
        made->prepare (blockSize);
        made->loadResponse ({});
        return made;
    };

    // The response loaded with the new shaping from the start: what the block must sound like.
    juce::AudioBuffer<float> expected (2, blockSize);
    expected.clear();
    makeEngines (quieter)->process (send, blockSize, true, expected);
    ASSERT_GT (expected.getMagnitude (0, blockSize), 0.001f);

    for (const auto& c : { Case { "just loaded", false, false }, Case { "just loaded", false, true },
                           Case { "reset after playing", true, false }, Case { "reset after playing", true, true } })
    {
        SCOPED_TRACE (std::string (c.description) + (c.doneWithinTheStartingBlock ? ", done within the starting block" : ""));
        auto engines = makeEngines (neutralShaping());
        if (c.resetAfterPlaying)
        {
            renderEngineBlock (*engines, history, send, wet, rate, blockSize);
            engines->requestClearTails();
            renderEngineBlock (*engines, history, send, wet, rate, 0);
        }
        const auto* heardBefore = &engines->heardEngine();
        ASSERT_TRUE (engines->takeShaping (quieter, true));

        if (! c.doneWithinTheStartingBlock)
        {
            renderEngineBlock (*engines, history, send, wet, rate, 0);
            ASSERT_EQ (engines->swapState(), EngineSwap::loading);
        }
        engines->startReloadIfAsked (rate);
        engines->runReloadJob();
        engines->primeIfReady (history, 0, rate);
        EXPECT_EQ (engines->swapState(), EngineSwap::idle) << "no fade";
        EXPECT_NE (&engines->heardEngine(), heardBefore);
        engines->coolDown (blockSize);
        engines->clearTailsIfAsked();
        wet.clear();
        engines->process (send, blockSize, true, wet);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (wet.getSample (channel, i), expected.getSample (channel, i), 1e-6f) << channel << " " << i;
    }
}

// The wet signal rings for the response's length after the pre-delay has held the input back.
TEST_F (ReverbEnginesTest, TailLengthIsThePreDelayAndTheProcessedLengthInSeconds)
{
    const auto length = (double) engines.response().getProcessedLength();
    ASSERT_GT (length, 0.0);
    EXPECT_EQ (engines.tailLengthSeconds (0.0, 0), 0.0);
    EXPECT_EQ (engines.tailLengthSeconds (0.0, 12000), 0.0);
    EXPECT_DOUBLE_EQ (engines.tailLengthSeconds (rate, 0), length / rate);
    EXPECT_DOUBLE_EQ (engines.tailLengthSeconds (rate, 12000), (length + 12000.0) / rate);
}

// Without a response (none loaded yet, or a default that cannot be decoded) the engines are
// silent: nothing rings on, whatever the pre-delay.
TEST (ReverbEnginesWithoutAResponse, TellNoTail)
{
    static const char notFlac[] = "not a flac stream";
    IRFilePath irFile;
    ReverbEngines engines { ImpulseResponse::DefaultData { notFlac, sizeof (notFlac) }, irFile, [] {} };
    EXPECT_EQ (engines.tailLengthSeconds (rate, 12000), 0.0);
    engines.setHostSampleRate (rate);
    engines.prepare (blockSize);
    engines.loadResponse ({});
    EXPECT_EQ (engines.tailLengthSeconds (rate, 12000), 0.0);
}

// Shaping values that differ from the response's are taken and ask for a reload; equal ones ask
// for nothing. While another thread holds the response's values (here: through a comparison that
// waits), the audio side's take does not wait: it takes nothing and says so, and the next try,
// once they are free, takes them.
TEST_F (ReverbEnginesTest, TheAudioSideNeverWaitsForTheShapingValues)
{
    const auto& response = engines.response();
    auto louder = response.getShaping();
    louder.gain = 2.0f;

    ASSERT_TRUE (engines.takeShaping (response.getShaping(), false));
    EXPECT_FALSE (engines.isReloadRequested());

    auto taken = true;
    EXPECT_TRUE (irtest::endsWhileTheShapingIsHeld (response, [&] { taken = engines.takeShaping (louder, false); }))
        << "the take waited for the shaping values";
    EXPECT_FALSE (taken);
    EXPECT_NE (response.getShaping().gain, 2.0f);
    EXPECT_FALSE (engines.isReloadRequested());

    EXPECT_TRUE (engines.takeShaping (louder, false));
    EXPECT_EQ (response.getShaping().gain, 2.0f);
    EXPECT_TRUE (engines.isReloadRequested());
}

} // namespace

namespace
{

// The engines with their reload job on a thread of its own, as the processor holds them, at
// 8000 Hz and 2048-sample blocks: the quarter-second cooldown (2000 samples) and the 50 ms
// crossfade (400 samples) both end within the block that starts them.
struct ReverbEnginesPoolTest : ::testing::Test
{
    static constexpr double lowRate = 8000.0;
    static constexpr int longBlock = 2048;

    ReverbEnginesPoolTest()
    {
        irFile.set (folder.writeWav ("reloads.wav", { { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f } }, lowRate));
        engines.setHostSampleRate (lowRate);
        engines.setShaping (neutralShaping());
        engines.prepare (longBlock);
        engines.loadResponse (irFile.get());
        history.clear();
        send.clear();
        engines.startReloadThread();
    }

    void renderBlock() { renderEngineBlock (engines, history, send, wet, lowRate, longBlock); }

    ResponseFolder folder;
    IRFilePath irFile;
    ReverbEngines engines { ImpulseResponse::embeddedDefault(), irFile, [] {} };
    juce::AudioBuffer<float> history { 2, 2000 }, send { 2, longBlock }, wet { 2, longBlock };
};

// Reloads one after the other as fast as the cooldown allows, each asked for in the block after
// the previous one swapped in. A request that met the job's thread still finishing the previous
// reload used to be dropped, leaving the state queued for good.
TEST_F (ReverbEnginesPoolTest, EveryReloadRequestIsServed)
{
    const auto firstVersion = engines.processedResponse()->version;
    for (int reload = 0; reload < 300; ++reload)
    {
        engines.requestReload();
        renderBlock();
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (engines.swapState() == EngineSwap::loading && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        ASSERT_NE (engines.swapState(), EngineSwap::loading) << "request " << reload << " never served";
        renderBlock();
        ASSERT_EQ (engines.swapState(), EngineSwap::idle) << reload;
    }
    EXPECT_EQ ((int) (engines.processedResponse()->version - firstVersion), 300);
}

} // namespace
