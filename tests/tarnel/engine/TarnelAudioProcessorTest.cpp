/*
 * Checks what a fresh TarnelAudioProcessor reports to a host and how its block processing
 * publishes state: defaults before and after prepareToPlay, accepted bus layouts, when parameter
 * changes take effect, that construction leaves the process-wide random generators untouched, the
 * meters and analyser ring after a pass-through block, transport reading, and the handling of
 * nonsense host values. Each test builds its own processor through the TarnelTest fixture and
 * drives it with the shared noise and process helpers, reading the results back from the
 * processor's public atomics.
 */
#include "support/ProcessorSignals.h"
#include "tests/tarnel/TarnelTestSupport.h"

#include "common/dsp/Random15.h"

#include <cstdlib>

namespace
{

using namespace tarneltest;
using testsupport::noise;
using testsupport::process;

// 48 kHz differs from the 44100 a fresh instance reports, so a test can tell a rate taken from
// prepareToPlay from the default.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

using TarnelAudioProcessorTest = TarnelTest;

TEST_F (TarnelAudioProcessorTest, NewInstanceReportsWhatAHostAsks)
{
    TarnelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tarnel");
    EXPECT_EQ (processor.getNumPrograms(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.currentPresetName, "-- Init --");
    EXPECT_FALSE (processor.diffLegacy.load());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.secondsPerBeat.load(), 0.5) << "120 bpm until a host reports a tempo";
    EXPECT_EQ (processor.sampleRate.load(), 44100.0);
}

// The editor's value texts and EQ display read the framework's rate, which a host may leave
// unset until it activates the plug-in.
TEST_F (TarnelAudioProcessorTest, RunsAt44100UntilPreparedThenAtTheHostRate)
{
    TarnelAudioProcessor processor;
    EXPECT_EQ (processor.getSampleRate(), 44100.0);
    EXPECT_EQ (processor.sampleRate.load(), 44100.0);

    processor.prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (processor.getSampleRate(), sampleRate);
    EXPECT_EQ (processor.sampleRate.load(), sampleRate);
}

TEST_F (TarnelAudioProcessorTest, AcceptsEqualMonoOrStereoSidesOnly)
{
    using Set = juce::AudioChannelSet;
    TarnelAudioProcessor processor;
    // Each row is input set, output set, and whether the layout must be accepted: only matching
    // mono or stereo pairs pass.
    testsupport::expectMainLayouts (processor, {
                                                   { Set::stereo(), Set::stereo(), true },
                                                   { Set::mono(), Set::mono(), true },
                                                   { Set::mono(), Set::stereo(), false },
                                                   { Set::stereo(), Set::mono(), false },
                                                   { Set::create5point1(), Set::create5point1(), false },
                                                   { Set::disabled(), Set::disabled(), false },
                                               });
}

TEST_F (TarnelAudioProcessorTest, ParameterChangesAreAppliedOnceAtTheNextBlock)
{
    TarnelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    EXPECT_FALSE (processor.parametersChanged.load());

    // From another thread as a host's automation would, then from this one.
    std::thread automation ([&] { setParameter (processor, "eq_path", 1.0f); });
    automation.join();
    setParameter (processor, "dist_pre_path", 1.0f);
    setParameter (processor, "diff_legacy", 1.0f);

    // Setting a parameter only raises the pending flag; the processor's own atomics keep their old
    // values until a block applies them.
    EXPECT_TRUE (processor.parametersChanged.load());
    EXPECT_EQ (processor.eqPath.load(), 0) << "nothing is applied before the block";
    EXPECT_EQ (processor.distPrePath.load(), 0);
    EXPECT_FALSE (processor.diffLegacy.load());

    auto buffer = noise (2, blockSize, 1);
    process (processor, buffer);
    // One block clears the flag and applies every pending value, including the one set from the
    // other thread.
    EXPECT_FALSE (processor.parametersChanged.load());
    EXPECT_EQ (processor.eqPath.load(), 1);
    EXPECT_EQ (processor.distPrePath.load(), 1);
    EXPECT_TRUE (processor.diffLegacy.load());
}

TEST_F (TarnelAudioProcessorTest, PreparingAppliesEveryParameterAndTakesTheRate)
{
    TarnelAudioProcessor processor;
    setParameter (processor, "eq_path", 1.0f);
    // With the flag cleared by hand, prepareToPlay must still read every parameter itself rather
    // than rely on the pending-change flag.
    processor.parametersChanged = false;
    processor.prepareToPlay (96000.0, blockSize);
    EXPECT_EQ (processor.sampleRate.load(), 96000.0);
    EXPECT_EQ (processor.eqPath.load(), 1);
}

TEST_F (TarnelAudioProcessorTest, ConstructionLeavesTheProcessWideGeneratorsAlone)
{
    // The expected values come from seeding and drawing with no processor built; the second round
    // builds one between seeding and drawing, so any draw or reseed during construction would
    // shift the next value.
    std::srand (1234u);
    const auto expectedRand = std::rand();
    Random15::shared().seed (77u);
    const auto expectedShared = Random15 (77u).next();

    std::srand (1234u);
    Random15::shared().seed (77u);
    TarnelAudioProcessor processor;
    EXPECT_EQ (std::rand(), expectedRand);
    EXPECT_EQ (Random15::shared().next(), expectedShared);
}

TEST_F (TarnelAudioProcessorTest, PassesTheInputThroughAndPublishesLevelsAndTheAnalyserRing)
{
    for (const int channels : { 2, 1 })
    {
        TarnelAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        auto buffer = noise (channels, blockSize, 3);
        // Two samples outside the noise set the peaks: 0.75 on the left and -0.875 on the last
        // channel; meters report magnitudes, so a mono buffer reads 0.875 on both sides.
        buffer.setSample (0, 17, 0.75f);
        buffer.setSample (channels - 1, 40, -0.875f);
        const auto input = buffer;

        process (processor, buffer);

        // The default repeat lands 12000 samples later and mix 0.5 passes the dry signal at full
        // level, so this 256-sample block comes out unchanged.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << channels << " channels";

        // Peaks per side; a mono buffer is its own right side.
        EXPECT_EQ (processor.outputLevelLeft.load(), channels == 2 ? 0.75f : 0.875f);
        EXPECT_EQ (processor.outputLevelRight.load(), 0.875f);
        EXPECT_EQ (processor.duckAmount.load(), 0.0f);

        EXPECT_TRUE (processor.analyserReady.exchange (false, std::memory_order_acquire));
        // The write index advances one slot per sample: 256 after one block from 0.
        EXPECT_EQ (processor.analyserWriteIndex.load(), (std::uint64_t) blockSize);
        const auto right = channels - 1;
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (processor.analyserRing[(size_t) i].load(), (input.getSample (0, i) + input.getSample (right, i)) * 0.5f) << i;
    }
}

TEST_F (TarnelAudioProcessorTest, AnalyserRingWrapsAtItsEnd)
{
    // 8192 / 256 = 32 blocks fill the ring; the 33rd block overwrites its start.
    TarnelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    for (int b = 0; b < 33; ++b)
    {
        auto buffer = noise (2, blockSize, b);
        process (processor, buffer);
        if (b == 32)
            EXPECT_EQ (processor.analyserRing[0].load(), (buffer.getSample (0, 0) + buffer.getSample (1, 0)) * 0.5f);
    }
    // 33 blocks of 256 write 8448 samples, and the index wraps to 8448 - 8192 = 256.
    EXPECT_EQ (processor.analyserWriteIndex.load(), (std::uint64_t) blockSize);
}

TEST_F (TarnelAudioProcessorTest, EmptyBlockOnlyReadsTheTransport)
{
    TarnelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    ManualPlayHead playHead;
    playHead.info.setBpm (150.0);
    processor.setPlayHead (&playHead);

    setParameter (processor, "eq_path", 1.0f);
    juce::AudioBuffer<float> empty (2, 0);
    process (processor, empty);

    // 150 bpm gives 60 / 150 = 0.4 s a beat, read even though the block holds no samples.
    EXPECT_DOUBLE_EQ (processor.secondsPerBeat.load(), 0.4);
    EXPECT_TRUE (processor.parametersChanged.load()) << "left for the next block with samples";
    EXPECT_EQ (processor.eqPath.load(), 0);
    EXPECT_FALSE (processor.analyserReady.load());
    // The ring is neither written nor flagged for an empty block.
    EXPECT_EQ (processor.analyserWriteIndex.load(), 0u);
    processor.setPlayHead (nullptr);
}

TEST_F (TarnelAudioProcessorTest, KeepsTheLastReasonableTempoAndTime)
{
    // Each step's tempo and time as the host reports them, and what the processor then holds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Step
    {
        std::optional<double> bpm, seconds;
        bool playing;
        double secondsPerBeat, timeInSeconds;
    };
    // Each step keeps the last accepted tempo and time where the host reports none, NaN or
    // infinity; 0, -120 and 19.99 bpm leave 0.5 s a beat, 20 bpm is taken as 3 s, and 999.5 leaves
    // 60 / 999 from the step before. A negative time is still taken, and the playing flag follows
    // every step.
    const Step steps[] = {
        { 120.0, 1.5, true, 0.5, 1.5 },
        { std::nullopt, std::nullopt, true, 0.5, 1.5 },
        { nan, nan, false, 0.5, 1.5 },
        { inf, inf, false, 0.5, 1.5 },
        { 0.0, 2.0, true, 0.5, 2.0 },
        { -120.0, -1.0, true, 0.5, -1.0 },
        { 19.99, 3.0, true, 0.5, 3.0 },
        { 20.0, 3.0, true, 3.0, 3.0 },
        { 999.0, 3.0, true, 60.0 / 999.0, 3.0 },
        { 999.5, 3.0, true, 60.0 / 999.0, 3.0 },
    };

    TarnelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    ManualPlayHead playHead;
    processor.setPlayHead (&playHead);
    for (const auto& step : steps)
    {
        // Clearing the info each step makes a field this step leaves unset absent, instead of
        // carried from the step before.
        playHead.info = {};
        if (step.bpm.has_value())
            playHead.info.setBpm (*step.bpm);
        if (step.seconds.has_value())
            playHead.info.setTimeInSeconds (*step.seconds);
        playHead.info.setIsPlaying (step.playing);

        auto buffer = noise (2, blockSize, 5);
        process (processor, buffer);
        EXPECT_DOUBLE_EQ (processor.secondsPerBeat.load(), step.secondsPerBeat) << step.bpm.value_or (-1.0);
        EXPECT_DOUBLE_EQ (processor.timeInSeconds.load(), step.timeInSeconds);
        EXPECT_EQ (processor.isPlaying.load(), step.playing);
    }
    processor.setPlayHead (nullptr);
}

TEST_F (TarnelAudioProcessorTest, SurvivesHostValuesThatAreNotValues)
{
    // NaN, infinities and values outside 0..1 never reach a parameter's plain value; toggles
    // and choices read back legal values.
    TarnelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    for (auto* p : processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
        for (const float hostValue : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(), -3.0f, 7.0f, 0.44f })
        {
            // The host writes the raw value; the test then reads back the parameter's plain value,
            // which must be finite, inside its range, and whole for discrete toggles and choices.
            ranged.setValueNotifyingHost (hostValue);
            const auto plain = getParameter (processor, ranged.getParameterID());
            ASSERT_TRUE (std::isfinite (plain)) << ranged.getParameterID();
            const auto range = ranged.getNormalisableRange();
            ASSERT_GE (plain, range.start) << ranged.getParameterID();
            ASSERT_LE (plain, range.end) << ranged.getParameterID();
            if (ranged.isDiscrete())
                ASSERT_EQ (plain, std::round (plain)) << ranged.getParameterID() << " after " << hostValue;
        }
    }
    // A block after these writes must still leave finite meters.
    auto buffer = noise (2, blockSize, 9);
    process (processor, buffer);
    EXPECT_TRUE (std::isfinite (processor.outputLevelLeft.load()));
}

} // namespace
