#include "velmor/engine/processor/Transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

constexpr double rate = 48000.0;

// A play head that reports whatever the test put in its position.
struct FixedPlayHead final : juce::AudioPlayHead
{
    FixedPlayHead()
    {
        position.setBpm (120.0);
        position.setTimeSignature (TimeSignature { 4, 4 });
        position.setPpqPosition (0.0);
        position.setTimeInSamples (0);
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return position;
    }

    PositionInfo position;
    bool hasPosition = true;
};

// 120 bpm at 48 kHz: 60 / 120 x 48000 = 24000 samples, 120 / (48000 x 60) = 1 / 24000 beats
// per sample, 0.5 s and 2 beats per second. A bar is (4 / denominator) x numerator beats.
TEST (Transport, TempoAndBarFromThePlayHead)
{
    struct Case
    {
        bool hasSignature;
        int numerator, denominator;
        double barSeconds;
    };
    for (const auto& c : { Case { true, 4, 4, 2.0 }, Case { true, 3, 4, 1.5 }, Case { true, 6, 8, 1.5 },
                           Case { true, 7, 8, 1.75 }, Case { false, 0, 0, 2.0 }, Case { true, 3, 0, 2.0 } })
    {
        Transport transport;
        transport.prepare (rate);
        FixedPlayHead head;
        if (c.hasSignature)
            head.position.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        else
            head.position.setTimeSignature ({});
        transport.read (&head);
        EXPECT_EQ (transport.samplesPerBeat.load(), 24000);
        EXPECT_NEAR (transport.beatsPerSample(), 4.1667e-05, 1e-9);
        EXPECT_DOUBLE_EQ (transport.beatsPerSample(), 1.0 / 24000.0);
        EXPECT_DOUBLE_EQ (transport.secondsPerBeat(), 0.5);
        EXPECT_DOUBLE_EQ (transport.beatsPerSecond.load(), 2.0);
        EXPECT_DOUBLE_EQ (transport.barSeconds.load(), c.barSeconds) << c.numerator << "/" << c.denominator;
    }
}

// Only finite tempos from 20 to 999 bpm are taken; any other keeps the last good one, which is
// 120 bpm before the first. Samples per beat: (int) (60 / bpm x 48000).
TEST (Transport, ImpossibleTemposKeepTheLastGoodOne)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double bpm;
        int samplesPerBeat;
        double secondsPerBeat;
    };
    const Case steps[] {
        { 0.0, 24000, 0.5 },        { nan, 24000, 0.5 },        { 96.0, 30000, 0.625 },   { 0.001, 30000, 0.625 },
        { 100000.0, 30000, 0.625 }, { -60.0, 30000, 0.625 },    { inf, 30000, 0.625 },    { 19.999, 30000, 0.625 },
        { 999.5, 30000, 0.625 },    { 20.0, 144000, 3.0 },      { 999.0, 2882, 60.0 / 999.0 }, { nan, 2882, 60.0 / 999.0 },
    };
    Transport transport;
    transport.prepare (rate);
    FixedPlayHead head;
    for (const auto& step : steps)
    {
        head.position.setBpm (step.bpm);
        transport.read (&head);
        EXPECT_EQ (transport.samplesPerBeat.load(), step.samplesPerBeat) << step.bpm;
        EXPECT_DOUBLE_EQ (transport.secondsPerBeat(), step.secondsPerBeat) << step.bpm;
        EXPECT_DOUBLE_EQ (transport.beatsPerSecond.load(), 1.0 / step.secondsPerBeat) << step.bpm;
    }
}

// (int) (60 / bpm x rate): the slowest tempo's beat sizes the synced pre-delay ring.
TEST (Transport, SamplesPerBeatAtARate)
{
    struct Case
    {
        double sampleRate, bpm;
        int samples;
    };
    for (const auto& c : { Case { 48000.0, 20.0, 144000 }, Case { 48000.0, 120.0, 24000 }, Case { 48000.0, 999.0, 2882 },
                           Case { 44100.0, 120.0, 22050 }, Case { 44100.0, 20.0, 132300 } })
    {
        Transport transport;
        transport.prepare (c.sampleRate);
        EXPECT_EQ (transport.samplesPerBeatAt (c.bpm), c.samples) << c.sampleRate << " " << c.bpm;
    }
}

// The beat told for the tail: before the first block after prepare, the last tempo taken (120 bpm
// before any) at the prepared rate; from a block on, the blocks' own, with or without a tempo
// in that block's position.
TEST (Transport, TheBeatToldIsTheLastTempoTakenUntilABlockReadsItsOwn)
{
    Transport transport;
    transport.prepare (rate);
    EXPECT_EQ (transport.samplesPerBeatTold(), 24000);
    EXPECT_EQ (transport.read (nullptr), Transport::Change::none);
    EXPECT_EQ (transport.samplesPerBeatTold(), 44100) << "a block without a tempo plays the initial beat";

    FixedPlayHead head;
    head.position.setBpm (60.0);
    transport.read (&head);
    EXPECT_EQ (transport.samplesPerBeatTold(), 48000);

    // 60 bpm at 96 kHz until the next block reads the host's tempo at that rate.
    transport.prepare (2.0 * rate);
    EXPECT_EQ (transport.samplesPerBeatTold(), 96000);
    head.position.setBpm (80.0);
    transport.read (&head);
    EXPECT_EQ (transport.samplesPerBeatTold(), 72000);
}

TEST (Transport, PlayStateChangesAndSamplePosition)
{
    using Change = Transport::Change;
    struct Step
    {
        bool playing;
        juce::int64 hostSamples;
        Change change;
        juce::int64 samplePosition; // taken from the host only while playing
    };
    const Step steps[] { { false, 500, Change::none, 0 },      { true, 1000, Change::started, 1000 },
                         { true, 1512, Change::none, 1512 },   { false, 9999, Change::stopped, 1512 },
                         { false, 7777, Change::none, 1512 },  { true, 64, Change::started, 64 } };
    Transport transport;
    transport.prepare (rate);
    FixedPlayHead head;
    for (const auto& step : steps)
    {
        head.position.setIsPlaying (step.playing);
        head.position.setTimeInSamples (step.hostSamples);
        EXPECT_EQ (transport.read (&head), step.change) << step.hostSamples;
        EXPECT_EQ (transport.wasPlaying.load(), step.playing) << step.hostSamples;
        EXPECT_EQ (transport.samplePosition.load(), step.samplePosition) << step.hostSamples;
    }
}

TEST (Transport, WithoutAPlayHeadOrPositionNothingChanges)
{
    Transport transport;
    transport.prepare (rate);
    FixedPlayHead head;
    head.position.setIsPlaying (true);
    head.position.setBpm (60.0);
    transport.read (&head);
    head.position.setBpm (90.0);
    head.position.setIsPlaying (false);
    head.hasPosition = false;
    EXPECT_EQ (transport.read (&head), Transport::Change::none);
    EXPECT_EQ (transport.read (nullptr), Transport::Change::none);
    EXPECT_TRUE (transport.wasPlaying.load());
    EXPECT_EQ (transport.samplesPerBeat.load(), 48000);
}

// While playing, the positions are the host's: 3 beats at 0.5 s per beat and "rate" 2 are 3
// cycles. Stopped or in Free mode they stay where they are.
TEST (Transport, PositionsFollowTheHostOnlyWhilePlayingAndNotInFreeMode)
{
    struct Case
    {
        bool playing, freeMode;
        double beats, cycles;
    };
    for (const auto& c : { Case { true, false, 3.0, 3.0 }, Case { true, true, 0.0, 0.0 }, Case { false, false, 0.0, 0.0 } })
    {
        Transport transport;
        transport.prepare (rate);
        FixedPlayHead head;
        head.position.setIsPlaying (c.playing);
        head.position.setPpqPosition (3.0);
        transport.read (&head);
        transport.updatePositions (c.freeMode, 2.0);
        EXPECT_DOUBLE_EQ (transport.beatPosition(), c.beats) << c.playing << c.freeMode;
        EXPECT_DOUBLE_EQ (transport.cyclePosition(), c.cycles) << c.playing << c.freeMode;
    }

    // A transport start puts both at the host's position whatever the mode.
    Transport transport;
    transport.prepare (rate);
    FixedPlayHead head;
    head.position.setPpqPosition (3.0);
    transport.read (&head);
    transport.resetPositions (0.5);
    EXPECT_DOUBLE_EQ (transport.beatPosition(), 3.0);
    EXPECT_DOUBLE_EQ (transport.cyclePosition(), 0.75);
}

// 24000 samples at 120 bpm and 48 kHz are one beat; at "rate" 2 Hz they are 1 cycle when a
// cycle step is 2 / 48000. The sample position moves only while playing.
TEST (Transport, AdvanceMovesOneSampleOn)
{
    for (const auto playing : { true, false })
    {
        Transport transport;
        transport.prepare (rate);
        FixedPlayHead head;
        head.position.setIsPlaying (playing);
        head.position.setTimeInSamples (1000);
        transport.read (&head);
        for (int i = 0; i < 24000; ++i)
            transport.advance (1.0 / 24000.0);
        EXPECT_NEAR (transport.beatPosition(), 1.0, 1e-9) << playing;
        EXPECT_NEAR (transport.cyclePosition(), 1.0, 1e-9) << playing;
        EXPECT_EQ (transport.samplePosition.load(), playing ? 25000 : 0) << playing;
    }
}

// A loop from beat 1 to 2.5: a position at or past its end goes back by 1.5 beats, and the
// cycle position follows at 0.5 s per beat and "rate" 2 (beats x 0.5 x 2). Not looping,
// stopped, in Free mode, or with an empty loop, nothing moves.
TEST (Transport, LoopWrapsThePositionBackToTheLoopStart)
{
    struct Case
    {
        const char* name;
        double ppq;
        bool looping, playing, freeMode;
        double loopEnd, beats;
    };
    for (const auto& c : { Case { "at the end", 2.5, true, true, false, 2.5, 1.0 },
                           Case { "past the end", 2.75, true, true, false, 2.5, 1.25 },
                           Case { "before the end", 2.25, true, true, false, 2.5, 2.25 },
                           Case { "not looping", 2.75, false, true, false, 2.5, 2.75 },
                           Case { "stopped", 2.75, true, false, false, 2.5, 2.75 },
                           Case { "free mode", 2.75, true, true, true, 2.5, 2.75 },
                           Case { "empty loop", 2.75, true, true, false, 1.0, 2.75 } })
    {
        Transport transport;
        transport.prepare (rate);
        FixedPlayHead head;
        head.position.setIsPlaying (c.playing);
        head.position.setIsLooping (c.looping);
        head.position.setLoopPoints (juce::AudioPlayHead::LoopPoints { 1.0, c.loopEnd });
        head.position.setPpqPosition (c.ppq);
        transport.read (&head);
        transport.resetPositions (2.0);
        transport.wrapLoop (c.freeMode, 2.0);
        EXPECT_DOUBLE_EQ (transport.beatPosition(), c.beats) << c.name;
        EXPECT_DOUBLE_EQ (transport.cyclePosition(), transport.beatPosition()) << c.name;
    }
}

// The loop holds for one block: a block without a play head does not loop.
TEST (Transport, ABlockWithoutAPlayHeadDoesNotLoop)
{
    Transport transport;
    transport.prepare (rate);
    FixedPlayHead head;
    head.position.setIsPlaying (true);
    head.position.setIsLooping (true);
    head.position.setLoopPoints (juce::AudioPlayHead::LoopPoints { 1.0, 2.5 });
    head.position.setPpqPosition (2.75);
    transport.read (&head);
    transport.read (nullptr);
    transport.resetPositions (2.0);
    transport.wrapLoop (false, 2.0);
    EXPECT_DOUBLE_EQ (transport.beatPosition(), 2.75);
}

} // namespace
