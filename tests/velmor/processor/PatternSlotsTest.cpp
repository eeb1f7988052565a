#include "velmor/engine/processor/PatternSlots.h"

#include <gtest/gtest.h>

namespace
{

// 120 bpm at 48 kHz.
constexpr int samplesPerBeat = 24000;

struct PatternSlotsBuilt : ::testing::Test
{
    PatternSlotsBuilt() { slots.build(); }
    PatternSlots slots;
};

TEST (PatternSlots, CountdownToTheNextBoundary)
{
    struct Case
    {
        bool playing;
        int patternSync, samplesPerBeat;
        int64_t position, expected;
    };
    // "patsync" 1..5: a quarter, half, one, two or four beats (6000, 12000, 24000, 48000,
    // 96000 samples); the countdown runs to the next multiple of that length.
    const Case cases[] = {
        { true, 3, samplesPerBeat, 30000, 18000 }, // next beat at 48000
        { true, 3, samplesPerBeat, 48000, 0 },     // on the beat: at once
        { true, 1, samplesPerBeat, 31000, 5000 },  // next quarter beat at 36000
        { true, 2, samplesPerBeat, 30000, 6000 },  // 36000
        { true, 4, samplesPerBeat, 30000, 18000 }, // 48000
        { true, 5, samplesPerBeat, 30000, 66000 }, // 96000
        { true, 0, samplesPerBeat, 30000, 0 },     // no sync
        { false, 3, samplesPerBeat, 30000, 0 },    // not playing: at once
        { true, 1, 3, 30001, 0 },                  // a quarter of 3 samples rounds to 0
        { true, 3, 3, 30001, 2 },                  // whole beats of 3 samples still count
    };
    for (const auto& c : cases)
    {
        PatternSlots slots;
        slots.queue (4, c.playing, c.patternSync, c.samplesPerBeat, c.position);
        EXPECT_EQ (slots.switchCountdown(), c.expected) << c.patternSync << " " << c.samplesPerBeat << " " << c.position;
        EXPECT_EQ (slots.pendingNumber(), 4);
    }
}

TEST (PatternSlots, NumbersOutsideTheBankQueueNothing)
{
    PatternSlots slots;
    for (int number : { 0, 13, -1 })
    {
        slots.queue (number, false, 0, samplesPerBeat, 0);
        EXPECT_EQ (slots.pendingNumber(), 0) << number;
    }
}

TEST_F (PatternSlotsBuilt, BankPatternsAreFoundByTheirIndexAndOutsideIndexesLimited)
{
    const struct
    {
        int index, expected;
    } cases[] = { { 0, 0 }, { 11, 11 }, { 12, 12 }, { 23, 23 }, { -5, 0 }, { 24, 23 } };
    for (const auto& c : cases)
    {
        auto& pattern = slots.bankPattern (c.index);
        EXPECT_EQ (pattern.index, c.expected) << c.index;
        const auto& bank = c.expected < 12 ? slots.reverbBank() : slots.sendBank();
        EXPECT_EQ (&pattern, bank[(size_t) (c.expected % 12)].get()) << c.index;
    }
}

TEST_F (PatternSlotsBuilt, TheSwitchWaitsForItsCountdownWhilePlaying)
{
    // Three samples before the beat: the switch happens in the fourth sample.
    slots.queue (5, true, 3, samplesPerBeat, samplesPerBeat - 3);
    for (int sample = 0; sample < 3; ++sample)
    {
        EXPECT_EQ (slots.dueSwitch (true), 0) << sample;
        slots.countDownSwitch();
    }
    ASSERT_EQ (slots.dueSwitch (true), 5);
    slots.switchTo (5);
    EXPECT_EQ (slots.pendingNumber(), 0);
    EXPECT_EQ (&slots.current (PatternPlayer::reverb), slots.reverbBank()[4].get());
    EXPECT_EQ (&slots.current (PatternPlayer::send), slots.sendBank()[4].get());
    EXPECT_EQ (slots.playedNumber(), 5);
}

TEST_F (PatternSlotsBuilt, StoppingLetsTheWaitingSwitchHappen)
{
    slots.queue (2, true, 3, samplesPerBeat, 30000);
    EXPECT_EQ (slots.dueSwitch (true), 0);
    EXPECT_EQ (slots.dueSwitch (false), 2);
}

TEST_F (PatternSlotsBuilt, ARequestRestartsTheCountdownEvenWithTheSameSamples)
{
    // 18000 samples asked, 10 run, then the same 18000 asked again: it counts from 18000.
    slots.queue (3, true, 3, samplesPerBeat, 30000);
    for (int sample = 0; sample < 10; ++sample)
    {
        EXPECT_EQ (slots.dueSwitch (true), 0);
        slots.countDownSwitch();
    }
    EXPECT_EQ (slots.switchCountdown(), 17990);
    slots.queue (3, true, 3, samplesPerBeat, 30000);
    EXPECT_EQ (slots.switchCountdown(), 18000);
    EXPECT_EQ (slots.dueSwitch (true), 0);
    slots.countDownSwitch();
    EXPECT_EQ (slots.switchCountdown(), 17999);
}

TEST_F (PatternSlotsBuilt, ASwitchToTheCurrentNumberStillSwitches)
{
    // The switch re-reads the pattern for the player, clearing its clear-tails crossing.
    slots.queue (1, false, 0, samplesPerBeat, 0);
    ASSERT_EQ (slots.dueSwitch (false), 1);
    slots.switchTo (1);
    EXPECT_EQ (slots.pendingNumber(), 0);
    EXPECT_EQ (&slots.current (PatternPlayer::reverb), slots.reverbBank()[0].get());
    EXPECT_FALSE (slots.hasCrossedClearTails());
}

TEST_F (PatternSlotsBuilt, TheSwitchWaitsWhileARestoreReplacesTheBank)
{
    slots.queue (6, false, 0, samplesPerBeat, 0);
    slots.editBank (true, [this] { EXPECT_EQ (slots.dueSwitch (false), 0); });
    EXPECT_EQ (slots.dueSwitch (false), 6);
}

// The audio side finds the switch to 2 due (on the beat) just as another thread queues 5 for
// the next beat, 18000 samples on: this sample switches to 2, and 5 waits for its own beat.
TEST_F (PatternSlotsBuilt, ANumberQueuedAfterTheCheckWaitsForItsOwnCountdown)
{
    slots.queue (2, true, 3, samplesPerBeat, 2 * samplesPerBeat);
    const auto due = slots.dueSwitch (true);
    ASSERT_EQ (due, 2);

    slots.queue (5, true, 3, samplesPerBeat, 30000);
    slots.switchTo (due);
    slots.countDownSwitch();
    EXPECT_EQ (&slots.current (PatternPlayer::reverb), slots.reverbBank()[1].get());
    EXPECT_EQ (slots.playedNumber(), 2);
    EXPECT_EQ (slots.pendingNumber(), 5);

    EXPECT_EQ (slots.dueSwitch (true), 0);
    EXPECT_EQ (slots.switchCountdown(), 18000);
}

TEST_F (PatternSlotsBuilt, LevelRequestsApplyOnlyToTheBankTheyWereAskedOf)
{
    // Every bank pattern starts as one point at y 0: level 1.
    auto& reverb1 = *slots.reverbBank()[0];
    auto& send1 = *slots.sendBank()[0];
    ASSERT_DOUBLE_EQ (reverb1.getAverageLevel(), 1.0);

    slots.requestLevel (PatternPlayer::reverb, 0.25f);
    slots.applyRequestedLevels();
    EXPECT_NEAR (reverb1.getAverageLevel(), 0.25, 1e-6);

    // A restore replaces the bank between the request and its rescale: the new bank keeps its
    // own level.
    slots.requestLevel (PatternPlayer::send, 0.5f);
    slots.editBank (true, [] {});
    slots.applyRequestedLevels();
    EXPECT_DOUBLE_EQ (send1.getAverageLevel(), 1.0);
}

// Before an edit is taken up the requests are settled: a level asked of the curve a pattern
// has now is applied; one asked before the pattern was rebuilt (by the edit) is dropped, so the
// edited points stand. The timer, by contrast, applies every request it finds.
TEST_F (PatternSlotsBuilt, SettlingForAnEditDropsOnlyLevelsAskedOfAnOlderCurve)
{
    auto& reverb1 = *slots.reverbBank()[0];
    auto& send1 = *slots.sendBank()[0];
    auto edit = [this] (Pattern& pattern, double y)
    {
        pattern.editPoints ([y] (std::vector<PatternPoint>& points) { points.front().y = y; });
        pattern.buildSegments();
        slots.pickUp();
    };
    slots.pickUp();

    slots.requestLevel (PatternPlayer::reverb, 0.25f);
    edit (reverb1, 0.5);
    slots.requestLevel (PatternPlayer::send, 0.75f);
    slots.settleLevelRequests();
    EXPECT_DOUBLE_EQ (reverb1.getAverageLevel(), 0.5) << "asked before the edit";
    EXPECT_NEAR (send1.getAverageLevel(), 0.75, 1e-6) << "asked of the present curve";

    edit (reverb1, 0.6);
    slots.requestLevel (PatternPlayer::reverb, 0.3f);
    slots.settleLevelRequests();
    EXPECT_NEAR (reverb1.getAverageLevel(), 0.3, 1e-6) << "asked after the edit";

    slots.requestLevel (PatternPlayer::reverb, 0.9f);
    edit (reverb1, 0.2);
    slots.applyRequestedLevels();
    EXPECT_NEAR (reverb1.getAverageLevel(), 0.9, 1e-6) << "the timer";
}

TEST_F (PatternSlotsBuilt, LevelAtMapsThePatternIntoTheRange)
{
    // Pattern y 0 everywhere: level = (1 - 0) (max - min) + min + offset, limited to 0..1.
    slots.pickUp();
    EXPECT_DOUBLE_EQ (slots.levelAt (PatternPlayer::reverb, 0.5, 0.2, 0.6, 0.1, {}), 0.7);
    EXPECT_DOUBLE_EQ (slots.levelAt (PatternPlayer::send, 0.5, 0.2, 0.6, 0.5, {}), 1.0);
    EXPECT_DOUBLE_EQ (slots.levelAt (PatternPlayer::send, 0.5, 0.0, 0.5, -0.75, {}), 0.0);
}

// The patterns' tensions bend the editor's drawing only, and the message thread stores them:
// the audio side tells when they moved (the dual flag too). Stored, every bank and paint
// pattern takes them, current or not.
TEST_F (PatternSlotsBuilt, TheAudioSideAsksForTensionsAndTheMessageSideStoresThem)
{
    EXPECT_TRUE (slots.takeTensionChange ({})) << "the first refresh counts as a change";
    EXPECT_FALSE (slots.takeTensionChange ({}));
    struct Case
    {
        GlobalTension tension;
        bool moved;
    };
    const Case cases[] = { { { 0.5, 0.0, 0.0, false }, true }, { { 0.5, 0.0, 0.0, false }, false },
                           { { 0.5, 0.0, 0.0, true }, true },  { { 0.5, 0.1, 0.0, true }, true },
                           { { 0.5, 0.1, -0.2, true }, true }, { { 0.5, 0.1, -0.2, true }, false } };
    for (const auto& c : cases)
        EXPECT_EQ (slots.takeTensionChange (c.tension), c.moved) << c.tension.tension << " " << c.tension.attack << " "
                                                                 << c.tension.release << " " << c.tension.dual;

    slots.applyTension ({ 0.5, 0.1, -0.2, true });
    for (int i = 0; i < 2 * PatternSlots::numBankPatterns; ++i)
    {
        const auto stored = slots.bankPattern (i).getTension();
        EXPECT_EQ (stored.tension, 0.5) << i;
        EXPECT_EQ (stored.attack, 0.1) << i;
        EXPECT_EQ (stored.release, -0.2) << i;
        EXPECT_TRUE (stored.dual) << i;
    }
    for (int i = 0; i < PatternSlots::numPaintPatterns; ++i)
        EXPECT_EQ (slots.paintPattern (i).getTension().release, -0.2) << i;
}

TEST_F (PatternSlotsBuilt, PrepareLeavesPatternsThatAreAboutToChange)
{
    slots.prepare (0.25f, 0.5f, false, true);
    EXPECT_NEAR (slots.current (PatternPlayer::reverb).getAverageLevel(), 0.25, 1e-6);
    EXPECT_DOUBLE_EQ (slots.current (PatternPlayer::send).getAverageLevel(), 1.0);

    slots.queue (3, false, 0, samplesPerBeat, 0);
    slots.prepare (0.75f, 0.75f, false, false);
    EXPECT_NEAR (slots.current (PatternPlayer::reverb).getAverageLevel(), 0.25, 1e-6);
}

TEST_F (PatternSlotsBuilt, BuildGivesTheBankAPointAndThePaletteItsShapes)
{
    for (int i = 0; i < PatternSlots::numBankPatterns; ++i)
    {
        EXPECT_EQ (slots.reverbBank()[(size_t) i]->index, i);
        EXPECT_EQ (slots.sendBank()[(size_t) i]->index, 12 + i);
        EXPECT_EQ (slots.reverbBank()[(size_t) i]->getPointsCopy().size(), 1u);
    }
    EXPECT_EQ (slots.paintPattern (0).index, 100);
    EXPECT_EQ (slots.paintPattern (-5).index, 100);
    EXPECT_EQ (slots.paintPattern (99).index, 131);
    // Palette entries past the defaults are ramps from 1 down to 0.
    const auto ramp = slots.paintPattern (31).getPointsCopy();
    ASSERT_EQ (ramp.size(), 2u);
    EXPECT_EQ (ramp[0].y, 1.0);
    EXPECT_EQ (ramp[1].y, 0.0);
}

} // namespace
