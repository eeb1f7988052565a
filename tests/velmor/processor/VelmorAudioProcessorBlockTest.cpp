#include "ProcessorTestSupport.h"

#include <functional>
#include <limits>

namespace
{

using namespace velmortest;

constexpr double rate = 48000.0;

// A true-stereo response of single impulses of 0.5 (file order L, LtoR, RtoL, R). The energy
// of the direct paths is 0.5, below 1, so loading leaves the samples as they are.
juce::File crossResponse()
{
    return writeImpulseFile ("cross.wav", { 3, 10, 20, 30 }, 0.5f, rate);
}

std::unique_ptr<VelmorAudioProcessor> makeProcessor (const juce::File& response, int blockSize, float dryWet)
{
    auto processor = std::make_unique<VelmorAudioProcessor>();
    processor->setIRFile (response.getFullPathName());
    openSendPath (*processor);
    setParameter (*processor, "drywet", dryWet);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

juce::AudioBuffer<float> impulses (int length, int leftAt, int rightAt)
{
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    audio.setSample (0, leftAt, 1.0f);
    audio.setSample (1, rightAt, 1.0f);
    return audio;
}

TEST (VelmorAudioProcessorBlock, DryOnlyMixReturnsTheInputExactly)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "drywet", 0.0f);
    processor.prepareToPlay (rate, 256);
    const auto input = noise (2, 4000, 3);
    const auto output = render (processor, input, 256).audio;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << c << " " << i;
}

TEST (VelmorAudioProcessorBlock, DryWetGainsFollowTheEqualPowerLaw)
{
    // At the default "drywet" (0.25) a left impulse at 0 comes out at the dry gain, and its
    // left-to-left echo at 3 at the wet gain times 0.25 (level 1 x width 1, each side at half
    // level, x 0.5 response), as in TrueStereoPathsLandWhereTheResponseSays.
    VelmorAudioProcessor processor;
    processor.setIRFile (crossResponse().getFullPathName());
    openSendPath (processor);
    processor.prepareToPlay (rate, 64);
    const auto output = render (processor, impulses (64, 0, 63), 64).audio;
    EXPECT_NEAR (output.getSample (0, 0), 0.92388f, 1e-5f);
    EXPECT_NEAR (output.getSample (0, 3) / 0.25f, 0.38268f, 1e-5f);
}

struct RoutingCase
{
    bool trueStereo;
    float dryWet;
};

TEST (VelmorAudioProcessorBlock, TrueStereoPathsLandWhereTheResponseSays)
{
    // Left impulse at 0, right impulse at 100. Wet = level 1 x width 1 (each side at half
    // level) x 0.5 response = 0.25 per path, times the wet gain; the dry part is the input
    // times the dry gain.
    const auto response = crossResponse();
    for (const RoutingCase c : { RoutingCase { true, 1.0f }, RoutingCase { false, 1.0f }, RoutingCase { true, 0.25f } })
    {
        auto processor = makeProcessor (response, 64, c.dryWet);
        setParameter (*processor, "tsenabled", c.trueStereo ? 1.0f : 0.0f);
        const auto output = render (*processor, impulses (512, 0, 100), 64).audio;

        const auto dry = std::cos (c.dryWet * 1.5707964f), wet = std::sin (c.dryWet * 1.5707964f);
        const auto cross = c.trueStereo ? 0.25f * wet : 0.0f;
        juce::AudioBuffer<float> expected (2, 512);
        expected.clear();
        expected.setSample (0, 0, dry);
        expected.setSample (1, 100, dry);
        expected.setSample (0, 3, 0.25f * wet);     // L -> L
        expected.setSample (1, 10, cross);          // L -> R
        expected.setSample (0, 120, cross);         // R -> L
        expected.setSample (1, 130, 0.25f * wet);   // R -> R
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (output.getSample (ch, i), expected.getSample (ch, i), 1e-5f)
                    << "true stereo " << c.trueStereo << " drywet " << c.dryWet << " channel " << ch << " sample " << i;
    }
}

TEST (VelmorAudioProcessorBlock, WidthMixesMidAndSide)
{
    // Left impulse only, plain stereo response (delta at 0 in both channels): wet L = 0.5, R = 0.
    const auto response = writeImpulseFile ("stereo.wav", { 0, 0 }, 0.5f, rate);
    struct Case { float width, left, right; };
    // M = S = 0.25; g = 1 / (w + 1): w 0 -> (0.25, 0.25); w 1 -> (0.25, 0); w 2 -> (0.25, -0.0833).
    for (const Case c : { Case { 0.0f, 0.25f, 0.25f }, Case { 1.0f, 0.25f, 0.0f }, Case { 2.0f, 0.25f, -0.25f / 3.0f } })
    {
        auto processor = makeProcessor (response, 64, 1.0f);
        setParameter (*processor, "width", c.width);
        const auto output = render (*processor, impulses (64, 10, 63), 64).audio;
        EXPECT_NEAR (output.getSample (0, 10), c.left, 1e-5f) << c.width;
        EXPECT_NEAR (output.getSample (1, 10), c.right, 1e-5f) << c.width;
    }
}

struct PreDelayCase
{
    const char* description;
    float bpm;
    bool sync;
    float predelay;
    float syncChoice;
    int expectedDelay;
};

TEST (VelmorAudioProcessorBlock, PreDelayInMillisecondsAndSynced)
{
    const auto response = writeImpulseFile ("stereo.wav", { 0, 0 }, 0.5f, rate);
    const PreDelayCase cases[] = {
        { "10 ms", 120.0f, false, 10.0f, 0.0f, 480 },
        { "1/8T at 120 bpm", 120.0f, true, 0.0f, 5.0f, 8000 },
        { "1/8T at 90 bpm", 90.0f, true, 0.0f, 5.0f, 10666 },
        { "1/32 at 120 bpm", 120.0f, true, 0.0f, 2.0f, 3000 },
        { "sync off", 120.0f, true, 100.0f, 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (response, 512, 1.0f);
        ManualPlayHead playHead;
        playHead.bpm = c.bpm;
        processor->setPlayHead (&playHead);
        setParameter (*processor, "predelay", c.predelay);
        setParameter (*processor, "predelayusesync", c.sync ? 1.0f : 0.0f);
        setParameter (*processor, "predelaysync", c.syncChoice);
        const auto output = render (*processor, impulses (12000, 0, 11999), 512).audio;
        EXPECT_NEAR (output.getSample (0, c.expectedDelay), 0.25f, 1e-5f) << c.description;
        EXPECT_NEAR (output.getSample (0, c.expectedDelay + 1), 0.0f, 1e-5f) << c.description;
        if (c.expectedDelay > 0)
            EXPECT_NEAR (output.getSample (0, c.expectedDelay - 1), 0.0f, 1e-5f) << c.description;
        processor->setPlayHead (nullptr);
    }
}

struct TempoCase
{
    double bpm;
    int expectedDelay; // one beat ("predelaysync" 7) at the tempo taken, at 8000 Hz
};

TEST (VelmorAudioProcessorBlock, SyncedPreDelayStaysInsideTheRingPreparedForIt)
{
    // One beat is (int) (60 / bpm x 8000) samples: 4000 at 120 bpm, 24000 at the slowest
    // tempo taken (20), 480 at the fastest (999, 480.48). Tempos outside 20..999 keep the last
    // good one, 120 here; before, 0.001 bpm asked for 480 million samples and 2 bpm grew the
    // ring on the audio thread. The ring is 3 s (one beat at 20 bpm) plus a block, and stays so
    // (SendPath.TheRingStaysAsPreparedWhateverTheDelayAsked).
    constexpr double lowRate = 8000.0;
    constexpr int blockSize = 256;
    const auto response = writeImpulseFile ("stereo8k.wav", { 0, 0 }, 0.5f, lowRate);
    const TempoCase cases[] = { { 120.0, 4000 }, { 20.0, 24000 }, { 999.0, 480 }, { 0.001, 4000 },
                                { 2.0, 4000 }, { 19.99, 4000 }, { 1000.0, 4000 }, { 1.0e9, 4000 } };
    for (const auto& c : cases)
    {
        VelmorAudioProcessor processor;
        processor.setIRFile (response.getFullPathName());
        openSendPath (processor);
        setParameter (processor, "drywet", 1.0f);
        setParameter (processor, "predelayusesync", 1.0f);
        setParameter (processor, "predelaysync", 7.0f);
        processor.prepareToPlay (lowRate, blockSize);
        ManualPlayHead playHead;
        playHead.sampleRate = lowRate;
        playHead.bpm = c.bpm;
        processor.setPlayHead (&playHead);

        const auto output = render (processor, impulses (25600, 0, 25599), blockSize).audio;
        for (int i = 0; i < 25600; ++i)
            ASSERT_NEAR (output.getSample (0, i), i == c.expectedDelay ? 0.25f : 0.0f, 1e-5f) << c.bpm << " at " << i;
        processor.setPlayHead (nullptr);
    }
}

TEST (VelmorAudioProcessorBlock, PreDelayNearTheRingLengthReadsOnlyOldSamples)
{
    // One beat at 31 bpm is 92903 samples: inside the 96000-sample ring, but with 6000-sample
    // blocks the delay plus the block exceeds it. A ring that did not grow would hand out
    // this block's fresh samples 3097 samples early.
    const auto response = writeImpulseFile ("stereo.wav", { 0, 0 }, 0.5f, rate);
    auto processor = makeProcessor (response, 6000, 1.0f);
    ManualPlayHead playHead;
    playHead.bpm = 31.0;
    processor->setPlayHead (&playHead);
    setParameter (*processor, "predelayusesync", 1.0f);
    setParameter (*processor, "predelaysync", 7.0f);
    const auto output = render (*processor, impulses (108000, 10000, 107999), 6000).audio;
    for (int i = 0; i < 102903; ++i)
        ASSERT_NEAR (output.getSample (0, i), i == 10000 ? output.getSample (0, i) : 0.0f, 1e-6f) << i;
    EXPECT_NEAR (output.getSample (0, 102903), 0.25f, 1e-5f);
    processor->setPlayHead (nullptr);
}

TEST (VelmorAudioProcessorBlock, LongTailsMatchADirectConvolutionAtEveryBlockSize)
{
    // Impulses beyond the head partitions, so the background tail threads carry them.
    // Direct form: wet L = 0.5 x (0.5 xL[n - 100] + 0.5 xR[n - 17000]), wet R = 0.5 x
    // (0.5 xL[n - 9000] + 0.5 xR[n - 25000]), mixed at drywet 0.5.
    const auto response = writeImpulseFile ("long.wav", { 100, 9000, 17000, 25000 }, 0.5f, rate);
    const auto input = noise (2, 36000, 11);
    const auto dry = std::cos (0.5f * 1.5707964f), wet = std::sin (0.5f * 1.5707964f);
    auto at = [&input] (int channel, int n) { return n >= 0 ? input.getSample (channel, n) : 0.0f; };

    for (const auto blockSize : { 64, 512, 6000 })
    {
        auto processor = makeProcessor (response, blockSize, 0.5f);
        const auto output = render (*processor, input, blockSize).audio;
        for (int n = 0; n < input.getNumSamples(); ++n)
        {
            const auto left = dry * at (0, n) + wet * 0.25f * (at (0, n - 100) + at (1, n - 17000));
            const auto right = dry * at (1, n) + wet * 0.25f * (at (0, n - 9000) + at (1, n - 25000));
            ASSERT_NEAR (output.getSample (0, n), left, 1e-5f) << blockSize << " " << n;
            ASSERT_NEAR (output.getSample (1, n), right, 1e-5f) << blockSize << " " << n;
        }
    }
}

TEST (VelmorAudioProcessorBlock, SilenceAfterLoudInputDecaysToExactZero)
{
    const auto response = writeImpulseFile ("long.wav", { 100, 9000, 17000, 25000 }, 0.5f, rate);
    auto processor = makeProcessor (response, 512, 0.5f);
    setParameter (*processor, "irlowcut", 240.0f);
    setParameter (*processor, "irlowcutslope", 1.0f);
    auto input = noise (2, 96000, 13);
    input.applyGain (40.0f);
    input.clear (0, 24000, 72000);
    input.clear (1, 24000, 72000);
    const auto output = render (*processor, input, 512).audio;
    for (int c = 0; c < 2; ++c)
        for (int i = 72000; i < 96000; ++i)
            ASSERT_EQ (output.getSample (c, i), 0.0f) << c << " " << i;
}

TEST (VelmorAudioProcessorBlock, ShapingChangeReloadsOnceAndCrossfadesSmoothly)
{
    // Plain stereo delta at 0: the wet output is 0.25 x gain factor for a constant input of 1.
    const auto response = writeImpulseFile ("stereo.wav", { 0, 0 }, 0.5f, rate);
    auto processor = makeProcessor (response, 64, 1.0f);

    juce::AudioBuffer<float> ones (2, 64);
    auto runBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 64);
        return render (*processor, ones, 64).audio;
    };
    for (int i = 0; i < 10; ++i)
        runBlock();

    const auto newGain = std::exp (-6.0f * 0.115129255f);
    setParameter (*processor, "irgain", -6.0f);

    // Every reload reshapes the response once, counting its version up.
    const auto& link = processor->editorLink();
    const auto versionBefore = link.response()->version;
    std::vector<float> samples;
    for (int block = 0; block < 200; ++block)
    {
        const auto output = runBlock();
        for (int i = 0; i < 64; ++i)
            samples.push_back (output.getSample (0, i));
        // The reload a block started is over before the next block, as a quick job would be.
        processor->runIRLoadJob();
    }
    EXPECT_EQ ((int) (link.response()->version - versionBefore), 1) << "reloads";

    // Old level before, new level after, a linear ramp of 2400 samples between; never a step
    // larger than one ramp increment.
    EXPECT_NEAR (samples.front(), 0.25f, 1e-5f);
    EXPECT_NEAR (samples.back(), 0.25f * newGain, 1e-5f);
    const auto rampStep = 0.25f * (1.0f - newGain) / 2400.0f;
    int rampSamples = 0;
    for (size_t i = 1; i < samples.size(); ++i)
    {
        const auto step = std::abs (samples[i] - samples[i - 1]);
        ASSERT_LE (step, rampStep * 1.01f + 1e-6f) << i;
        if (step > rampStep * 0.5f)
            ++rampSamples;
    }
    EXPECT_NEAR (rampSamples, 2400, 2);
}

TEST (VelmorAudioProcessorBlock, RandomAutomationOfEveryParameterStaysFinite)
{
    // A minute of audio at a low rate keeps the test quick; every parameter moves every block.
    constexpr double lowRate = 8000.0;
    constexpr int blockSize = 256;
    const auto response = writeImpulseFile ("long8k.wav", { 10, 900, 1700, 2500 }, 0.5f, lowRate);
    VelmorAudioProcessor processor;
    processor.setIRFile (response.getFullPathName());
    processor.prepareToPlay (lowRate, blockSize);
    ManualPlayHead playHead;
    playHead.sampleRate = lowRate;
    playHead.playing = true;
    processor.setPlayHead (&playHead);

    juce::Random random (99);
    auto input = noise (4, blockSize, 17);
    juce::MidiBuffer midi;
    auto& parameters = processor.getParameters();
    for (int block = 0; block < (int) (60.0 * lowRate / blockSize); ++block)
    {
        for (auto* parameter : parameters)
            if (random.nextInt (8) == 0)
                parameter->setValueNotifyingHost (random.nextFloat());
        auto buffer = input;
        buffer.applyGain (random.nextFloat() * 4.0f);
        midi.clear();
        if (random.nextInt (16) == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), random.nextInt (128), (juce::uint8) 100), random.nextInt (blockSize));
        processor.processBlock (buffer, midi);
        playHead.samplePosition += blockSize;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << block << " " << c << " " << i;
    }
    processor.setPlayHead (nullptr);
}

// A sample that is not finite, on the main input (channels 0 and 1) or the sidechain (2, 3).
struct BadSample
{
    int channel;
    int at;
    float value;
};

struct NonFiniteCase
{
    int trigger;
    int blockSize;
    bool sidechainDetects; // the audio trigger and both followers listen to the sidechain
};

TEST (VelmorAudioProcessorBlock, ANonFiniteInputSampleEntersAsSilence)
{
    // Every unit that keeps state is in play: the band split, the send path's cuts, both
    // followers, a pre-delay, a response with a tail (past 16384 samples, so the engines' tail
    // threads take part) and the trigger mode's own steps. A render with NaN, +inf and -inf
    // here and there equals, sample for sample, the render of the same input with silence in
    // their place: nothing kept them, and fresh input is answered as ever.
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const BadSample badSamples[] = { { 0, 0, nan }, { 1, 777, inf }, { 2, 5000, -inf }, { 3, 9001, nan },
                                     { 0, 12345, -inf } };
    const auto response = writeImpulseFile ("tail.wav", { 3, 17000, 10, 20000 }, 0.5f, rate);
    constexpr int length = 24000;

    for (const auto c : { NonFiniteCase { 0, 64, false }, NonFiniteCase { 1, 100, true }, NonFiniteCase { 2, 256, false },
                          NonFiniteCase { 2, 100, true }, NonFiniteCase { 3, 64, true } })
    {
        SCOPED_TRACE ("trigger " + std::to_string (c.trigger) + ", blocks of " + std::to_string (c.blockSize));
        auto renderWith = [&] (bool withBadSamples)
        {
            VelmorAudioProcessor processor;
            processor.setIRFile (response.getFullPathName());
            for (const auto& [id, value] : { std::pair { "trigger", (float) c.trigger }, { "drywet", 0.5f },
                                             { "split_low", 200.0f }, { "split_high", 5000.0f }, { "irlowcut", 80.0f },
                                             { "irhighcut", 9000.0f }, { "revenvon", 1.0f }, { "sendenvon", 1.0f },
                                             { "revenvamt", 0.5f }, { "sendenvamt", -0.5f }, { "predelay", 10.0f },
                                             { "threshold", 0.05f } })
                setParameter (processor, id, value);
            auto& link = processor.editorLink();
            link.setTriggerUsesSidechain (c.sidechainDetects);
            link.setFollowerUsesSidechain (false, c.sidechainDetects);
            link.setFollowerUsesSidechain (true, c.sidechainDetects);
            processor.prepareToPlay (rate, c.blockSize);

            auto input = noise (2, length, 41), sidechain = noise (2, length, 43);
            for (const auto& bad : badSamples)
                (bad.channel < 2 ? input : sidechain).setSample (bad.channel % 2, bad.at, withBadSamples ? bad.value : 0.0f);
            return render (processor, input, c.blockSize, {}, nullptr, &sidechain).audio;
        };

        const auto expected = renderWith (false);
        const auto output = renderWith (true);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (output.getSample (channel, i), expected.getSample (channel, i)) << channel << " " << i;
        EXPECT_GT (expected.getRMSLevel (0, length - 4000, 4000), 0.01f) << "the last samples still answer the input";
    }
}

struct BypassedBadSampleCase
{
    int trigger;
    int channel;
    float value;
};

// The host bypasses one block whose last sample is not finite, then plays on: in Audio mode the
// bypass hands that sample to the look-ahead line, and the block after the bypass, within the
// line's 192 samples, would get it back past its own cleaning. The whole render, the bypassed
// block included, equals the render of the same input with silence in its place.
TEST (VelmorAudioProcessorBlock, ANonFiniteSampleInABypassedBlockEntersAsSilence)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto response = writeImpulseFile ("bypass-tail.wav", { 3, 17000, 10, 20000 }, 0.5f, rate);
    constexpr int blockSize = 64, bypassedBlock = 20, numBlocks = 420, length = numBlocks * blockSize;
    constexpr int badAt = bypassedBlock * blockSize + blockSize - 1;

    for (const auto c : { BypassedBadSampleCase { 0, 0, nan }, BypassedBadSampleCase { 1, 1, inf },
                          BypassedBadSampleCase { 2, 0, nan }, BypassedBadSampleCase { 2, 1, -inf },
                          BypassedBadSampleCase { 3, 0, inf } })
    {
        SCOPED_TRACE ("trigger " + std::to_string (c.trigger) + ", channel " + std::to_string (c.channel) + ", "
                      + std::to_string (c.value));
        auto renderWith = [&] (float badSample)
        {
            VelmorAudioProcessor processor;
            processor.setIRFile (response.getFullPathName());
            for (const auto& [id, value] : { std::pair { "trigger", (float) c.trigger }, { "drywet", 0.5f },
                                             { "predelay", 10.0f }, { "threshold", 0.05f } })
                setParameter (processor, id, value);
            processor.prepareToPlay (rate, blockSize);

            auto input = noise (2, length, 47);
            input.setSample (c.channel, badAt, badSample);
            juce::AudioBuffer<float> output (2, length), block (processor.getTotalNumInputChannels(), blockSize);
            juce::MidiBuffer midi;
            for (int index = 0; index < numBlocks; ++index)
            {
                block.clear();
                for (int channel = 0; channel < 2; ++channel)
                    block.copyFrom (channel, 0, input, channel, index * blockSize, blockSize);
                if (index == bypassedBlock)
                    processor.processBlockBypassed (block, midi);
                else
                    processor.processBlock (block, midi);
                for (int channel = 0; channel < 2; ++channel)
                    output.copyFrom (channel, index * blockSize, block, channel, 0, blockSize);
            }
            return output;
        };

        const auto expected = renderWith (0.0f);
        const auto output = renderWith (c.value);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (output.getSample (channel, i), expected.getSample (channel, i)) << channel << " " << i;
        EXPECT_GT (expected.getRMSLevel (0, length - 4000, 4000), 0.01f) << "the last samples still answer the input";
    }
}

TEST (VelmorAudioProcessorBlock, MonoLayoutProcessesOneChannel)
{
    const auto response = writeImpulseFile ("stereo.wav", { 0, 0 }, 0.5f, rate);
    VelmorAudioProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.getChannelSet (true, 0) = juce::AudioChannelSet::mono();
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.setIRFile (response.getFullPathName());
    openSendPath (processor);
    setParameter (processor, "drywet", 1.0f);
    processor.prepareToPlay (rate, 64);
    const auto output = render (processor, impulses (64, 5, 63), 64).audio;
    ASSERT_EQ (output.getNumChannels(), 1);
    // The mono input feeds both sides of the response: M = 0.5 x 0.5 ... L = R = 0.5, so the
    // output is (M + 0) x 0.5 = 0.25.
    EXPECT_NEAR (output.getSample (0, 5), 0.25f, 1e-5f);
}

TEST (VelmorAudioProcessorBlock, AnalyserRingsFollowTheEditorPanels)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (rate, 64);
    const auto input = noise (2, 64, 23);
    auto& link = processor.editorLink();
    using Analyser = EditorLink::Analyser;
    link.setEqPanel (1);
    render (processor, input, 64);
    EXPECT_TRUE (link.takeAnalyserReady (Analyser::eq));
    EXPECT_EQ (link.analyserWriteCount (Analyser::eq), 64u);
    EXPECT_NE (link.analyserRing (Analyser::eq)[10].load(), 0.0f);

    link.setEqPanel (0);
    render (processor, input, 64);
    for (const auto& sample : link.analyserRing (Analyser::eq))
        ASSERT_EQ (sample.load(), 0.0f);
    for (const auto& sample : link.analyserRing (Analyser::bands))
        ASSERT_EQ (sample.load(), 0.0f);
}

TEST (VelmorAudioProcessorBlock, AnEmptyBlockWritesNothing)
{
    // An empty block between two blocks leaves the output as it is without it: the pre-delay
    // ring (2 ms, 96 samples) and the history keep their write positions
    // (SendPath.EmptyBlockMovesNoWritePosition).
    const auto response = writeImpulseFile ("stereo.wav", { 0, 0 }, 0.5f, rate);
    auto reference = makeProcessor (response, 64, 1.0f);
    auto interrupted = makeProcessor (response, 64, 1.0f);
    for (auto* processor : { reference.get(), interrupted.get() })
        setParameter (*processor, "predelay", 2.0f);
    const auto input = noise (2, 640, 5);
    const auto expected = render (*reference, input, 64).audio;

    juce::AudioBuffer<float> first (2, 320), second (2, 320);
    for (int c = 0; c < 2; ++c)
    {
        first.copyFrom (c, 0, input, c, 0, 320);
        second.copyFrom (c, 0, input, c, 320, 320);
    }
    const auto before = render (*interrupted, first, 64).audio;
    juce::AudioBuffer<float> empty (4, 0);
    juce::MidiBuffer midi;
    interrupted->processBlock (empty, midi);
    const auto after = render (*interrupted, second, 64).audio;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 640; ++i)
            ASSERT_EQ (i < 320 ? before.getSample (c, i) : after.getSample (c, i - 320), expected.getSample (c, i)) << c << " " << i;
}

// Renders blocks of noise, letting a posted reload job finish before the next block.
juce::AudioBuffer<float> renderWaitingForJobs (VelmorAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                               int blockSize)
{
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::AudioBuffer<float> block (2, blockSize);
    for (int start = 0; start + blockSize <= input.getNumSamples(); start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, blockSize);
        const auto rendered = render (processor, block, blockSize).audio;
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, rendered, c, 0, blockSize);
        processor.runIRLoadJob();
    }
    return output;
}

TEST (VelmorAudioProcessorBlock, StandbyEngineIsPrimedWithThePreDelayedSend)
{
    // Through the whole reload the output is the input delayed by the pre-delay, scaled by
    // 0.25 x k with k moving from 1 to the new gain: the swapped-in engine continues the
    // pre-delayed signal exactly where the old one was.
    const auto response = writeImpulseFile ("stereo.wav", { 0, 0 }, 0.5f, rate);
    auto processor = makeProcessor (response, 64, 1.0f);
    setParameter (*processor, "predelay", 100.0f); // 4800 samples
    const auto input = noise (2, 64 * 400, 31);
    const auto newGain = std::exp (-6.0f * 0.115129255f);

    auto first = input;
    first.setSize (2, 64 * 100, true);
    auto output = renderWaitingForJobs (*processor, first, 64);
    const auto& link = processor->editorLink();
    const auto versionBefore = link.response()->version;
    setParameter (*processor, "irgain", -6.0f);
    juce::AudioBuffer<float> rest (2, 64 * 300);
    for (int c = 0; c < 2; ++c)
        rest.copyFrom (c, 0, input, c, 64 * 100, 64 * 300);
    const auto later = renderWaitingForJobs (*processor, rest, 64);

    ASSERT_EQ ((int) (link.response()->version - versionBefore), 1) << "reloads";
    for (int n = 4800; n < input.getNumSamples(); ++n)
    {
        const auto produced = n < 6400 ? output.getSample (0, n) : later.getSample (0, n - 6400);
        const auto delayed = 0.25f * input.getSample (0, n - 4800);
        if (std::abs (delayed) < 0.01f)
            continue;
        const auto k = produced / delayed;
        ASSERT_GE (k, newGain - 1e-4f) << n;
        ASSERT_LE (k, 1.0f + 1e-4f) << n;
        if (n >= 64 * 399)
            ASSERT_NEAR (k, newGain, 1e-4f) << n;
    }
}

struct SameResponseCase
{
    int blockSize;
    float irLowCut;
    bool trueStereo;
};

TEST (VelmorAudioProcessorBlock, ReloadingTheSameResponseIsInaudible)
{
    // A reload that reshapes the response into what it already was primes the standby engine,
    // crossfades and swaps; the output must stay what it is without the reload. Echoes at
    // 700 and 1500 samples keep the primed history audible through the crossfade; 512-sample
    // blocks do not divide the 12000-sample history, 480-sample ones do; a low cut of 240 Hz
    // is on the send path, one of 20 Hz is off. The true-stereo response adds cross paths at
    // 1100 (left to right) and 1900 (right to left), which must carry on through the swap too.
    const auto stereo = writeImpulseFile ("echoes.wav", { 700, 1500 }, 0.5f, rate);
    const auto quad = writeImpulseFile ("echoes-true-stereo.wav", { 700, 1100, 1900, 1500 }, 0.5f, rate);
    const auto input = noise (2, 48000, 41);
    for (const SameResponseCase c : { SameResponseCase { 512, 240.0f, false }, SameResponseCase { 512, 20.0f, false },
                                      SameResponseCase { 480, 240.0f, false }, SameResponseCase { 512, 240.0f, true },
                                      SameResponseCase { 480, 20.0f, true } })
    {
        const auto& response = c.trueStereo ? quad : stereo;
        auto reference = makeProcessor (response, c.blockSize, 1.0f);
        auto reloaded = makeProcessor (response, c.blockSize, 1.0f);
        for (auto* processor : { reference.get(), reloaded.get() })
            setParameter (*processor, "irlowcut", c.irLowCut);
        const auto expected = renderWaitingForJobs (*reference, input, c.blockSize);

        const auto before = c.blockSize * 40;
        auto first = input;
        first.setSize (2, before, true);
        juce::AudioBuffer<float> rest (2, input.getNumSamples() - before);
        for (int ch = 0; ch < 2; ++ch)
            rest.copyFrom (ch, 0, input, ch, before, rest.getNumSamples());
        const auto output = renderWaitingForJobs (*reloaded, first, c.blockSize);
        const auto& link = reloaded->editorLink();
        const auto versionBefore = link.response()->version;
        reloaded->setIRFile (response.getFullPathName());
        const auto later = renderWaitingForJobs (*reloaded, rest, c.blockSize);

        // One reload, primed and faded over 2400 samples (ReverbEngines.ReloadRunsFromRequestThroughCrossfadeToSwap)
        // long before the end.
        ASSERT_EQ ((int) (link.response()->version - versionBefore), 1)
            << c.blockSize << " " << c.irLowCut;
        const auto rendered = (input.getNumSamples() / c.blockSize) * c.blockSize;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < rendered; ++n)
                ASSERT_NEAR (n < before ? output.getSample (ch, n) : later.getSample (ch, n - before),
                             expected.getSample (ch, n), 1e-5f)
                    << "block " << c.blockSize << " low cut " << c.irLowCut << " true stereo " << c.trueStereo
                    << " channel " << ch << " sample " << n;
    }
}

struct DisplayColumnsCase
{
    int columns;
    int lastColumn; // written by the last sample
};

TEST (VelmorAudioProcessorBlock, DisplayColumnsBeyondTheArraysAreClamped)
{
    // 120 bpm and "sync" 1/1 (4 beats, 96000 samples a cycle): sample k of 2048 lies at phase
    // k / 96000, in column floor (k / 96000 x columns) with the columns clamped to 1..1920.
    // The last sample (k = 2047) writes column 40 of 1920, 20 of 960, 0 of 1.
    for (const DisplayColumnsCase c : { DisplayColumnsCase { 100000, 40 }, DisplayColumnsCase { 960, 20 },
                                        DisplayColumnsCase { 0, 0 }, DisplayColumnsCase { -3, 0 } })
    {
        VelmorAudioProcessor processor;
        setParameter (processor, "trigger", 2.0f);
        processor.prepareToPlay (rate, 256);
        auto& link = processor.editorLink();
        link.setPatternDisplayColumns (c.columns);
        link.setTriggerDisplayColumns (c.columns);
        ManualPlayHead playHead;
        processor.setPlayHead (&playHead);
        render (processor, noise (2, 2048, 9), 256);
        processor.setPlayHead (nullptr);

        const auto& peaks = link.inputPeaks();
        EXPECT_GT (peaks[(size_t) c.lastColumn].load(), 0.0f) << c.columns;
        EXPECT_EQ (peaks[(size_t) c.lastColumn + 1].load(), 0.0f) << c.columns;
        EXPECT_EQ (peaks.back().load(), 0.0f) << c.columns;
    }
}

TEST (VelmorAudioProcessorBlock, RequestsDuringAJobAreServedOnceAfterTheCooldown)
{
    const auto response = writeImpulseFile ("stereo.wav", { 0, 0 }, 0.5f, rate);
    auto processor = makeProcessor (response, 64, 1.0f);
    const auto input = noise (2, 64, 1);
    // Every reload reshapes the response once, counting its version up.
    const auto& link = processor->editorLink();
    auto jobs = [&link, versionBefore = link.response()->version] { return (int) (link.response()->version - versionBefore); };

    // The first job starts in this block.
    setParameter (*processor, "irgain", -3.0f);
    render (*processor, input, 64);
    // Two more changes before the replacement has finished.
    setParameter (*processor, "irattack", 0.1f);
    processor->updateParameters();
    setParameter (*processor, "irattack", 0.2f);
    processor->updateParameters();

    int samplesToSecondJob = -1;
    for (int block = 1; block < 400; ++block)
    {
        render (*processor, input, 64);
        // Over before the next block: a job shows in the block that started it.
        processor->runIRLoadJob();
        if (jobs() == 2 && samplesToSecondJob < 0)
            samplesToSecondJob = block * 64;
    }
    EXPECT_EQ (jobs(), 2);
    // The second start waits for the quarter-second cooldown (12000 samples at 48 kHz).
    EXPECT_GE (samplesToSecondJob, 12000);
}

// Renders the input in blocks, beforeBlock running with the block's number before each. In real
// time a reload a block starts is over before the next block (run here between the blocks, as a
// quick job would be); an offline render (an export) is left to itself.
juce::AudioBuffer<float> renderAs (VelmorAudioProcessor& processor, bool offline, const juce::AudioBuffer<float>& input,
                                   int blockSize, const std::function<void (int block)>& beforeBlock = {})
{
    processor.setNonRealtime (offline);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::AudioBuffer<float> block (2, blockSize);
    for (int start = 0, index = 0; start < input.getNumSamples(); start += blockSize, ++index)
    {
        if (beforeBlock)
            beforeBlock (index);
        const auto n = juce::jmin (blockSize, input.getNumSamples() - start);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, n);
        const auto rendered = render (processor, block, n).audio;
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, rendered, c, 0, n);
        if (! offline)
            processor.runIRLoadJob();
    }
    return output;
}

void expectSameAudio (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i)) << c << " " << i;
}

// The export response: left to left at 16992 samples (0.354 s at 48 kHz), left to right at 100,
// right to left at 200, right to right at 20000.
constexpr int exportDue = 16992, exportLength = 21000;

juce::File exportResponse()
{
    return writeImpulseFile ("export.wav", { exportDue, 100, 200, 20000 }, 0.5f, rate);
}

// A state that names the export response, with the send path open and only the wet signal heard.
juce::MemoryBlock stateNamingTheExportResponse()
{
    juce::MemoryBlock state;
    VelmorAudioProcessor source;
    source.setIRFile (exportResponse().getFullPathName());
    openSendPath (source);
    setParameter (source, "drywet", 1.0f);
    source.getStateInformation (state);
    return state;
}

// What that state plays for an impulse on both inputs at 0. Each path gives level 1 x 0.5 of
// the response; width 1 gives each side at half level: 0.25 where a path lands on that side. The
// dry impulse comes at the dry gain of "drywet" 1, cos (1.5707964) = -4.371139e-8. Nothing else
// sounds.
juce::AudioBuffer<float> exportResponseHeard()
{
    juce::AudioBuffer<float> expected (2, exportLength);
    expected.clear();
    for (int channel = 0; channel < 2; ++channel)
        expected.setSample (channel, 0, std::cos (1.5707964f));
    expected.setSample (0, exportDue, 0.25f); // left to left
    expected.setSample (0, 200, 0.25f);       // right to left
    expected.setSample (1, 100, 0.25f);       // left to right
    expected.setSample (1, 20000, 0.25f);     // right to right
    return expected;
}

void expectNearlySameAudio (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected)
{
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (channel, i), expected.getSample (channel, i), 1e-5f) << channel << " " << i;
}

// A state naming a four-channel response, restored once the host has prepared the processor
// (as an export right after a project loads): the block that starts its reload waits for it,
// and as the heard engine has played nothing yet, the response takes over at once. The render
// plays it from its first sample, with nothing of the response loaded before.
TEST (VelmorAudioProcessorBlock, AnOfflineRenderPlaysARestoredResponseFromTheFirstBlock)
{
    const auto state = stateNamingTheExportResponse();
    const auto expected = exportResponseHeard();
    for (const auto blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        VelmorAudioProcessor processor;
        processor.setNonRealtime (true);
        processor.prepareToPlay (rate, blockSize);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        expectNearlySameAudio (renderAs (processor, true, impulses (exportLength, 0, 0), blockSize), expected);
    }
}

// A reload, less than the quarter-second cooldown of audio, then the host prepares again (at a
// new rate, or at the same one as an export starts), restores a state naming a response and
// renders offline: the prepare starts the engines afresh, so the cooldown from before it does not
// hold up the restored response's reload. It plays from its first sample, as in a fresh instance.
TEST (VelmorAudioProcessorBlock, APrepareLeavesNoReloadCooldownBehind)
{
    const auto earlier = writeImpulseFile ("before-prepare.wav", { 5, 5 }, 0.5f, rate);
    const auto state = stateNamingTheExportResponse();
    const auto expected = exportResponseHeard();
    for (const auto firstRate : { 44100.0, rate })
    {
        SCOPED_TRACE ("played at " + std::to_string (firstRate));
        constexpr int blockSize = 512;
        VelmorAudioProcessor processor;
        processor.setIRFile (earlier.getFullPathName());
        processor.prepareToPlay (firstRate, blockSize);
        const auto versionBefore = processor.editorLink().response()->version;
        // Blocks 0 and 1 play; the reshape asked for before block 2 starts a reload there; five
        // blocks in all, 2560 samples, well within the cooldown of (int) (0.25 x rate) samples.
        renderAs (processor, false, noise (2, 5 * blockSize, 61), blockSize,
                  [&processor] (int block)
                  {
                      if (block == 2)
                          setParameter (processor, "irgain", -3.0f);
                  });
        ASSERT_EQ ((int) (processor.editorLink().response()->version - versionBefore), 1) << "reloads";

        processor.setNonRealtime (true);
        processor.prepareToPlay (rate, blockSize);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        expectNearlySameAudio (renderAs (processor, true, impulses (exportLength, 0, 0), blockSize), expected);
    }
}

// A shaping change automated in the middle of an offline render reloads the response where a
// real-time render with a quick reload job does: its crossfade starts in the next block.
TEST (VelmorAudioProcessorBlock, AnOfflineRenderTakesAShapingChangeWhereARealTimeOneDoes)
{
    constexpr int blockSize = 256;
    const auto response = writeImpulseFile ("export-shaping.wav", { 3, 900, 1700, 2500 }, 0.5f, rate);
    const auto input = noise (2, 120 * blockSize, 57);
    auto renderChanging = [&] (bool offline)
    {
        auto processor = makeProcessor (response, blockSize, 0.6f);
        return renderAs (*processor, offline, input, blockSize, [&] (int block)
        {
            if (block == 10)
                setParameter (*processor, "irgain", -6.0f);
            if (block == 70)
                setParameter (*processor, "irreverse", 1.0f);
        });
    };
    expectSameAudio (renderChanging (true), renderChanging (false));
}

} // namespace
