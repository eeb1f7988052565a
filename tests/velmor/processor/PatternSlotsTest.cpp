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
        EXPECT_EQ (slots.pendingPattern.load(), 4);
    }
}

TEST (PatternSlots, NumbersOutsideTheBankQueueNothing)
{
    PatternSlots slots;
    for (int number : { 0, 13, -1 })
    {
        slots.queue (number, false, 0, samplesPerBeat, 0);
        EXPECT_EQ (slots.pendingPattern.load(), 0) << number;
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
        const auto& bank = c.expected < 12 ? slots.reverbPatterns : slots.sendPatterns;
        EXPECT_EQ (&pattern, bank[(size_t) (c.expected % 12)].get()) << c.index;
    }
}

TEST_F (PatternSlotsBuilt, TheSwitchWaitsForItsCountdownWhilePlaying)
{
    // Three samples before the beat: the switch happens in the fourth sample.
    slots.queue (5, true, 3, samplesPerBeat, samplesPerBeat - 3);
    for (int sample = 0; sample < 3; ++sample)
    {
        EXPECT_FALSE (slots.isSwitchDue (true)) << sample;
        slots.countDownSwitch();
    }
    ASSERT_TRUE (slots.isSwitchDue (true));
    slots.switchToPending ({});
    EXPECT_EQ (slots.pendingPattern.load(), 0);
    EXPECT_EQ (slots.reverbPattern.load(), slots.reverbPatterns[4].get());
    EXPECT_EQ (slots.sendPattern.load(), slots.sendPatterns[4].get());
    EXPECT_EQ (slots.patternPlayer.getPatternNumber(), 5);
}

TEST_F (PatternSlotsBuilt, StoppingLetsTheWaitingSwitchHappen)
{
    slots.queue (2, true, 3, samplesPerBeat, 30000);
    EXPECT_FALSE (slots.isSwitchDue (true));
    EXPECT_TRUE (slots.isSwitchDue (false));
}

TEST_F (PatternSlotsBuilt, ARequestRestartsTheCountdownEvenWithTheSameSamples)
{
    // 18000 samples asked, 10 run, then the same 18000 asked again: it counts from 18000.
    slots.queue (3, true, 3, samplesPerBeat, 30000);
    for (int sample = 0; sample < 10; ++sample)
    {
        EXPECT_FALSE (slots.isSwitchDue (true));
        slots.countDownSwitch();
    }
    EXPECT_EQ (slots.switchCountdown(), 17990);
    slots.queue (3, true, 3, samplesPerBeat, 30000);
    EXPECT_EQ (slots.switchCountdown(), 18000);
    EXPECT_FALSE (slots.isSwitchDue (true));
    slots.countDownSwitch();
    EXPECT_EQ (slots.switchCountdown(), 17999);
}

TEST_F (PatternSlotsBuilt, ASwitchToTheCurrentNumberStillSwitches)
{
    // The switch re-reads the pattern for the player (clearing its clear-tails crossing) and
    // stores the tensions in both patterns even when the number is the current one.
    slots.queue (1, false, 0, samplesPerBeat, 0);
    ASSERT_TRUE (slots.isSwitchDue (false));
    slots.switchToPending ({ 0.25, 0.5, 0.75, true });
    EXPECT_EQ (slots.pendingPattern.load(), 0);
    EXPECT_EQ (slots.reverbPattern.load(), slots.reverbPatterns[0].get());
    for (auto* pattern : { slots.reverbPatterns[0].get(), slots.sendPatterns[0].get() })
    {
        EXPECT_EQ (pattern->tension.load(), 0.25);
        EXPECT_EQ (pattern->tensionAttack.load(), 0.5);
        EXPECT_EQ (pattern->tensionRelease.load(), 0.75);
        EXPECT_TRUE (pattern->dualTension.load());
    }
}

TEST_F (PatternSlotsBuilt, TheSwitchWaitsWhileARestoreReplacesTheBank)
{
    slots.queue (6, false, 0, samplesPerBeat, 0);
    {
        const PatternBankPublisher::Batch replacement (slots.patternBank, true);
        EXPECT_FALSE (slots.isSwitchDue (false));
    }
    EXPECT_TRUE (slots.isSwitchDue (false));
}

TEST_F (PatternSlotsBuilt, LevelRequestsApplyOnlyToTheBankTheyWereAskedOf)
{
    // Every bank pattern starts as one point at y 0: level 1.
    auto& reverb1 = *slots.reverbPatterns[0];
    auto& send1 = *slots.sendPatterns[0];
    ASSERT_DOUBLE_EQ (reverb1.getAverageLevel(), 1.0);

    slots.patternPlayer.requestLevel (PatternPlayer::reverb, 0.25f);
    slots.applyRequestedLevels();
    EXPECT_NEAR (reverb1.getAverageLevel(), 0.25, 1e-6);

    // A restore replaces the bank between the request and its rescale: the new bank keeps its
    // own level.
    slots.patternPlayer.requestLevel (PatternPlayer::send, 0.5f);
    {
        const PatternBankPublisher::Batch replacement (slots.patternBank, true);
    }
    slots.applyRequestedLevels();
    EXPECT_DOUBLE_EQ (send1.getAverageLevel(), 1.0);
}

TEST_F (PatternSlotsBuilt, LevelAtMapsThePatternIntoTheRange)
{
    // Pattern y 0 everywhere: level = (1 - 0) (max - min) + min + offset, limited to 0..1.
    slots.patternPlayer.pickUp();
    EXPECT_DOUBLE_EQ (slots.levelAt (PatternPlayer::reverb, 0.5, 0.2, 0.6, 0.1, {}), 0.7);
    EXPECT_DOUBLE_EQ (slots.levelAt (PatternPlayer::send, 0.5, 0.2, 0.6, 0.5, {}), 1.0);
    EXPECT_DOUBLE_EQ (slots.levelAt (PatternPlayer::send, 0.5, 0.0, 0.5, -0.75, {}), 0.0);
}

TEST_F (PatternSlotsBuilt, TensionIsStoredOnlyWhenItMoves)
{
    slots.applyTensionIfChanged ({ 0.5, 0.0, 0.0, false });
    EXPECT_EQ (slots.paintPattern (31).tension.load(), 0.5);
    EXPECT_EQ (slots.reverbPattern.load()->tension.load(), 0.5);

    // The same three tensions again store nothing, not even a new dual flag.
    slots.paintPattern (31).tension = 0.0;
    slots.applyTensionIfChanged ({ 0.5, 0.0, 0.0, true });
    EXPECT_EQ (slots.paintPattern (31).tension.load(), 0.0);

    slots.applyTensionIfChanged ({ 0.5, 0.1, 0.0, true });
    EXPECT_EQ (slots.paintPattern (31).tension.load(), 0.5);
    EXPECT_EQ (slots.sendPattern.load()->tensionAttack.load(), 0.1);
}

TEST_F (PatternSlotsBuilt, PrepareLeavesPatternsThatAreAboutToChange)
{
    slots.prepare (0.25f, 0.5f, false, true);
    EXPECT_NEAR (slots.reverbPattern.load()->getAverageLevel(), 0.25, 1e-6);
    EXPECT_DOUBLE_EQ (slots.sendPattern.load()->getAverageLevel(), 1.0);

    slots.queue (3, false, 0, samplesPerBeat, 0);
    slots.prepare (0.75f, 0.75f, false, false);
    EXPECT_NEAR (slots.reverbPattern.load()->getAverageLevel(), 0.25, 1e-6);
}

TEST_F (PatternSlotsBuilt, BuildGivesTheBankAPointAndThePaletteItsShapes)
{
    for (int i = 0; i < PatternSlots::numBankPatterns; ++i)
    {
        EXPECT_EQ (slots.reverbPatterns[(size_t) i]->index, i);
        EXPECT_EQ (slots.sendPatterns[(size_t) i]->index, 12 + i);
        EXPECT_EQ (slots.reverbPatterns[(size_t) i]->getPointsCopy().size(), 1u);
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
