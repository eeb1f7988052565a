#include "tarnel/engine/RingBuffer.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <vector>

namespace
{

// A buffer of the given size holding 1, 2, 3, ... with the newest (value n) just written.
RingBuffer filled (int size, int n)
{
    RingBuffer buffer;
    buffer.resize (size);
    for (int i = 1; i <= n; ++i)
        buffer.push ((float) i);
    return buffer;
}

TEST (RingBuffer, ReadsAtWholeDelaysReturnTheStoredSamples)
{
    // Ten samples 1..10 pushed into 16 slots: the delay d reads the sample pushed d steps ago,
    // which holds 11 - d. The shortest cubic read is 2 samples.
    const auto buffer = filled (16, 10);
    const struct
    {
        float delay, cubic, linear;
    } cases[] {
        { 1.0f, 9.0f, 10.0f }, { 2.0f, 9.0f, 9.0f }, { 5.0f, 6.0f, 6.0f }, { 10.0f, 1.0f, 1.0f },
        { 0.0f, 9.0f, 10.0f }, { -3.0f, 9.0f, 10.0f }, { std::numeric_limits<float>::quiet_NaN(), 9.0f, 10.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (buffer.readCubic (c.delay), c.cubic) << c.delay;
        EXPECT_EQ (buffer.readLinear (c.delay), c.linear) << c.delay;
    }
}

TEST (RingBuffer, FractionalReadsFollowALineExactly)
{
    // Catmull-Rom and linear interpolation both reproduce a straight line: between the
    // samples 11 - d the value at delay d is 11 - d as well.
    const auto buffer = filled (32, 20);
    for (const float delay : { 2.25f, 3.5f, 7.75f, 12.125f })
    {
        EXPECT_NEAR (buffer.readCubic (delay), 21.0f - delay, 1e-5f) << delay;
        EXPECT_NEAR (buffer.readLinear (delay), 21.0f - delay, 1e-5f) << delay;
    }
}

TEST (RingBuffer, DelaysAndOffsetsWrapByTrueModulo)
{
    // 8 slots after 13 pushes: the write position is 13 mod 8 = 5 and the slots hold the
    // last 8 values, 6..13, the delay d reading 14 - d. A delay of 8 + 3 reads as 3 (value
    // 11); offsets of any size and sign land on a slot as well.
    auto buffer = filled (8, 13);
    EXPECT_EQ (buffer.readCubic (11.0f), 11.0f);
    EXPECT_EQ (buffer.readCubic (3.0f + 8.0f * 1000.0f), 11.0f);
    EXPECT_EQ (buffer.readLinear (1e30f), buffer.readLinear (16777216.0f));
    buffer.writeAtOffset (0.5f, -8 * 7 - 1); // the slot of the newest sample, 13, adding
    EXPECT_EQ (buffer.readCubic (2.0f), 12.0f);
    EXPECT_EQ (buffer.readLinear (1.0f), 13.5f);
    const int twoAhead = 8 * 1000 + 2;
    buffer.writeAtOffset (-4.0f, twoAhead); // replaces
    for (int i = 0; i < 3; ++i)
        buffer.feed (0.0f, twoAhead); // adds, so the write head passes the slot unchanged
    EXPECT_EQ (buffer.readLinear (1.0f), -4.0f);
}

TEST (RingBuffer, EachSlotGetsOneReplacingAndOneAddingStore)
{
    // Offset ahead: the offset write replaces, the feed later adds. Offset behind: the feed
    // replaced earlier, the offset write adds. Either way the slot ends as input + feedback.
    for (const int offset : { 0, 3, -3 })
    {
        RingBuffer line;
        line.resize (16);
        for (int i = 0; i < 16; ++i)
            line.push (100.0f); // stale content that must be replaced
        for (int t = 0; t < 10; ++t)
        {
            line.writeAtOffset (t == 4 ? 1.0f : 0.0f, offset);
            line.feed (t == 4 + offset ? 0.25f : 0.0f, offset);
        }
        // The input of t = 4 and the feed of t = 4 + offset share the slot written at 4 + offset,
        // now 10 - (4 + offset) samples old.
        EXPECT_EQ (line.readLinear ((float) (10 - 4 - offset)), 1.25f) << offset;
    }
}

TEST (RingBuffer, PushAndReadNextDelaysBySizeMinusTwo)
{
    for (const int size : { 1, 2, 3, 1200 })
    {
        RingBuffer haas;
        haas.resize (size);
        const int expectedDelay = std::max (0, size - 2);
        for (int t = 0; t < size + 5; ++t)
        {
            const float y = haas.pushAndReadNext (t == 0 ? 1.0f : 0.0f);
            EXPECT_EQ (y, t == expectedDelay ? 1.0f : 0.0f) << "size " << size << " t " << t;
        }
    }
}

TEST (RingBuffer, ResizeKeepsTheSamplesAndClearEmptiesAllThatWasUsed)
{
    RingBuffer buffer;
    buffer.reserve (64);
    EXPECT_EQ (buffer.getCapacity(), 64);
    buffer.resize (10);
    for (int i = 1; i <= 7; ++i)
        buffer.push ((float) i);
    // Growing leaves the write position (7) and the samples behind it in place.
    buffer.resize (20);
    EXPECT_EQ (buffer.readLinear (1.0f), 7.0f);
    EXPECT_EQ (buffer.readLinear (7.0f), 1.0f);
    // Shrinking to 4 wraps the write position to 7 mod 4 = 3; slots 0..3 hold 1..4.
    buffer.resize (4);
    EXPECT_EQ (buffer.readLinear (1.0f), 3.0f);
    EXPECT_EQ (buffer.getCapacity(), 64);
    // Clear reaches the samples beyond the current size, so growing shows silence.
    buffer.clear();
    buffer.resize (20);
    for (int d = 1; d < 20; ++d)
        EXPECT_EQ (buffer.readLinear ((float) d), 0.0f) << d;
    buffer.resize (0);
    EXPECT_EQ (buffer.getSize(), 1);
}

TEST (RingBuffer, BlockFormsDoWhatTheSampleFormsDo)
{
    // Two copies of a 37-slot line of distinct values: one driven sample by sample, one by the
    // block forms, over runs that wrap around the storage, at whole and fractional delays and
    // offsets of both signs. The reads of a run come before its writes, and no read reaches a
    // slot the run writes: the nearest slot a read touches (11 behind) less the offset into the
    // past (5) is more than the run of 5.
    for (const float delay : { 12.0f, 12.25f, 30.75f })
    {
        for (const int offset : { 0, 4, -5 })
        {
            RingBuffer bySample, byBlock;
            for (auto* line : { &bySample, &byBlock })
            {
                line->resize (37);
                for (int i = 0; i < 60; ++i)
                    line->push (0.5f * (float) i - 7.0f);
            }
            for (int run = 0; run < 6; ++run)
            {
                constexpr int n = 5;
                float in[n], fed[n], expectedCubic[n], expectedLinear[n], cubic[n], linear[n];
                for (int i = 0; i < n; ++i)
                {
                    in[i] = (float) (run * n + i) * 0.01f;
                    fed[i] = -0.125f * (float) i;
                }
                for (int i = 0; i < n; ++i)
                {
                    expectedCubic[i] = bySample.readCubic (delay);
                    expectedLinear[i] = bySample.readLinear (delay);
                    bySample.writeAtOffset (in[i], offset);
                    bySample.feed (fed[i], offset);
                }
                byBlock.readCubicBlock (delay, cubic, n);
                byBlock.readLinearBlock (delay, linear, n);
                if (offset >= 0)
                {
                    byBlock.writeRun (in, n, offset, false);
                    byBlock.feedBlock (fed, n, true);
                }
                else
                {
                    byBlock.feedBlock (fed, n, false);
                    byBlock.writeRun (in, n, offset - n, true);
                }
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (cubic[i], expectedCubic[i]) << delay << " " << offset << " run " << run << " sample " << i;
                    ASSERT_EQ (linear[i], expectedLinear[i]) << delay << " " << offset << " run " << run << " sample " << i;
                }
            }
            for (int d = 1; d < 37; ++d)
                ASSERT_EQ (byBlock.readLinear ((float) d), bySample.readLinear ((float) d)) << delay << " " << offset << " delay " << d;

            float pushed[50];
            for (int i = 0; i < 50; ++i)
                pushed[i] = (float) i;
            byBlock.pushBlock (pushed, 50);
            for (const float x : pushed)
                bySample.push (x);
            for (int d = 1; d < 37; ++d)
                ASSERT_EQ (byBlock.readLinear ((float) d), bySample.readLinear ((float) d)) << "after pushes, delay " << d;
        }
    }
}

TEST (RingBuffer, TakesOverStorageWithoutAllocating)
{
    RingBuffer buffer;
    buffer.resize (4);
    buffer.push (1.0f);
    std::vector<float> storage (10, 0.0f);
    storage[6] = 3.0f;
    // The write position 7 holds; the sample one behind it is the 3 in slot 6.
    buffer.swapStorage (storage, 7);
    EXPECT_EQ (buffer.getSize(), 10);
    EXPECT_EQ (buffer.getWritePos(), 7);
    EXPECT_EQ (buffer.readLinear (1.0f), 3.0f);
    ASSERT_EQ (storage.size(), 4u);
    EXPECT_EQ (storage[0], 1.0f);
}

TEST (RingBuffer, FitStorageHoldsExactlyWhatItIsAskedFor)
{
    // After storage for 48000 samples (a unit prepared at a high rate), a prepare for fewer
    // keeps exactly as many: the rest goes back. At the same length the storage stays, with
    // its samples and without allocating (a unit prepared again at the same rate).
    RingBuffer buffer;
    buffer.fitStorage (48000);
    EXPECT_EQ (buffer.getCapacity(), 48000);
    buffer.fitStorage (12000);
    EXPECT_EQ (buffer.getCapacity(), 12000);
    EXPECT_EQ (buffer.getSize(), 12000);
    buffer.push (0.5f);
    const float* storage = buffer.samples();
    {
        allocation_test::ScopedAllocationCounter counter;
        buffer.fitStorage (12000);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (buffer.samples(), storage);
    EXPECT_EQ (buffer.readLinear (1.0f), 0.5f);
    buffer.fitStorage (0);
    EXPECT_EQ (buffer.getCapacity(), 1);
}

} // namespace
