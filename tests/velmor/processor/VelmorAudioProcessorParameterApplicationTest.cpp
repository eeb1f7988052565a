#include "ProcessorTestSupport.h"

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

    // ceil(44100 * 4 / 1000) = ceil(176.4) = 177.
    setParameter (processor, "trigger", 2.0f);
    access.updateParameters();
    EXPECT_EQ (processor.getLatencySamples(), 177);
    EXPECT_EQ (access.lookAheadLength(), 177u);
    EXPECT_EQ (access.monitorLength(), 177u);

    setParameter (processor, "trigger", 0.0f);
    access.updateParameters();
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
    dispatchMessages();
    EXPECT_EQ (counter.count, 1);

    playHead.playing = false;
    runBlocks (processor, 1);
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

    runBlocks (processor, 2);
    setParameter (processor, "reverb", 0.6f);
    runBlocks (processor, 1);
    EXPECT_NEAR (pattern.getAverageLevel(), 0.6, 1e-6);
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

TEST (VelmorAudioProcessorParameterApplication, ModeFlagsFollowTheTrigger)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    VelmorAudioProcessorTestAccess access (processor);
    processor.alwaysPlaying = true;
    processor.audioTriggerMonitor = true;
    setParameter (processor, "trigger", 1.0f);
    access.updateParameters();
    EXPECT_TRUE (processor.alwaysPlaying.load());
    EXPECT_FALSE (processor.audioTriggerMonitor.load());

    setParameter (processor, "trigger", 0.0f);
    access.updateParameters();
    EXPECT_FALSE (processor.alwaysPlaying.load());
}

} // namespace
