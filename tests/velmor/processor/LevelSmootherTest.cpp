#include "velmor/engine/processor/LevelSmoother.h"

#include <gtest/gtest.h>

namespace
{

// Dual: 1 / (t² x 0.25 x rate + 1); single: 1 / ((s x 0.25)² x rate + 1).
// "smooth" 0.5 at 48 kHz: 0.015625 x 48000 = 750, so 1/751; "attack" 0.5: 0.0625 x 48000 =
// 3000, so 1/3001; "release" 1: 0.25 x 48000 = 12000, so 1/12001; a time of 0 gives 1.
TEST (LevelSmoother, CoefficientsFromTheTimes)
{
    struct Case
    {
        bool dual;
        double attack, release, smooth, sampleRate;
        double attackCoefficient, releaseCoefficient;
    };
    for (const auto& c : { Case { false, 0.5, 1.0, 0.5, 48000.0, 1.0 / 751.0, 1.0 / 751.0 },
                           Case { true, 0.5, 1.0, 0.5, 48000.0, 1.0 / 3001.0, 1.0 / 12001.0 },
                           Case { false, 0.5, 1.0, 0.0, 48000.0, 1.0, 1.0 },
                           Case { true, 0.0, 0.0, 0.5, 48000.0, 1.0, 1.0 },
                           Case { false, 0.0, 0.0, 1.0, 44100.0, 1.0 / 2757.25, 1.0 / 2757.25 } })
    {
        LevelSmoother smoother;
        smoother.setTimes (c.dual, c.attack, c.release, c.smooth, c.sampleRate);
        EXPECT_DOUBLE_EQ (smoother.attackCoefficient(), c.attackCoefficient) << c.dual << " " << c.smooth;
        EXPECT_DOUBLE_EQ (smoother.releaseCoefficient(), c.releaseCoefficient) << c.dual << " " << c.smooth;
    }
}

// At 4 Hz, "attack" 1 gives 1 / (0.25 x 4 + 1) = 0.5 and "release" 2 gives 1 / (4 x 0.25 x 4 + 1)
// = 0.2: the level moves half the way up, a fifth of the way down.
TEST (LevelSmoother, AttackUpReleaseDown)
{
    LevelSmoother smoother;
    smoother.setTimes (true, 1.0, 2.0, 0.0, 4.0);
    struct Step
    {
        double target, level;
    };
    double level = 0.0;
    for (const auto& step : { Step { 1.0, 0.5 }, Step { 1.0, 0.75 }, Step { 0.0, 0.6 }, Step { 0.0, 0.48 },
                              Step { 0.48, 0.48 } })
    {
        level = smoother.next (step.target, level);
        EXPECT_DOUBLE_EQ (level, step.level) << step.target;
    }
}

// After a jump to 0.2 the first sample still compares with the level played before (0.6): a
// target of 0.4 is below it, so the release fraction moves 0.2 to 0.24, not the attack to 0.3.
TEST (LevelSmoother, AJumpKeepsTheLastPlayedLevelForTheChoice)
{
    LevelSmoother smoother;
    smoother.setTimes (true, 1.0, 2.0, 0.0, 4.0);
    smoother.jumpTo (0.2);
    EXPECT_DOUBLE_EQ (smoother.next (0.4, 0.6), 0.24);
    smoother.jumpTo (0.2);
    EXPECT_DOUBLE_EQ (smoother.next (0.4, 0.2), 0.3);
}

} // namespace
