#include "ProcessorTestSupport.h"

namespace
{

using namespace velmortest;
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    Set input, output;
    bool accepted;
};

TEST (VelmorAudioProcessor, AcceptsMatchingMonoOrStereoMainLayouts)
{
    const LayoutCase cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::stereo(), Set::mono(), false },
    };

    VelmorAudioProcessor processor;
    for (const auto& c : cases)
    {
        auto layout = processor.getBusesLayout();
        layout.getChannelSet (true, 0) = c.input;
        layout.getChannelSet (false, 0) = c.output;
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (VelmorAudioProcessor, DeclaresInputSidechainAndOutputBuses)
{
    VelmorAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Velmor");
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 4);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST (VelmorAudioProcessor, PrepareSizesTheHistoryAndPreDelayRings)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    VelmorAudioProcessorTestAccess access (processor);
    EXPECT_EQ (access.historyLength(), 12000);
    // The longest pre-delay, one beat at the slowest tempo taken (20 bpm: 3 s), beside a block.
    EXPECT_EQ (access.preDelayLength(), 144000 + 512);
    EXPECT_GT (processor.getTailLengthSeconds(), 0.0);
}

TEST (VelmorAudioProcessor, PatternAutomationQueuesOnlyOtherPatternsOnce)
{
    VelmorAudioProcessor processor;
    VelmorAudioProcessorTestAccess access (processor);
    setParameter (processor, "patsync", 3.0f); // one beat
    access.setWasPlaying (true);
    access.setSamplesPerBeat (24000);
    access.setSamplePosition (30000);

    processor.parameterChanged ("pattern", 1.0f);
    EXPECT_EQ (processor.pendingPattern.load(), 0);

    processor.parameterChanged ("pattern", 5.0f);
    EXPECT_EQ (processor.pendingPattern.load(), 5);
    EXPECT_EQ (access.patternSwitchCountdown(), 18000);

    // The same value again while pending queues nothing: a new queue would restart the
    // countdown from the new position.
    access.setSamplePosition (40000);
    processor.parameterChanged ("pattern", 5.0f);
    EXPECT_EQ (access.patternSwitchCountdown(), 18000);

    processor.parameterChanged ("other", 7.0f);
    EXPECT_EQ (processor.pendingPattern.load(), 5);
}

TEST (VelmorAudioProcessor, ConstructAndDestroyWithoutPreparing)
{
    for (int i = 0; i < 3; ++i)
    {
        VelmorAudioProcessor processor;
        EXPECT_EQ (processor.getLatencySamples(), 0);
    }
}

TEST (VelmorAudioProcessor, AParameterChangeRaisesTheRefreshFlag)
{
    VelmorAudioProcessor processor;
    processor.parametersDirty = false;
    setParameter (processor, "width", 1.5f);
    EXPECT_TRUE (processor.parametersDirty.load());
}

} // namespace
