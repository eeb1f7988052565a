#include "tarnel/engine/ReverseBuffer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace
{

TEST (ReverseBuffer, PlaysEachHalfBufferGrainBackwards)
{
    // 20 samples: half 10, fade ceil(0.05 * 20) = 1, so the gain is 0 at j = 0 and j = 10 and
    // 1 elsewhere. Input x_t = t + 1 is stored at slot (t + 1) mod 20; at time t the read
    // index is j = 20 - (t mod 20) (clamped to 19). In the second cycle (t = 20 + k):
    // - k = 0: j = 19, written at t = 18: 19;
    // - k = 1..9: j = 20 - k, still the first cycle's x_(19 - k) = 20 - k;
    // - k = 10: j = 10, faded to 0;
    // - k = 11..19: j = 20 - k, already rewritten at t = 39 - k: 40 - k, that is the grain
    //   x_20 .. x_28 played from its end.
    ReverseBuffer reverse;
    reverse.reserve (32);
    reverse.setSize (20);
    std::vector<float> out;
    for (int t = 0; t < 40; ++t)
        out.push_back (reverse.process ((float) (t + 1)));
    for (int k = 0; k < 20; ++k)
    {
        const float expected = k == 0 ? 19.0f : k < 10 ? 20.0f - k : k == 10 ? 0.0f : 40.0f - k;
        EXPECT_EQ (out[(size_t) (20 + k)], expected) << k;
    }
}

TEST (ReverseBuffer, FadesReachZeroAtTheEndsAndAroundTheMiddle)
{
    // 200 samples: fade 10, half 100. A constant input of 1 gives, in the second cycle, the
    // gain itself: j / 10 near j = 0, (200 - j) / 10 near the top, down to 0 at j = 100 and up
    // again after it.
    ReverseBuffer reverse;
    reverse.reserve (200);
    reverse.setSize (200);
    std::vector<float> out;
    for (int t = 0; t < 400; ++t)
        out.push_back (reverse.process (1.0f));
    const auto gainAtIndex = [&] (int j) { return out[(size_t) (200 + 200 - j)]; };
    const struct
    {
        int j;
        float gain;
    } cases[] { { 5, 0.5f }, { 50, 1.0f }, { 95, 0.5f }, { 100, 0.0f }, { 105, 0.5f }, { 150, 1.0f }, { 195, 0.5f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (gainAtIndex (c.j), c.gain) << c.j;
}

TEST (ReverseBuffer, TinyBuffersPassTheInputAndGrowthIsSilent)
{
    ReverseBuffer reverse;
    reverse.reserve (8);
    reverse.setSize (1);
    EXPECT_EQ (reverse.process (0.75f), 0.75f);
    reverse.setSize (0);
    EXPECT_EQ (reverse.process (-0.5f), -0.5f);
    // Asking beyond the reserve stops at the reserve; new room holds silence.
    reverse.setSize (100);
    EXPECT_EQ (reverse.getSize(), 8);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (reverse.process (0.0f), 0.0f) << t;
}

// A block as the delay runs it: its slots made ready, then its samples.
std::vector<float> processBlock (ReverseBuffer& reverse, const std::vector<float>& in)
{
    reverse.prepareBlock ((int) in.size());
    std::vector<float> out;
    for (const float x : in)
        out.push_back (reverse.process (x));
    return out;
}

TEST (ReverseBuffer, GrowingBackOverOldGrainsZeroesThemASliceABlock)
{
    // 100000 slots written with 1, the size cut to 10 and grown back: the 99990 slots taken
    // back must read as silence, but zeroing them all in one block would cost it their whole
    // length. A block zeroes what it reads and writes and a slice of 16384 slots besides; the
    // storage handed back afterwards still holds the rest of the old grains.
    constexpr int length = 100000;
    ReverseBuffer reverse;
    reverse.reserve (length);
    reverse.setSize (length);
    processBlock (reverse, std::vector<float> ((size_t) length, 1.0f));
    reverse.setSize (10);
    reverse.setSize (length);
    const auto out = processBlock (reverse, std::vector<float> (64, 0.0f));
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (out[i], 0.0f) << i;

    std::vector<float> fresh ((size_t) length, 0.0f);
    reverse.moveTo (fresh, false);
    const auto left = std::count (fresh.begin(), fresh.end(), 1.0f);
    EXPECT_GE (left, length - 10 - 16384 - 2 * 64 - 2);
}

TEST (ReverseBuffer, OldGrainsNeverComeBackAfterAShrink)
{
    // Grains of -1 fill the buffer; the size shrinks to 3000 and grows again, in blocks of
    // several lengths, once also while the grains move over to new storage a slice per block.
    // From the shrink on the input is +1, and the 3000 slots kept are all written with it
    // before the growth: whatever the fades do, a negative output is an old grain from past
    // the shrunk size that came back instead of the silence a growth owes.
    for (const int blockSize : { 1, 37, 512, 5000 })
    {
        for (const bool moving : { false, true })
        {
            ReverseBuffer reverse;
            reverse.reserve (60000);
            reverse.setSize (60000);
            processBlock (reverse, std::vector<float> (60000, -1.0f));
            if (moving)
            {
                std::vector<float> larger (80000, 0.0f);
                reverse.moveTo (larger, true);
                processBlock (reverse, std::vector<float> (64, -1.0f));
            }
            reverse.setSize (3000);
            for (int done = 0; done < 3000; done += blockSize)
                processBlock (reverse, std::vector<float> ((size_t) blockSize, 1.0f));
            reverse.setSize (40000);
            processBlock (reverse, std::vector<float> ((size_t) blockSize, 1.0f));
            reverse.setSize (60000);
            float lowest = 0.0f;
            for (int done = 0; done < 200000; done += blockSize)
                for (const float y : processBlock (reverse, std::vector<float> ((size_t) blockSize, 1.0f)))
                    lowest = std::min (lowest, y);
            EXPECT_GE (lowest, 0.0f) << blockSize << (moving ? ", moving" : "");
        }
    }
}

} // namespace
