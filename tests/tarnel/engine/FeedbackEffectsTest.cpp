#include "tarnel/engine/FeedbackEffects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

FeedbackEffects::Routing mixedShift (float dry, float wet)
{
    FeedbackEffects::Routing routing;
    routing.pitch = true;
    routing.pitchDryGain = dry;
    routing.pitchWetGain = wet;
    routing.shiftMixLift = dry + wet;
    return routing;
}

// The shifter's mix is bounded from where a pass keeps 0.9 of a repeat where its halves meet in
// phase: |feedback per pass| times the other stages' lift times dry + wet. Mix 0.5 (cos + sin =
// 1.414214) at feedback 0.8 keeps 1.131371, at 0.64 0.905097, at 0.63 0.890955; at 0.5 with a
// stage lifting by 1.2 beside it 0.848528, at 0.6 with it 1.018234. Mix 0.99 (0.015707 +
// 0.999877 = 1.015584) at feedback 0.89 keeps 0.903870, at 0.88 0.893714. A shifter fully wet
// or fully dry (lift 1) is never bounded, even at feedback 1. The sign does not count.
TEST (FeedbackEffects, TheShiftersMixIsBoundedWhereItsHalvesInPhaseWouldKeepTheLoopNearlyWhole)
{
    const struct
    {
        float lift;
        double pass, other;
        bool bounded;
    } cases[] = {
        { 1.414214f, 0.8, 1.0, true },    { 1.414214f, -0.8, 1.0, true },   { 1.414214f, 0.64, 1.0, true },
        { 1.414214f, 0.63, 1.0, false },  { 1.414214f, 0.5, 1.2, false },   { 1.414214f, 0.6, 1.2, true },
        { 1.015584f, 0.89, 1.0, true },   { 1.015584f, 0.88, 1.0, false },  { 1.0f, 1.0, 1.0, false },
        { 1.0f, 0.99, 2.0, false },
    };
    for (const auto& c : cases)
    {
        FeedbackEffects::Routing routing;
        routing.shiftMixLift = c.lift;
        EXPECT_EQ (FeedbackEffects::boundsShift (routing, c.pass, c.other), c.bounded) << c.lift << ", " << c.pass << ", " << c.other;
    }
}

// Where the halves in phase would lift the loop, the bound may make up 1 / max(dry, wet)^1.5:
// at mix 0.5 0.707107^-1.5 = 1.681793 (feedback 0.8 keeps 1.131371 in phase), at mix 0.9
// 0.987688^-1.5 = 1.018758 (feedback 0.95 keeps 1.086917). Between keeping 0.9 and 1 it rises
// from nothing: mix 0.5 at feedback 0.671751 keeps 0.95, half way, 1 + 0.681793 / 2 =
// 1.340896; at 0.636396 it keeps 0.9, nothing.
TEST (FeedbackEffects, TheShiftersMixIsMadeUpAsMuchAsCopiesOutOfPhaseTakeAway)
{
    const struct
    {
        float dry, wet;
        double pass;
        float makeUp;
    } cases[] = {
        { 0.707107f, 0.707107f, 0.8, 1.681793f },       { 0.707107f, 0.707107f, -0.8, 1.681793f },
        { 0.156434f, 0.987688f, 0.95, 1.018758f },     { 0.707107f, 0.707107f, 0.671751, 1.340896f },
        { 0.707107f, 0.707107f, 0.636396, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (FeedbackEffects::shiftMakeUp (mixedShift (c.dry, c.wet), c.pass, 1.0), c.makeUp, 2e-5) << c.dry << ", " << c.pass;
}

// A frequency shift lines up with a read where it turns within 0.05 of a whole number of times
// over it: at 48 kHz over 12000 samples (0.25 s) 100 Hz turns 25 times, 100.1 Hz 25.025, -200 Hz
// 50 times; 100.3 Hz turns 25.075 times and 17 Hz 4.25, which do not. A pitch shifter, or no
// shift, never lines up.
TEST (FeedbackEffects, AFrequencyShiftLinesUpWithAReadOfAWholeNumberOfItsTurns)
{
    const struct
    {
        bool frequency;
        float shiftHz;
        bool linesUp;
    } cases[] = {
        { true, 100.0f, true }, { true, 100.1f, true }, { true, -200.0f, true }, { true, 100.3f, false },
        { true, 17.0f, false }, { true, 0.0f, false },  { false, 100.0f, false },
    };
    for (const auto& c : cases)
    {
        FeedbackEffects::Routing routing;
        routing.frequency = c.frequency;
        routing.frequencyShiftHz = c.shiftHz;
        EXPECT_EQ (FeedbackEffects::shiftLinesUp (routing, 12000.0, 48000.0), c.linesUp) << c.shiftHz;
    }
}

} // namespace
