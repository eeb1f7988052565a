/*
 * Checks Random15 against the known output of a linear congruential generator seeded with 1. It
 * also checks that every value lies in 0..maxValue, that seed() on an existing generator restarts
 * the same sequence the constructor gives, and that nextUnit is next scaled by 1/32767.
 */
#include "common/dsp/Random15.h"

#include <gtest/gtest.h>

namespace
{

TEST (Random15, FollowsTheClassicLinearCongruentialSequence)
{
    // state = state * 214013 + 2531011, value = bits 16..30: from seed 1 the well-known
    // sequence 41, 18467, 6334, 26500, 19169.
    Random15 random (1);
    for (int expected : { 41, 18467, 6334, 26500, 19169 })
        EXPECT_EQ (random.next(), expected);
}

TEST (Random15, StaysInRangeAndRepeatsUnderASeed)
{
    Random15 a (12345), b (0);
    b.seed (12345);
    for (int i = 0; i < 10000; ++i)
    {
        const auto value = a.next();
        ASSERT_GE (value, 0);
        ASSERT_LE (value, Random15::maxValue);
        ASSERT_EQ (b.next(), value);
    }
    // Two fresh generators seeded with 7 give the same first draw, so nextUnit's first value must
    // be exactly that draw divided by 32767.
    EXPECT_EQ (Random15 (7).nextUnit(), Random15 (7).next() / 32767.0);
}

} // namespace
