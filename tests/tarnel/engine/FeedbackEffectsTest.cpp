#include "tarnel/engine/FeedbackEffects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The ceiling a mixed loop shifter's repeats are held to: 1 - min(0.28 sqrt(1 - f), 0.75 (1 - f))
// for a feedback f per pass. f 0: 1 - 0.28 = 0.72; f 0.5: 1 - 0.28 * 0.707107 = 0.802010;
// f 0.85: 1 - min(0.108444, 0.1125) = 0.891556; f 0.95: 1 - min(0.062610, 0.0375) = 0.9625;
// f 1: 1. The sign of the feedback does not count.
TEST (FeedbackEffects, TheShiftCeilingIsBelowOneAndAboveTheFeedback)
{
    const struct
    {
        double feedback, ceiling;
    } cases[] = {
        { 0.0, 0.72 }, { 0.5, 0.802010 }, { -0.5, 0.802010 }, { 0.85, 0.891556 }, { 0.95, 0.9625 }, { 1.0, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (FeedbackEffects::shiftCeiling (c.feedback), c.ceiling, 1e-6) << c.feedback;

    for (int i = 0; i < 1000; ++i)
    {
        const double f = i / 1000.0;
        EXPECT_LT (FeedbackEffects::shiftCeiling (f), 1.0) << f;
        EXPECT_GT (FeedbackEffects::shiftCeiling (f), f) << f;
    }
}

// The mixed repeat is scaled only where |feedback| (dry + wet) passes the ceiling, and then to
// it: mix 0.5 (lift 1.414214) at feedback 0.8 gives 0.8 * 1.414214 = 1.131371 against a
// ceiling of 1 - 0.28 sqrt(0.2) = 0.874780, a scale of 0.773199; at 0.5 it gives 0.707107,
// below 0.802010, a scale of 1. Mix 0.31 (lift 1.352277) at feedback 0.5 (as a factory preset
// has it) stays below too.
TEST (FeedbackEffects, AMixedShiftIsScaledOnlyPastTheCeiling)
{
    const struct
    {
        float lift;
        double feedback;
        float scale;
    } cases[] = {
        { 1.414214f, 0.8, 0.773199f }, { 1.414214f, -0.8, 0.773199f }, { 1.414214f, 0.5, 1.0f }, { 1.352277f, 0.5, 1.0f }, { 1.0f, 0.99, 1.0f },
    };
    for (const auto& c : cases)
    {
        FeedbackEffects::Routing routing;
        routing.shiftMixLift = c.lift;
        EXPECT_NEAR (FeedbackEffects::shiftScale (routing, c.feedback), c.scale, 1e-5) << c.lift << ", " << c.feedback;
    }
}

// A higher feedback never shortens the repeats: what a pass keeps of a repeat where the halves
// meet in phase, and of the dry half alone, never falls as the feedback rises, at any lift a
// mix gives (1 to sqrt 2, to 1.457 with the frequency shifter's 6 %); and it stays below 1.
TEST (FeedbackEffects, TheFeedbackKeepsItsSenseThroughTheCeiling)
{
    for (int m = 0; m <= 20; ++m)
    {
        FeedbackEffects::Routing routing;
        routing.shiftMixLift = (float) (1.0 + 0.457 * m / 20.0);
        double inPhaseBefore = 0.0, dryBefore = 0.0;
        for (int i = 0; i < 1000; ++i)
        {
            const double f = i / 1000.0;
            const double scale = FeedbackEffects::shiftScale (routing, f);
            const double inPhase = f * routing.shiftMixLift * scale, dry = f * scale;
            EXPECT_GE (inPhase, inPhaseBefore - 1e-6) << routing.shiftMixLift << ", " << f;
            EXPECT_GE (dry, dryBefore - 1e-6) << routing.shiftMixLift << ", " << f;
            EXPECT_LT (inPhase, 1.0) << routing.shiftMixLift << ", " << f;
            inPhaseBefore = inPhase;
            dryBefore = dry;
        }
    }
}

} // namespace
