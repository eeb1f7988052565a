#include "ProcessorTestSupport.h"

#include <thread>

namespace
{

using namespace velmortest;
using Set = juce::AudioChannelSet;

TEST (VelmorAudioProcessor, AcceptsMatchingMonoOrStereoMainLayouts)
{
    VelmorAudioProcessor processor;
    testsupport::expectMainLayouts (processor, {
                                                   { Set::stereo(), Set::stereo(), true },
                                                   { Set::mono(), Set::mono(), true },
                                                   { Set::mono(), Set::stereo(), false },
                                                   { Set::quadraphonic(), Set::quadraphonic(), false },
                                                   { Set::stereo(), Set::mono(), false },
                                               });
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

namespace
{

const char notFlac[] = "not a flac stream";

TEST (VelmorAudioProcessor, ABrokenDefaultResponseLeavesTheEngineSilentInsteadOfThrowing)
{
    // Only a damaged module holds a default response that cannot be decoded. The host's
    // prepare call must not see an exception; the engine plays an empty response.
    VelmorAudioProcessor processor (ImpulseResponse::DefaultData { notFlac, sizeof (notFlac) });
    setParameter (processor, "drywet", 1.0f);
    EXPECT_NO_THROW (processor.prepareToPlay (48000.0, 256));
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    // Dry share at "drywet" 1: cos (pi / 2) in single precision, -4.4e-8 of the input.
    const auto output = render (processor, noise (2, 4096, 3), 256).audio;
    for (int c = 0; c < 2; ++c)
        EXPECT_LT (output.getMagnitude (c, 0, 4096), 1e-7f) << c;
}

TEST (VelmorAudioProcessor, EveryReloadRequestIsServed)
{
    // Reloads one after the other as fast as the cooldown allows (8000 Hz, 2048-sample
    // blocks: the quarter-second cooldown and the crossfade both end within a block), each
    // asked for in the block after the previous one swapped in. A request that met the pool
    // still finishing the previous job used to be dropped, leaving the state queued for good.
    constexpr double lowRate = 8000.0;
    constexpr int blockSize = 2048;
    const auto response = writeImpulseFile ("reloads.wav", { 0, 5 }, 0.5f, lowRate);
    VelmorAudioProcessor processor;
    processor.setIRFile (response.getFullPathName());
    processor.prepareToPlay (lowRate, blockSize);
    VelmorAudioProcessorTestAccess access (processor);
    juce::AudioBuffer<float> silence (2, blockSize);

    // Each reload reshapes the response once, counting its version up.
    const auto firstVersion = processor.impulseResponse->getProcessed()->version;
    for (int reload = 0; reload < 300; ++reload)
    {
        setParameter (processor, "irgain", reload % 2 == 0 ? -6.0f : 0.0f);
        render (processor, silence, blockSize);
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (access.irState() == 1 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        ASSERT_NE (access.irState(), 1) << "request " << reload << " never served";
        // A quick job may have been primed, crossfaded and swapped within the first block.
        render (processor, silence, blockSize);
        ASSERT_EQ (access.irState(), 0) << reload;
    }
    const auto served = (int) (processor.impulseResponse->getProcessed()->version - firstVersion);
    EXPECT_EQ (served, 300);
}

} // namespace
