#include "tarnel/engine/Primes.h"

#include <gtest/gtest.h>

TEST (Primes, NextPrimeAtTheEdgesOfTheTable)
{
    struct Case
    {
        int n, expected;
    };
    // 457 is prime; 459 = 3^3 * 17 and 460 is even, so 461 follows 458. Below 2 the answer is
    // 2; from the largest tabulated prime (99991) up, n itself.
    const Case cases[] { { 457, 457 }, { 458, 461 }, { 100000, 100000 }, { 99991, 99991 }, { 99990, 99991 },
                         { 1, 2 }, { -5, 2 }, { 2, 2 }, { 3, 3 }, { 4, 5 } };
    for (const auto& c : cases)
        EXPECT_EQ (nextPrime (c.n), c.expected) << "n = " << c.n;
}
