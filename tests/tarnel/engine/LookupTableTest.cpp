#include "tarnel/engine/LookupTable.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{

TEST (LookupTable, InterpolatesLinearlyAndClampsTheInput)
{
    // 3x + 1 over [2, 4] in 5 points: linear interpolation of a line is the line itself.
    const LookupTable line ([] (float x) { return 3.0f * x + 1.0f; }, 2.0f, 4.0f, 5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float x, expected;
    } cases[] {
        { 2.0f, 7.0f }, { 3.3f, 10.9f }, { 3.5f, 11.5f }, { 4.0f, 13.0f },
        { 1.0f, 7.0f }, { 100.0f, 13.0f }, { -std::numeric_limits<float>::infinity(), 7.0f }, { nan, 7.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (line.get (c.x), c.expected, 1e-5f) << c.x;
}

TEST (LookupTable, SinglePointTableIsConstant)
{
    const LookupTable one ([] (float) { return 0.25f; }, 0.0f, 1.0f, 1);
    for (const float x : { -1.0f, 0.0f, 0.5f, 1.0f, 3.0f })
        EXPECT_EQ (one.get (x), 0.25f) << x;
}

TEST (LookupTable, EqualPowerTablesAtTheEndsAndTheMiddle)
{
    // Ends are table entries: sin 0 = 0, cos 0 = 1, and at x = 1 the angle is pi/2 in single
    // precision. In between, linear interpolation over 255 steps of pi/510 rad errs by at most
    // step^2 / 8 = 4.7e-6.
    EXPECT_EQ (getSineTable().get (0.0f), 0.0f);
    EXPECT_EQ (getCosineTable().get (0.0f), 1.0f);
    EXPECT_NEAR (getSineTable().get (1.0f), 1.0f, 1e-7f);
    EXPECT_NEAR (getCosineTable().get (1.0f), 0.0f, 1e-7f);
    EXPECT_NEAR (getSineTable().get (0.5f), 0.70710678f, 1e-5f);
    EXPECT_NEAR (getCosineTable().get (0.5f), 0.70710678f, 1e-5f);
    EXPECT_NEAR (getSineTable().get (1.0f / 3.0f), 0.5f, 1e-5f);
    for (float a = 0.0f; a <= 1.0f; a += 0.01f)
    {
        const float dry = getCosineTable().get (a), wet = getSineTable().get (a);
        EXPECT_NEAR (dry * dry + wet * wet, 1.0f, 2e-5f) << a;
    }
}

} // namespace
