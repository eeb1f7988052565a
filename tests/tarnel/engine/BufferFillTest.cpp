#include "tarnel/engine/BufferFill.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

// Slot values that tell where they came from: the source holds 100 + slot, the destination
// starts at -1 in every slot.
std::vector<float> source (int size)
{
    std::vector<float> s ((size_t) size);
    for (int i = 0; i < size; ++i)
        s[(size_t) i] = 100.0f + (float) i;
    return s;
}

TEST (BufferFill, EnsuredWindowsAndSlicesFillEachPendingPositionOnce)
{
    // Positions 20 .. 35 of a 16-slot destination (slot p mod 16) from an 8-slot source with
    // offset 3 (slot (p + 3) mod 8). A window is filled when ensured; a slot written after that
    // keeps what was written, slices fill the rest lowest first.
    const auto from = source (8);
    std::vector<float> to (16, -1.0f);
    BufferFill fill;
    fill.start (16, 20, 36, { from.data(), 8, 3 });
    ASSERT_TRUE (fill.isActive());

    fill.ensure (to.data(), 24, 27); // slots 8, 9, 10 from source slots 3, 4, 5
    EXPECT_EQ (to[8], 103.0f);
    EXPECT_EQ (to[10], 105.0f);
    EXPECT_EQ (to[7], -1.0f);
    to[9] = 0.5f;                    // written after it was ensured
    fill.ensure (to.data(), 23, 30); // fills 23 and 27..29 only
    EXPECT_EQ (to[9], 0.5f);
    EXPECT_EQ (to[7], 102.0f);
    EXPECT_EQ (to[13], 100.0f);      // position 29: source slot 32 mod 8 = 0

    fill.fillSlice (to.data(), 3);   // 20, 21, 22: slots 4, 5, 6
    EXPECT_EQ (to[4], 107.0f);
    EXPECT_EQ (to[6], 101.0f);
    EXPECT_EQ (to[14], -1.0f);
    fill.fillSlice (to.data(), 100); // 30 .. 35: slots 14, 15, 0 .. 3, wrapping
    EXPECT_FALSE (fill.isActive());
    EXPECT_EQ (to[15], 102.0f);      // position 31: source slot 34 mod 8 = 2
    EXPECT_EQ (to[3], 106.0f);       // position 35: source slot 38 mod 8 = 6
    EXPECT_EQ (to[9], 0.5f);
}

TEST (BufferFill, SilenceWithoutASourceAndDeadPositionsAreDropped)
{
    std::vector<float> to (8, 1.0f);
    BufferFill fill;
    // More than a buffer's worth: only the highest 8 positions are kept.
    fill.start (8, 0, 20, {});
    fill.dropBelow (15); // positions 12 .. 14 went to later positions of their slots
    fill.fillSlice (to.data(), 100);
    EXPECT_FALSE (fill.isActive());
    for (int p = 15; p < 20; ++p)
        EXPECT_EQ (to[(size_t) (p % 8)], 0.0f) << p;
    for (int p = 12; p < 15; ++p)
        EXPECT_EQ (to[(size_t) (p % 8)], 1.0f) << p;
}

TEST (BufferFill, ManyWindowsNeverLoseAPendingPosition)
{
    // Every other position ensured, then each second one of those again: more holes than the
    // bookkeeping has room for, so some neighbours are filled early. Whatever the order, every
    // position ends up filled exactly from its source slot.
    const auto from = source (64);
    std::vector<float> to (64, -1.0f);
    BufferFill fill;
    fill.start (64, 64, 128, { from.data(), 64, 0 });
    for (int p = 66; p < 128; p += 2)
        fill.ensure (to.data(), p, p + 1);
    for (int p = 64; p < 128; p += 3)
        fill.ensure (to.data(), p, p + 1);
    fill.fillSlice (to.data(), 1000);
    EXPECT_FALSE (fill.isActive());
    for (int slot = 0; slot < 64; ++slot)
        EXPECT_EQ (to[(size_t) slot], from[(size_t) slot]) << slot;
}

TEST (BufferFill, AShrinkDropsTheTopAndAGrowthAppendsAboveWhatIsPending)
{
    // A buffer used up to a size that shrinks and grows again: the shrink forgets what is
    // pending past the new size (those slots keep what they hold), the growth adds its
    // positions above what is still pending, joined to a range it touches.
    std::vector<float> to (16, 1.0f);
    BufferFill fill;
    fill.start (16, 0, 10, {});
    fill.dropFrom (6);
    fill.append (to.data(), 8, 12);
    fill.append (to.data(), 12, 14);
    EXPECT_EQ (to[8], 1.0f) << "appended, not filled yet";
    fill.fillSlice (to.data(), 100);
    EXPECT_FALSE (fill.isActive());
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ (to[(size_t) slot], slot < 6 || (slot >= 8 && slot < 14) ? 0.0f : 1.0f) << slot;
}

TEST (BufferFill, AnAppendWithoutRoomIsFilledAtOnce)
{
    // Every other position of 0 .. 32 ensured: the pending ranges run out of room. What is
    // appended then is filled at once; what was pending still is, to the last position.
    std::vector<float> to (64, 1.0f);
    BufferFill fill;
    fill.start (64, 0, 33, {});
    for (int p = 1; p < 33; p += 2)
        fill.ensure (to.data(), p, p + 1);
    fill.append (to.data(), 40, 48);
    for (int slot = 40; slot < 48; ++slot)
        EXPECT_EQ (to[(size_t) slot], 0.0f) << slot;
    fill.fillSlice (to.data(), 1000);
    EXPECT_FALSE (fill.isActive());
    for (int slot = 0; slot < 64; ++slot)
        EXPECT_EQ (to[(size_t) slot], slot < 33 || (slot >= 40 && slot < 48) ? 0.0f : 1.0f) << slot;
}

} // namespace
