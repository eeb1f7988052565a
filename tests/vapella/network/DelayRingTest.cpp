#include "vapella/DelayRing.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace
{

using Ring = vapella::DelayRing<double>;

// A ring of 10 after 13 writes of 1..13: position 3, ages 1..10 hold 13 down to 4.
Ring writtenRing()
{
    Ring ring;
    ring.prepare (10);

    for (int i = 1; i <= 13; ++i)
        ring.write (i);

    return ring;
}

TEST (DelayRing, ReadsBackByAge)
{
    auto ring = writtenRing();
    EXPECT_TRUE (ring.isClean());
    EXPECT_EQ (ring.position(), 3);

    for (int age = 1; age <= 10; ++age)
        EXPECT_EQ (ring.read (age), 14.0 - age) << age;
}

TEST (DelayRing, ClearedSamplesReadAsSilenceUntilOverwritten)
{
    auto ring = writtenRing();
    ring.clear();
    EXPECT_EQ (ring.staleSamples(), 10);

    for (int age = 1; age <= 10; ++age)
        EXPECT_EQ (ring.read (age), 0.0) << age;

    // Three new samples: ages 1..3 are theirs, the older ones still silent.
    for (double x : { 20.0, 21.0, 22.0 })
        ring.write (x);

    EXPECT_EQ (ring.staleSamples(), 7);
    EXPECT_EQ (ring.read (1), 22.0);
    EXPECT_EQ (ring.read (3), 20.0);
    EXPECT_EQ (ring.read (4), 0.0);
    EXPECT_EQ (ring.read (10), 0.0);
}

TEST (DelayRing, ZeroingTakesTheYoungestStaleSamplesFirstAndNoMoreThanAsked)
{
    // After the clear and two writes the stale ages are 3..10, stored across the wrap of
    // the ring; each slice zeroes the youngest of them, so the clean ages stay 1..n.
    struct Case { int asked, zeroed, stale; };

    for (const auto& c : { Case { 0, 0, 8 }, Case { 3, 3, 5 }, Case { 8, 8, 0 }, Case { 50, 8, 0 }, Case { -4, 0, 8 } })
    {
        auto ring = writtenRing();
        ring.clear();
        ring.write (30.0);
        ring.write (31.0);

        EXPECT_EQ (ring.zeroStale (c.asked), c.zeroed) << c.asked;
        EXPECT_EQ (ring.staleSamples(), c.stale) << c.asked;
        EXPECT_EQ (ring.isClean(), c.stale == 0) << c.asked;

        // The memory itself: the zeroed ages hold 0, the stale ones still their old samples.
        const auto* memory = ring.data();
        for (int age = 3; age <= 10; ++age)
        {
            const auto stored = memory[(ring.position() - age + 10) % 10];
            EXPECT_EQ (stored, age < 3 + c.zeroed ? 0.0 : 16.0 - age) << "asked " << c.asked << ", age " << age;
        }
    }
}

TEST (DelayRing, SilencingZeroesTheStaleAgesAskedForAndNothingElse)
{
    // After the clear and two writes ages 1..2 are clean and 3..10 stale, stored across the
    // wrap. Silencing a range zeroes its stale ages, so the memory there reads as read()
    // does, leaves every other sample as it was, and counts nothing as clean.
    struct Case { int youngest, oldest, firstZero, lastZero; };

    for (const auto& c : { Case { 1, 2, 0, -1 }, Case { 1, 4, 3, 4 }, Case { 5, 7, 5, 7 }, Case { 8, 30, 8, 10 }, Case { -3, 3, 3, 3 } })
    {
        auto ring = writtenRing();
        ring.clear();
        ring.write (30.0);
        ring.write (31.0);
        const auto stale = ring.staleSamples();

        ring.silenceStale (c.youngest, c.oldest);
        EXPECT_EQ (ring.staleSamples(), stale);

        const auto* memory = ring.data();
        for (int age = 1; age <= 10; ++age)
        {
            const auto stored = memory[(ring.position() - age + 10) % 10];
            const auto before = age == 1 ? 31.0 : age == 2 ? 30.0 : 16.0 - age;
            const auto zeroed = age >= c.firstZero && age <= c.lastZero;
            EXPECT_EQ (stored, zeroed ? 0.0 : before) << "ages " << c.youngest << ".." << c.oldest << ", age " << age;
        }
    }
}

TEST (DelayRing, ChangingTheLengthKeepsTheAgesBothLengthsHold)
{
    // A ring of capacity 10 used at length 6, after 9 writes of 1..9: position 3, ages 1..6
    // hold 9..4. Wherever the write position stands, a new length keeps ages 1..min(6, new)
    // and the ages beyond the old length read as silence until written. After 7 writes the
    // write position stands at 1, so a longer ring moves the one young sample up instead of
    // the five old ones.
    for (int newLength : { 10, 8, 6, 4, 3, 2 })
    {
        for (int writes : { 9, 7, 6, 4 })
        {
            Ring ring;
            ring.prepare (10);
            ring.setLength (6);
            EXPECT_EQ (ring.size(), 6);
            EXPECT_EQ (ring.capacity(), 10);

            for (int i = 1; i <= writes; ++i)
                ring.write (i);

            ring.setLength (newLength);
            ASSERT_EQ (ring.size(), newLength);

            for (int age = 1; age <= newLength; ++age)
                EXPECT_EQ (ring.read (age), age <= std::min (6, writes) ? writes + 1.0 - age : 0.0)
                    << newLength << " after " << writes << " writes, age " << age;

            ring.write (50.0);
            EXPECT_EQ (ring.read (1), 50.0);
            EXPECT_EQ (ring.read (2), (double) writes);
        }
    }
}

} // namespace
