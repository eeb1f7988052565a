#include "velmor/engine/processor/EnvelopeLevels.h"

#include <gtest/gtest.h>

namespace
{

// At 4 Hz, "attack" 1 and "release" 2 give the fractions 0.5 up and 0.2 down (LevelSmoother).
TEST (EnvelopeLevels, WriteSmoothsBothLevelsAndKeepsTheDisplayPhase)
{
    EnvelopeLevels levels;
    levels.prepare (3);
    levels.setTimes (true, 1.0, 2.0, 0.0, 4.0);
    struct Sample
    {
        double reverbTarget, sendTarget, displayPhase;
        float reverb, send;
    };
    const Sample samples[] { { 1.0, 0.5, 0.25, 0.5f, 0.25f }, { 0.0, 0.0, 1.0, 0.4f, 0.2f }, { 0.4, 0.2, 0.5, 0.4f, 0.2f } };
    for (int i = 0; i < 3; ++i)
    {
        const auto& s = samples[i];
        levels.write (i, s.reverbTarget, s.sendTarget, s.displayPhase);
        EXPECT_FLOAT_EQ (levels.reverbLevels()[(size_t) i], s.reverb) << i;
        EXPECT_FLOAT_EQ (levels.sendLevels()[(size_t) i], s.send) << i;
        EXPECT_FLOAT_EQ (levels.displayPhases()[(size_t) i], (float) s.displayPhase) << i;
    }
    EXPECT_DOUBLE_EQ (levels.reverbLevel, 0.4);
    EXPECT_DOUBLE_EQ (levels.sendLevel, 0.2);

    // A new block's lists start at 0; the last levels stay for the level controller.
    levels.clear();
    for (const auto* list : { &levels.reverbLevels(), &levels.sendLevels(), &levels.displayPhases() })
        EXPECT_EQ (*list, std::vector<float> (3, 0.0f));
    EXPECT_DOUBLE_EQ (levels.reverbLevel, 0.4);
}

// A jump to 0.8 and 0.1: a target of 0.8 is above the level played before (0.4), so the attack
// fraction applies, but from 0.8 the level stays 0.8; the send falls from 0.1 towards 0 by a fifth.
TEST (EnvelopeLevels, JumpStartsTheNextSampleFromTheNewLevels)
{
    EnvelopeLevels levels;
    levels.prepare (2);
    levels.setTimes (true, 1.0, 2.0, 0.0, 4.0);
    levels.write (0, 0.8, 0.8, 0.0);
    levels.jumpTo (0.8, 0.1);
    levels.write (1, 0.8, 0.0, 0.0);
    EXPECT_DOUBLE_EQ (levels.reverbLevel, 0.8);
    EXPECT_DOUBLE_EQ (levels.sendLevel, 0.08);
}

TEST (EnvelopeLevels, PrepareSizesTheListsForTheBlock)
{
    EnvelopeLevels levels;
    levels.prepare (512);
    EXPECT_EQ (levels.reverbLevels().size(), 512u);
    EXPECT_EQ (levels.sendLevels().size(), 512u);
    EXPECT_EQ (levels.displayPhases().size(), 512u);
}

} // namespace
