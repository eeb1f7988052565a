#include "ProcessorTestSupport.h"

#include "harness/WaitUntil.h"

#include <thread>

namespace
{

using namespace velmortest;

void runBlocks (VelmorAudioProcessor& processor, int blocks, int blockSize = 64)
{
    juce::AudioBuffer<float> silence (2, blockSize * blocks);
    silence.clear();
    render (processor, silence, blockSize);
}

TEST (VelmorAudioProcessorParameterApplication, SmoothingCoefficients)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    VelmorAudioProcessorTestAccess access (processor);

    // Single smoothing: 1 / ((0.5 * 0.25)^2 * 48000 + 1) = 1/751.
    processor.dualSmooth = false;
    setParameter (processor, "smooth", 0.5f);
    access.updateParameters();
    EXPECT_DOUBLE_EQ (access.attackCoeff(), 1.0 / 751.0);
    EXPECT_DOUBLE_EQ (access.releaseCoeff(), 1.0 / 751.0);
    EXPECT_DOUBLE_EQ (access.sendAttackCoeff(), 1.0 / 751.0);

    // Dual: attack 0.5 gives 1 / (0.25 * 0.25 * 48000 + 1) = 1/3001; release 0 gives 1.
    processor.dualSmooth = true;
    setParameter (processor, "attack", 0.5f);
    setParameter (processor, "release", 0.0f);
    access.updateParameters();
    EXPECT_DOUBLE_EQ (access.attackCoeff(), 1.0 / 3001.0);
    EXPECT_DOUBLE_EQ (access.releaseCoeff(), 1.0);
}

TEST (VelmorAudioProcessorParameterApplication, AudioTriggerReportsLatencyAndSizesLines)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (44100.0, 64);
    VelmorAudioProcessorTestAccess access (processor);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (access.lookAheadLength(), 0u);

    // ceil(44100 * 4 / 1000) = ceil(176.4) = 177. The host hears of it from the message thread.
    setParameter (processor, "trigger", 2.0f);
    access.updateParameters();
    EXPECT_EQ (access.lookAheadLength(), 177u);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    processor.handlePendingRequests();
    EXPECT_EQ (processor.getLatencySamples(), 177);
    EXPECT_EQ (access.lookAheadLength(), 177u);
    EXPECT_EQ (access.monitorLength(), 177u);

    setParameter (processor, "trigger", 0.0f);
    access.updateParameters();
    processor.handlePendingRequests();
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (access.lookAheadLength(), 0u);
    EXPECT_EQ (access.monitorLength(), 0u);
}

TEST (VelmorAudioProcessorParameterApplication, ANewSampleRateGetsItsOwnLatency)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "trigger", 2.0f);
    processor.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), 177);
    processor.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), 192);
    EXPECT_EQ (VelmorAudioProcessorTestAccess (processor).lookAheadLength(), 192u);
}

TEST (VelmorAudioProcessorParameterApplication, LatencyChangeWhilePlayingNotifiesNowAndAtStop)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    ManualPlayHead playHead;
    playHead.playing = true;
    processor.setPlayHead (&playHead);
    runBlocks (processor, 1);
    dispatchMessages();

    ChangeCounter counter (processor);
    setParameter (processor, "trigger", 2.0f);
    runBlocks (processor, 1);
    // The message goes out from the processor's request timer: waited for, not for a while.
    EXPECT_TRUE (editortest::waitUntil ([&counter] { return counter.count >= 1; }));
    dispatchMessages();
    EXPECT_EQ (counter.count, 1);

    playHead.playing = false;
    runBlocks (processor, 1);
    EXPECT_TRUE (editortest::waitUntil ([&counter] { return counter.count >= 2; }));
    dispatchMessages();
    EXPECT_EQ (counter.count, 2);
    processor.setPlayHead (nullptr);
}

TEST (VelmorAudioProcessorParameterApplication, CycleLengthFollowsSync)
{
    struct Case { float sync; double beats; };
    const Case cases[] = { { 13.0f, 1.0 / 3 }, { 0.0f, 1.0 }, { 9.0f, 4.0 }, { 1.0f, 1.0 / 64 }, { 21.0f, 6.0 }, { 17.0f, 3.0 / 8 } };
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    VelmorAudioProcessorTestAccess access (processor);
    for (const auto& c : cases)
    {
        setParameter (processor, "sync", c.sync);
        access.updateParameters();
        EXPECT_DOUBLE_EQ (access.cycleBeats(), c.beats) << c.sync;
    }
}

TEST (VelmorAudioProcessorParameterApplication, PatternEditMovesReverbAndHoldsRescaling)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    runBlocks (processor, 1);

    // An edit lowering the average level to 0.4: points at y 0.6.
    auto& pattern = *processor.reverbPattern.load();
    pattern.clear();
    pattern.insertPoint (0.0, 0.6, 0.0, 1, true, false);
    pattern.insertPoint (0.5, 0.6, 0.0, 1, true, false);
    pattern.buildSegments();
    processor.markReverbPatternChanged();

    runBlocks (processor, 1);
    EXPECT_NEAR (getParameter (processor, "reverb"), 0.4f, 1e-6f);
    for (int block = 0; block < 4; ++block)
    {
        runBlocks (processor, 1);
        EXPECT_NEAR (pattern.getAverageLevel(), 0.4, 1e-9) << block;
    }

    // The new level plays at once; the points follow on the message thread.
    runBlocks (processor, 2);
    setParameter (processor, "reverb", 0.6f);
    runBlocks (processor, 1);
    EXPECT_NEAR (pattern.getAverageLevel(), 0.4, 1e-9);
    EXPECT_NEAR (VelmorAudioProcessorTestAccess (processor).reverbLevel(), 0.6, 1e-6);
    processor.handlePendingRequests();
    EXPECT_NEAR (pattern.getAverageLevel(), 0.6, 1e-6);
}

void drawFlat (Pattern& pattern, double y)
{
    pattern.clear();
    pattern.insertPoint (0.0, y, 0.0, 1, true, false);
    pattern.insertPoint (0.5, y, 0.0, 1, true, false);
    pattern.buildSegments();
}

void expectSamePoints (Pattern& restored, Pattern& stored, const char* what)
{
    const auto a = restored.getPointsCopy(), b = stored.getPointsCopy();
    ASSERT_EQ (a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR (a[i].x, b[i].x, 1e-6) << what << " point " << i;
        EXPECT_NEAR (a[i].y, b[i].y, 1e-6) << what << " point " << i;
    }
}

TEST (VelmorAudioProcessorParameterApplication, RestoreNamingAnotherPatternKeepsTheCurrentOnesPoints)
{
    // Pattern 1 at levels 0.8 and 0.7, pattern 10 at 0.3 and 0.2; the document is saved on
    // pattern 10, so its "reverb" and "send" are 0.3 and 0.2. Restored into an instance on
    // pattern 1, those levels belong to pattern 10 and must not rescale pattern 1.
    VelmorAudioProcessor source;
    source.prepareToPlay (48000.0, 64);
    drawFlat (*source.reverbPatterns[0], 0.2);
    drawFlat (*source.sendPatterns[0], 0.3);
    drawFlat (*source.reverbPatterns[9], 0.7);
    drawFlat (*source.sendPatterns[9], 0.8);
    setParameter (source, "pattern", 10.0f);
    runBlocks (source, 3);
    ASSERT_EQ (source.reverbPattern.load(), source.reverbPatterns[9].get());
    ASSERT_NEAR (getParameter (source, "reverb"), 0.3f, 1e-6f);
    ASSERT_NEAR (getParameter (source, "send"), 0.2f, 1e-6f);
    juce::MemoryBlock document;
    source.getStateInformation (document);

    VelmorAudioProcessor restored;
    restored.prepareToPlay (48000.0, 64);
    runBlocks (restored, 1);
    restored.setStateInformation (document.getData(), (int) document.getSize());
    restored.prepareToPlay (48000.0, 64);
    runBlocks (restored, 10);

    EXPECT_EQ (restored.reverbPattern.load(), restored.reverbPatterns[9].get());
    EXPECT_NEAR (getParameter (restored, "reverb"), 0.3f, 1e-6f);
    EXPECT_NEAR (getParameter (restored, "send"), 0.2f, 1e-6f);
    expectSamePoints (*restored.reverbPatterns[0], *source.reverbPatterns[0], "reverb pattern 1");
    expectSamePoints (*restored.sendPatterns[0], *source.sendPatterns[0], "send pattern 1");
    expectSamePoints (*restored.reverbPatterns[9], *source.reverbPatterns[9], "reverb pattern 10");
    expectSamePoints (*restored.sendPatterns[9], *source.sendPatterns[9], "send pattern 10");
}

TEST (VelmorAudioProcessorParameterApplication, ALevelAskedOfAPatternSurvivesASwitchBeforeTheMessageThreadRuns)
{
    // As an offline render has it: many blocks between two runs of the message thread's
    // timer. Automation sets "reverb" to 0.3 on pattern 1, a switch makes pattern 2 current,
    // automation sets "reverb" to 0.7 there, and pattern 1 comes back, all before the timer.
    // Each pattern keeps the level asked of it: pattern 1 plays and reports 0.3 at once, and
    // the timer rescales pattern 1 to 0.3 and pattern 2 to 0.7.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    runBlocks (processor, 1);

    setParameter (processor, "reverb", 0.3f);
    runBlocks (processor, 1);
    setParameter (processor, "pattern", 2.0f);
    // The switch, then the hold of five blocks in which "reverb" follows the new pattern.
    runBlocks (processor, 8);
    ASSERT_EQ (processor.reverbPattern.load(), processor.reverbPatterns[1].get());
    setParameter (processor, "reverb", 0.7f);
    runBlocks (processor, 1);

    setParameter (processor, "pattern", 1.0f);
    runBlocks (processor, 2);
    ASSERT_EQ (processor.reverbPattern.load(), processor.reverbPatterns[0].get());
    EXPECT_NEAR (getParameter (processor, "reverb"), 0.3f, 1e-6f) << "pattern 1 comes back at the level asked of it";

    processor.handlePendingRequests();
    EXPECT_NEAR (processor.reverbPatterns[0]->getAverageLevel(), 0.3, 1e-6);
    EXPECT_NEAR (processor.reverbPatterns[1]->getAverageLevel(), 0.7, 1e-6);
    runBlocks (processor, 8);
    EXPECT_NEAR (getParameter (processor, "reverb"), 0.3f, 1e-6f);
}

TEST (VelmorAudioProcessorParameterApplication, OverlappingTrimsAreCorrectedWithoutAReload)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    VelmorAudioProcessorTestAccess access (processor);
    processor.irReloadRequested = false;

    setParameter (processor, "irtrimright", 0.5f);
    access.updateParameters();
    EXPECT_TRUE (processor.irReloadRequested.load());
    processor.irReloadRequested = false;

    setParameter (processor, "irtrimleft", 0.7f);
    access.updateParameters();
    EXPECT_NEAR (getParameter (processor, "irtrimleft"), 0.5f, 1e-6f);
    EXPECT_FALSE (processor.irReloadRequested.load());

    access.updateParameters();
    EXPECT_TRUE (processor.irReloadRequested.load());
}

TEST (VelmorAudioProcessorParameterApplication, ReloadRequestedOnlyForRealShapingChanges)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    VelmorAudioProcessorTestAccess access (processor);

    setParameter (processor, "irattack", 0.1f);
    access.updateParameters();
    EXPECT_TRUE (processor.irReloadRequested.load());
    processor.irReloadRequested = false;
    access.updateParameters();
    EXPECT_FALSE (processor.irReloadRequested.load());

    // A band frequency moved by less than the tolerance is no change.
    setParameter (processor, "posteq_band3_gain", 6.0f);
    access.updateParameters();
    EXPECT_TRUE (processor.irReloadRequested.load());
    processor.irReloadRequested = false;
    auto* frequency = processor.parameters.getRawParameterValue ("posteq_band3_freq");
    frequency->store (frequency->load() + 1e-7f);
    access.updateParameters();
    EXPECT_FALSE (processor.irReloadRequested.load());

    setParameter (processor, "irreverse", 1.0f);
    access.updateParameters();
    EXPECT_TRUE (processor.irReloadRequested.load());
}

TEST (VelmorAudioProcessorParameterApplication, TheRefreshNeverWaitsForTheShapingValues)
{
    // Another thread holds the response's shaping values (here: through a comparison that
    // waits) when automation moves "irgain". The block's refresh does not wait for them: it
    // leaves the change to a later block, which takes it once they are free.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    runBlocks (processor, 1);
    auto& response = *processor.impulseResponse;
    const auto gainBefore = response.getShaping().gain;

    std::atomic<bool> holding { false }, release { false };
    std::thread holder ([&]
    {
        response.setShapingIfChanged (response.getShaping(), [&] (const auto&, const auto&)
        {
            holding = true;
            while (! release)
                std::this_thread::yield();
            return true;
        });
    });
    while (! holding)
        std::this_thread::yield();

    setParameter (processor, "irgain", 6.0f);
    std::atomic<bool> blockDone { false };
    std::thread audio ([&]
    {
        runBlocks (processor, 1);
        blockDone = true;
    });
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (! blockDone && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE (blockDone.load()) << "the block waited for the shaping values";
    release = true;
    holder.join();
    audio.join();

    EXPECT_EQ (response.getShaping().gain, gainBefore);
    EXPECT_TRUE (processor.parametersDirty.load()) << "kept for the next block";
    runBlocks (processor, 1);
    EXPECT_NEAR (response.getShaping().gain, std::exp (6.0f * 0.115129255f), 1e-6f);
}

TEST (VelmorAudioProcessorParameterApplication, ModeFlagsFollowTheTrigger)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    VelmorAudioProcessorTestAccess access (processor);
    processor.setAlwaysPlaying (true);
    processor.setMonitor (Monitor::audioTrigger);
    setParameter (processor, "trigger", 1.0f);
    access.updateParameters();
    EXPECT_TRUE (processor.isAlwaysPlaying());
    EXPECT_NE (processor.getMonitor(), Monitor::audioTrigger);

    setParameter (processor, "trigger", 0.0f);
    access.updateParameters();
    EXPECT_FALSE (processor.isAlwaysPlaying());
}

// The editor or a restore asks for continuous play; a refresh in Sync mode turns it off. What
// the state saves follows the same order as the two writes would.
TEST (VelmorAudioProcessorParameterApplication, SyncBlockTurnsARequestedContinuousPlayOff)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    setParameter (processor, "trigger", 1.0f);
    processor.setAlwaysPlaying (true);
    EXPECT_TRUE (processor.isAlwaysPlaying()) << "shown before any block";
    runBlocks (processor, 1);
    EXPECT_TRUE (processor.isAlwaysPlaying()) << "MIDI mode keeps it";

    setParameter (processor, "trigger", 0.0f);
    runBlocks (processor, 1);
    EXPECT_FALSE (processor.isAlwaysPlaying());
}

} // namespace
