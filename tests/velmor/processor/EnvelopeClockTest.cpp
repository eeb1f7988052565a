#include "velmor/engine/processor/EnvelopeClock.h"

#include <gtest/gtest.h>

namespace
{

// "sync" 13 ("1/8t") is a third of a beat, 9 ("1/1") four beats, 0 ("Rate Hz") 1; a choice
// outside 0..21 leaves the length, and the lookup for the editor holds to the table's ends.
TEST (EnvelopeClock, CycleLengthBySync)
{
    struct Step
    {
        int sync;
        double beats;
    };
    EnvelopeClock clock;
    EXPECT_DOUBLE_EQ (clock.cycleBeats(), 1.0);
    for (const auto& step : { Step { 13, 1.0 / 3.0 }, Step { 9, 4.0 }, Step { 22, 4.0 }, Step { -1, 4.0 }, Step { 0, 1.0 },
                              Step { 21, 6.0 }, Step { 1, 1.0 / 64.0 } })
    {
        clock.setSync (step.sync);
        EXPECT_DOUBLE_EQ (clock.cycleBeats(), step.beats) << step.sync;
    }
    EXPECT_DOUBLE_EQ (EnvelopeClock::cycleBeatsFor (13), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (EnvelopeClock::cycleBeatsFor (25), 6.0);
    EXPECT_DOUBLE_EQ (EnvelopeClock::cycleBeatsFor (-3), 1.0);
}

// At 120 bpm and 48 kHz a sample is 1/24000 beat: a one-beat cycle steps 1/24000, a third of
// a beat 1/8000; "Rate Hz" takes the rate clock's step.
TEST (EnvelopeClock, StepBySync)
{
    EnvelopeClock clock;
    clock.setSync (7);
    EXPECT_DOUBLE_EQ (clock.stepFor (7, 1.0 / 24000.0, 0.5), 1.0 / 24000.0);
    clock.setSync (13);
    EXPECT_DOUBLE_EQ (clock.stepFor (13, 1.0 / 24000.0, 0.5), 1.0 / 8000.0);
    EXPECT_DOUBLE_EQ (clock.stepFor (0, 1.0 / 24000.0, 0.5), 0.5);
}

// Synced to four beats: beat 5 is 1.25 cycles, plus "phase" 0.25 is 1.5, so 0.5. On the rate
// clock: 2.75 cycles plus 0.5 is 3.25, so 0.25.
TEST (EnvelopeClock, SyncAndFreeFollowThePosition)
{
    EnvelopeClock clock;
    clock.setSync (9);
    clock.followPosition (9, 5.0, 0.0, 0.25);
    EXPECT_DOUBLE_EQ (clock.phase(), 0.5);
    clock.followPosition (0, 5.0, 2.75, 0.5);
    EXPECT_DOUBLE_EQ (clock.phase(), 0.25);
}

// A MIDI cycle from "phase" 0.25 in steps of 0.25: its first sample reads 0.5 (the restart
// comes before the step), it runs one cycle and parks at 0.25; parked, the display still moves
// on from where the cycle started.
TEST (EnvelopeClock, MidiCycleRunsOnceAndParksAtPhase)
{
    EnvelopeClock clock;
    clock.startMidiCycle (0.25, false);
    clock.jumpTo (0.25);
    struct Step
    {
        double phase;
        bool running;
    };
    for (const auto& step : { Step { 0.5, true }, Step { 0.75, true }, Step { 0.0, true }, Step { 0.25, false },
                              Step { 0.25, false } })
    {
        clock.advanceMidi (0.25, false, 0.25);
        EXPECT_DOUBLE_EQ (clock.phase(), step.phase);
        EXPECT_EQ (clock.midiCycleRunning(), step.running);
    }
    EXPECT_DOUBLE_EQ (clock.displayPhase (true), 0.5); // 0.25 + 1.25 cycles run
    EXPECT_DOUBLE_EQ (clock.displayPhase (false), 0.25);
}

// With "phase" 0 the park is at 1.0, the end of the cycle; with the cycles kept playing
// nothing parks.
TEST (EnvelopeClock, MidiParkAtTheEndOrKeepPlaying)
{
    EnvelopeClock idle;
    idle.advanceMidi (0.25, false, 1.0);
    EXPECT_DOUBLE_EQ (idle.phase(), 1.0);

    EnvelopeClock playing;
    playing.startMidiCycle (0.0, true);
    playing.jumpTo (0.0);
    EXPECT_FALSE (playing.midiCycleRunning());
    for (int i = 0; i < 5; ++i)
        playing.advanceMidi (0.25, true, 1.0);
    EXPECT_DOUBLE_EQ (playing.phase(), 0.25);
}

// Hits during a cycle are ignored when asked, up to 0.98 of a cycle since the last accepted
// one; cycles kept playing, or not ignoring, accept every hit.
TEST (EnvelopeClock, IgnoredHitsCountOnlyPastNinetyEightHundredthsOfACycle)
{
    EnvelopeClock clock;
    EXPECT_TRUE (clock.acceptsHit (false, true)); // no hit yet: a cycle's worth since
    clock.startAudioCycle (0.0, false);
    clock.advanceAudio (0.98);
    EXPECT_FALSE (clock.acceptsHit (false, true));
    EXPECT_TRUE (clock.acceptsHit (true, true));
    EXPECT_TRUE (clock.acceptsHit (false, false));
    clock.advanceAudio (1e-9);
    EXPECT_TRUE (clock.acceptsHit (false, true));
}

// An audio cycle from "phase" 0.5 in steps of 0.25: the hit's own sample reads 0.5 (the restart
// comes after the step), four steps later the cycle has run and parks at 0.5.
TEST (EnvelopeClock, AudioCycleStartsAfterTheStepAndParks)
{
    EnvelopeClock clock;
    clock.advanceAudio (0.25);
    clock.startAudioCycle (0.5, false);
    clock.jumpTo (0.5);
    clock.parkAudio (false, 0.5);
    EXPECT_DOUBLE_EQ (clock.phase(), 0.5);
    EXPECT_TRUE (clock.audioCycleRunning());
    struct Step
    {
        double phase;
        bool running;
    };
    for (const auto& step : { Step { 0.75, true }, Step { 0.0, true }, Step { 0.25, true }, Step { 0.5, false },
                              Step { 0.5, false } })
    {
        clock.advanceAudio (0.25);
        clock.parkAudio (false, 0.5);
        EXPECT_DOUBLE_EQ (clock.phase(), step.phase);
        EXPECT_EQ (clock.audioCycleRunning(), step.running);
    }
}

TEST (EnvelopeClock, TransportStartAndModeChangesEndTheCycles)
{
    EnvelopeClock clock;
    clock.startMidiCycle (0.0, false);
    clock.startAudioCycle (0.0, false);
    clock.stopCycles (false, true);
    EXPECT_FALSE (clock.midiCycleRunning());
    EXPECT_TRUE (clock.audioCycleRunning());

    clock.advanceAudio (0.5);
    clock.resetForPlayback (0.75);
    EXPECT_FALSE (clock.audioCycleRunning());
    EXPECT_TRUE (clock.acceptsHit (false, true));
    EXPECT_DOUBLE_EQ (clock.displayPhase (true), 0.75);
}

} // namespace
