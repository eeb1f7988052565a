/*
 * Checks randomSequence against fixed six-decimal values for seeds 1 and -2, and checks that a
 * shorter request returns the start of a longer one with every value in [0, 1]. It also checks
 * that a count of zero writes nothing, and that mixedRandomSequence weights the seed's sequence
 * against its bitwise complement's by the cross amount.
 */
#include "vapella/RandomSequence.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>

namespace
{

using vapella::mixedRandomSequence;
using vapella::randomSequence;

// The published values carry six decimals.
constexpr double sixDecimals = 5e-7;

TEST (RandomSequence, SeedOneGivesThePublishedValuesAcrossTwoDigests)
{
    std::array<double, 10> values {};
    randomSequence (1, 10, values.data());

    EXPECT_NEAR (values[0], 0.213404, sixDecimals);
    EXPECT_NEAR (values[1], 0.649403, sixDecimals);
    EXPECT_NEAR (values[2], 0.907092, sixDecimals);
    // The 9th and 10th values come from the digest of the first digest's first 8 bytes.
    EXPECT_NEAR (values[8], 0.856692, sixDecimals);
    EXPECT_NEAR (values[9], 0.238496, sixDecimals);
}

TEST (RandomSequence, NegativeSeedIsHashedAsTwosComplementLittleEndian)
{
    std::array<double, 3> values {};
    randomSequence (-2, 3, values.data());

    EXPECT_NEAR (values[0], 0.498042, sixDecimals);
    EXPECT_NEAR (values[1], 0.185401, sixDecimals);
    EXPECT_NEAR (values[2], 0.193131, sixDecimals);
}

TEST (RandomSequence, ShorterSequencesArePrefixesOfLongerOnes)
{
    std::array<double, vapella::maxSequenceLength> full {};
    randomSequence (123456, vapella::maxSequenceLength, full.data());

    // Counts 8 and 9 sit on either side of the point where values start coming from the second
    // digest.
    for (int count : { 1, 7, 8, 9, 16, 24, 36, 99 })
    {
        std::array<double, vapella::maxSequenceLength> part {};
        randomSequence (123456, count, part.data());

        for (int i = 0; i < count; ++i)
            ASSERT_EQ (part[(size_t) i], full[(size_t) i]) << "count " << count << ", value " << i;
    }

    for (auto v : full)
    {
        EXPECT_GE (v, 0.0);
        EXPECT_LE (v, 1.0);
    }
}

TEST (RandomSequence, CountZeroWritesNothing)
{
    // -1 cannot come out of either function, since values lie in [0, 1], so any write would show.
    double untouched = -1.0;
    randomSequence (1, 0, &untouched);
    mixedRandomSequence (1, 0, 0.5, &untouched);
    EXPECT_EQ (untouched, -1.0);
}

TEST (MixedRandomSequence, CrossBlendsTheSeedWithItsComplement)
{
    // ~1 == -2, so cross 1 is the sequence of -2 and cross 0 the sequence of 1.
    std::array<double, 3> ofSeed {}, ofComplement {}, crossZero {}, crossOne {}, crossQuarter {};
    randomSequence (1, 3, ofSeed.data());
    randomSequence (-2, 3, ofComplement.data());
    mixedRandomSequence (1, 3, 0.0, crossZero.data());
    mixedRandomSequence (1, 3, 1.0, crossOne.data());
    mixedRandomSequence (1, 3, 0.25, crossQuarter.data());

    for (size_t i = 0; i < 3; ++i)
    {
        // The ends of the blend must match exactly, not just closely.
        EXPECT_EQ (crossZero[i], ofSeed[i]);
        EXPECT_EQ (crossOne[i], ofComplement[i]);
        // Mixed weights may round differently, so this only asks for near equality; for the first
        // value, 0.25 x 0.498042 + 0.75 x 0.213404 ≈ 0.284564.
        EXPECT_DOUBLE_EQ (crossQuarter[i], 0.25 * ofComplement[i] + 0.75 * ofSeed[i]);
    }

    EXPECT_NEAR (crossOne[0], 0.498042, sixDecimals);
    EXPECT_NEAR (crossZero[0], 0.213404, sixDecimals);
}

} // namespace
