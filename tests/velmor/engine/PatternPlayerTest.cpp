#include "velmor/engine/PatternPlayer.h"

#include <gtest/gtest.h>

namespace
{

struct Bank
{
    Bank()
    {
        for (int i = 0; i < patternsPerBank; ++i)
        {
            reverb[(size_t) i] = std::make_unique<Pattern> (i);
            send[(size_t) i] = std::make_unique<Pattern> (i + patternsPerBank);
        }
    }

    PatternBank reverb, send;
};

// A pattern of every kind of segment, so that a level played through the map can be told
// apart from the points rescaled, whatever the shape.
void drawShapes (Pattern& pattern)
{
    pattern.clear();
    const PointMode modes[] = { PointMode::Curve, PointMode::SCurve, PointMode::Pulse, PointMode::Wave,
                                PointMode::Triangle, PointMode::Stairs, PointMode::SmoothStairs, PointMode::HalfSine,
                                PointMode::Hold };
    for (int i = 0; i < 9; ++i)
        pattern.insertPoint (i / 9.0, 0.1 + 0.08 * (i % 5), 0.3 - 0.1 * (i % 4), (int) modes[i], false, i == 4);
    pattern.buildSegments();
}

TEST (PatternPlayer, ARequestedLevelPlaysWhatTheRescaledPointsWillPlay)
{
    Bank bank;
    PatternBankPublisher publisher (bank.reverb, bank.send);
    drawShapes (*bank.reverb[2]);
    PatternPlayer player (publisher);
    player.switchTo (3);
    const GlobalTension tension { 0.2, 0.0, 0.0, false };

    for (const auto level : { 0.15f, 0.8f, 0.0f, 1.0f })
    {
        player.requestLevel (PatternPlayer::reverb, level);
        EXPECT_DOUBLE_EQ (player.getAverageLevel (PatternPlayer::reverb), (double) level);
        std::vector<double> played;
        for (int i = 0; i <= 1000; ++i)
            played.push_back (player.valueAt (PatternPlayer::reverb, i / 1000.0, tension));

        const auto request = player.takeLevelRequest (2);
        ASSERT_TRUE (request.has_value());
        EXPECT_EQ (request->bankIndex, 2);
        EXPECT_EQ (request->level, level);
        EXPECT_FALSE (player.takeLevelRequest (2).has_value()) << "taken once";

        bank.reverb[2]->setAverageLevel (request->level);
        player.pickUp();
        EXPECT_NEAR (player.getAverageLevel (PatternPlayer::reverb), level, 1e-12);
        for (int i = 0; i <= 1000; ++i)
            ASSERT_NEAR (player.valueAt (PatternPlayer::reverb, i / 1000.0, tension), played[(size_t) i], 1e-12)
                << "level " << level << " at " << i / 1000.0;
    }
}

TEST (PatternPlayer, ALevelPlaysUntilItsPatternChanges)
{
    Bank bank;
    PatternBankPublisher publisher (bank.reverb, bank.send);
    for (auto* pattern : { bank.reverb[0].get(), bank.send[0].get() })
    {
        pattern->insertPoint (0.0, 0.5, 0.0, (int) PointMode::Hold, false, false);
        pattern->buildSegments();
    }
    PatternPlayer player (publisher);
    const GlobalTension flat;

    // Flat at y 0.5 (level 0.5), asked for level 0.75: y 0.25 at once.
    player.requestLevel (PatternPlayer::reverb, 0.75f);
    EXPECT_DOUBLE_EQ (player.valueAt (PatternPlayer::reverb, 0.3, flat), 0.25);

    // Another pattern's edit publishes a new bank; the reverb pattern's curve is the same.
    bank.send[0]->insertPoint (0.5, 0.9, 0.0, (int) PointMode::Hold, true, false);
    bank.send[0]->buildSegments();
    player.pickUp();
    EXPECT_DOUBLE_EQ (player.valueAt (PatternPlayer::reverb, 0.3, flat), 0.25);

    // An edit of the reverb pattern itself replaces the level with its own shape.
    bank.reverb[0]->insertPoint (0.5, 0.6, 0.0, (int) PointMode::Hold, true, false);
    bank.reverb[0]->buildSegments();
    player.pickUp();
    EXPECT_DOUBLE_EQ (player.valueAt (PatternPlayer::reverb, 0.3, flat), 0.5);
    EXPECT_DOUBLE_EQ (player.getAverageLevel (PatternPlayer::reverb), 0.45);
}

TEST (PatternPlayer, EachPatternKeepsTheLevelAskedOfItAcrossSwitches)
{
    // Reverb patterns 1 and 2 flat at y 0.5. Level 0.3 is asked of pattern 1, the player
    // switches to pattern 2, level 0.7 is asked of that, and pattern 1 comes back, all before
    // the message thread takes a request: each request waits for its own pattern, and
    // pattern 1 plays 0.3 again (y 0.7) until its points are rescaled.
    Bank bank;
    PatternBankPublisher publisher (bank.reverb, bank.send);
    for (auto* pattern : { bank.reverb[0].get(), bank.reverb[1].get() })
    {
        pattern->insertPoint (0.0, 0.5, 0.0, (int) PointMode::Hold, false, false);
        pattern->buildSegments();
    }
    PatternPlayer player (publisher);
    const GlobalTension flat;

    player.requestLevel (PatternPlayer::reverb, 0.3f);
    player.switchTo (2);
    EXPECT_DOUBLE_EQ (player.getAverageLevel (PatternPlayer::reverb), 0.5);
    player.requestLevel (PatternPlayer::reverb, 0.7f);
    player.switchTo (1);
    EXPECT_NEAR (player.getAverageLevel (PatternPlayer::reverb), 0.3, 1e-6);
    EXPECT_NEAR (player.valueAt (PatternPlayer::reverb, 0.4, flat), 0.7, 1e-6);

    const auto first = player.takeLevelRequest (0), second = player.takeLevelRequest (1);
    ASSERT_TRUE (first.has_value() && second.has_value());
    EXPECT_EQ (first->bankIndex, 0);
    EXPECT_EQ (first->level, 0.3f);
    EXPECT_EQ (second->bankIndex, 1);
    EXPECT_EQ (second->level, 0.7f);
    EXPECT_FALSE (player.takeLevelRequest (12).has_value()) << "no send level was asked";
}

TEST (PatternPlayer, ClearTailsCrossingsFollowThePhaseAcrossSwitches)
{
    // Pattern 1 flags its point at 0.5, pattern 2 its point at 0.25. The crossings follow the
    // envelope's phase whichever pattern is current: a switch enters nothing by itself, and the
    // pattern switched to is entered where the phase moves on.
    Bank bank;
    PatternBankPublisher publisher (bank.reverb, bank.send);
    for (const auto [index, flaggedX] : { std::pair { 0, 0.5 }, std::pair { 1, 0.25 } })
    {
        bank.reverb[(size_t) index]->insertPoint (0.0, 0.0, 0.0, (int) PointMode::Hold, false, false);
        bank.reverb[(size_t) index]->insertPoint (flaggedX, 0.0, 0.0, (int) PointMode::Hold, false, true);
        bank.reverb[(size_t) index]->buildSegments();
    }
    PatternPlayer player (publisher);
    constexpr double step = 0.1;

    player.followPhase (0.4, step);
    EXPECT_FALSE (player.hasCrossedClearTails());
    player.followPhase (0.5, step);
    EXPECT_TRUE (player.hasCrossedClearTails()) << "landing on the point enters it";
    player.followPhase (0.6, step);
    EXPECT_FALSE (player.hasCrossedClearTails());

    player.switchTo (2);
    EXPECT_FALSE (player.hasCrossedClearTails()) << "a switch clears the flag";
    player.followPhase (0.7, step);
    EXPECT_FALSE (player.hasCrossedClearTails()) << "pattern 2's point lies behind the phase";
    player.followPhase (0.95, 0.25);
    player.followPhase (0.3, 0.35);
    EXPECT_TRUE (player.hasCrossedClearTails()) << "wrapped past the cycle's end and over 0.25";

    player.switchTo (1);
    player.followPhase (0.45, step);
    EXPECT_FALSE (player.hasCrossedClearTails());
    player.followPhase (0.55, step);
    EXPECT_TRUE (player.hasCrossedClearTails());

    // A held phase enters nothing, even put on a flagged point; a new pass there does.
    player.holdPhase (0.5);
    player.followPhase (0.5, step);
    EXPECT_FALSE (player.hasCrossedClearTails());
    player.beginPassAt (0.5);
    player.followPhase (0.5 + step, step);
    EXPECT_TRUE (player.hasCrossedClearTails());
}

TEST (PatternBankPublisher, ABatchPublishesOnceWhenItEnds)
{
    Bank bank;
    PatternBankPublisher publisher (bank.reverb, bank.send);
    const auto* before = &publisher.pickUp();
    const auto generation = publisher.getGeneration();
    {
        const PatternBankPublisher::Batch batch (publisher, true);
        EXPECT_TRUE (publisher.isReplacing());
        for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
        {
            publisher.getPattern (i).insertPoint (0.5, i / 24.0, 0.0, (int) PointMode::Curve, false, false);
            publisher.getPattern (i).buildSegments();
            EXPECT_EQ (&publisher.pickUp(), before) << "nothing published inside the batch";
        }
    }
    EXPECT_FALSE (publisher.isReplacing());
    EXPECT_EQ (publisher.getGeneration(), generation + 1);
    const auto& after = publisher.pickUp();
    EXPECT_NE (&after, before);
    EXPECT_EQ (after.generation, generation + 1);
    for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
        EXPECT_EQ (after.curves[(size_t) i], publisher.getPattern (i).getCurve()) << i;
}

} // namespace
