#include "velmor/engine/processor/LevelSync.h"

#include <gtest/gtest.h>

namespace
{

constexpr auto reverb = PatternPlayer::reverb;
constexpr auto send = PatternPlayer::send;

TEST (LevelSync, APatternChangeIsTakenOnceAndNotWhileTheBankIsReplaced)
{
    LevelSync sync;
    EXPECT_FALSE (sync.takePatternChange (reverb, false));

    sync.markChanged (reverb);
    EXPECT_TRUE (sync.isChangePending (reverb));
    EXPECT_FALSE (sync.isChangePending (send));
    EXPECT_FALSE (sync.takePatternChange (reverb, true)) << "left for after the restore";
    EXPECT_TRUE (sync.takePatternChange (reverb, false));
    EXPECT_FALSE (sync.takePatternChange (reverb, false));
    EXPECT_FALSE (sync.isChangePending (reverb));

    sync.markBoth();
    EXPECT_TRUE (sync.takePatternChange (reverb, false));
    EXPECT_TRUE (sync.takePatternChange (send, false));
}

// The parameter followed the pattern to 0.4; the host then reports values back. For five
// blocks each is only taken as the reference; the first move after them asks for rescaling.
TEST (LevelSync, HoldsFiveBlocksAfterAPatternDrivenChange)
{
    LevelSync sync;
    sync.markChanged (reverb);
    ASSERT_TRUE (sync.takePatternChange (reverb, false));
    sync.parameterFollowed (reverb, 0.4f);

    const float echoes[] = { 0.41f, 0.42f, 0.43f, 0.44f, 0.45f };
    for (int block = 0; block < LevelSync::holdBlocks; ++block)
    {
        EXPECT_FALSE (sync.takeParameterMove (reverb, echoes[block], false)) << block;
        sync.countDownHolds();
    }
    // 0.45 is the reference now: the same value is no move, another one is.
    EXPECT_FALSE (sync.takeParameterMove (reverb, 0.45f, false));
    EXPECT_TRUE (sync.takeParameterMove (reverb, 0.5f, false));
    EXPECT_FALSE (sync.takeParameterMove (reverb, 0.5f, false));
}

TEST (LevelSync, EachRoleHoldsOnItsOwn)
{
    LevelSync sync;
    sync.markChanged (send);
    ASSERT_TRUE (sync.takePatternChange (send, false));
    EXPECT_FALSE (sync.takeParameterMove (send, 0.3f, false));
    EXPECT_TRUE (sync.takeParameterMove (reverb, 0.3f, false));
}

TEST (LevelSync, NoMoveIsPassedOnWhileASwitchIsPending)
{
    LevelSync sync;
    // The incoming pattern's level (0.7) arrives before the switch: it rescales nothing, and
    // stays unpassed until the switch is over, when it counts as a move.
    EXPECT_FALSE (sync.takeParameterMove (reverb, 0.7f, true));
    EXPECT_FALSE (sync.takeParameterMove (reverb, 0.7f, true));
    EXPECT_TRUE (sync.takeParameterMove (reverb, 0.7f, false));
}

TEST (LevelSync, TheHoldCountsDownToZeroAndStays)
{
    LevelSync sync;
    sync.markBoth();
    ASSERT_TRUE (sync.takePatternChange (reverb, false));
    for (int block = 0; block < 2 * LevelSync::holdBlocks; ++block)
        sync.countDownHolds();
    EXPECT_TRUE (sync.takeParameterMove (reverb, 0.2f, false));
}

} // namespace
