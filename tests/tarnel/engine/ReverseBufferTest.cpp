#include "tarnel/engine/ReverseBuffer.h"

#include <gtest/gtest.h>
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

} // namespace
