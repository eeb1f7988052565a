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

// The ring sizes themselves are the send path's (SendPath.PrepareSizesTheHistoryAndPreDelayRings)
// and the slowest beat the transport's (Transport.SamplesPerBeatAtARate).
TEST (VelmorAudioProcessor, PrepareLoadsAResponseWithATail)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    EXPECT_GT (processor.getTailLengthSeconds(), 0.0);
}

TEST (VelmorAudioProcessor, PatternAutomationQueuesOnlyOtherPatternsOnce)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "patsync", 3.0f); // one beat
    processor.prepareToPlay (48000.0, 64);
    ManualPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> silence (2, 17936);
    silence.clear();
    playUpTo (processor, playHead, 30000);
    auto& link = processor.editorLink();

    processor.parameterChanged ("pattern", 1.0f);
    EXPECT_EQ (link.pendingPatternNumber(), 0);

    // At 30000 the next beat is 18000 samples away (48000).
    processor.parameterChanged ("pattern", 5.0f);
    EXPECT_EQ (link.pendingPatternNumber(), 5);

    // The same value again while pending queues nothing: a new queue would restart the
    // countdown from the new position. The host jumped to 40000 after 64 samples of it; a
    // restart would switch 8000 samples on, the queued switch comes 18000 - 64 on.
    playUpTo (processor, playHead, 40000);
    processor.parameterChanged ("pattern", 5.0f);
    processor.parameterChanged ("other", 7.0f);
    EXPECT_EQ (link.pendingPatternNumber(), 5);
    render (processor, silence, 64, {}, &playHead);
    EXPECT_EQ (link.pendingPatternNumber(), 5) << "switched before the 18000th sample";
    EXPECT_TRUE (playsPattern (processor, 1));
    silence.setSize (2, 1);
    render (processor, silence, 64, {}, &playHead);
    EXPECT_EQ (link.pendingPatternNumber(), 0);
    EXPECT_TRUE (playsPattern (processor, 5));
    processor.setPlayHead (nullptr);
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
    // The gain of the response is taken up only by a refresh (a changed shaping reloads the
    // response). Written straight into the tree's value, as no host does, it reaches no
    // listener: only the refresh that the width change asks for brings the reload.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    ASSERT_FALSE (blockStartsAReload (processor, 64));
    processor.parameters.getRawParameterValue ("irgain")->store (-6.0f);
    ASSERT_FALSE (blockStartsAReload (processor, 64));

    setParameter (processor, "width", 1.5f);
    EXPECT_TRUE (blockStartsAReload (processor, 64));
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
    juce::AudioBuffer<float> silence (2, blockSize);

    // Each reload reshapes the response once, counting its version up. The pool's job
    // publishes the reshaped response, then loads the standby engine; runIRLoadJob waits for
    // a run of the job under way, so the next block finds the engine ready.
    auto& link = processor.editorLink();
    auto served = [&link, firstVersion = link.response()->version]
    { return (int) (link.response()->version - firstVersion); };
    for (int reload = 0; reload < 300; ++reload)
    {
        setParameter (processor, "irgain", reload % 2 == 0 ? -6.0f : 0.0f);
        render (processor, silence, blockSize);
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (served() == reload && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        ASSERT_EQ (served(), reload + 1) << "request " << reload << " never served";
        processor.runIRLoadJob();
        // Primed, crossfaded and swapped within this block: the next request starts at once.
        render (processor, silence, blockSize);
    }
    EXPECT_EQ (served(), 300);
}

} // namespace
