#pragma once

#include "tarnel/engine/BufferFill.h"
#include "tarnel/engine/RingBuffer.h"

#include <cstdint>
#include <vector>

// One of the delay's long lines: a RingBuffer that can be emptied, or moved to longer storage,
// while it plays, at the cost of a slice per block. Until the filling is done the owner calls
// touch() for every slot it is about to read or write; afterwards the ring is used directly.
//
// Slots are addressed by position: the write position's sample count (position()), so a read at
// delay d at sample i of a block touches position(i) - d. The owner advances the count by the
// samples each block pushed.
class LoopLine
{
public:
    RingBuffer ring;

    // While processing is stopped: takes the storage, which must be silence; the old one is
    // left in `storage`.
    void swapStorage (std::vector<float>& storage);

    // Audio thread, no filling under way: continues on the given zero-filled storage. With
    // keepHistory, the samples the old storage (now in `storage`) holds for the `ahead` slots
    // at and after the write position and for the slots behind it, as many as both hold, are
    // copied over lazily; the old storage must stay until isCopying() turns false.
    void moveTo (std::vector<float>& storage, int ahead, bool keepHistory);

    // Audio thread: every slot reads as silence from now on; `ahead` slots at and after the
    // write position may hold writes ahead of it.
    void clear (int ahead);

    bool isFilling() const noexcept { return fill.isActive(); }
    bool isCopying() const noexcept { return fill.isActive() && copying; }

    std::int64_t position (int sample) const noexcept { return clock + sample; }

    // Positions [first, end) hold what they should.
    void touch (std::int64_t first, std::int64_t end) noexcept { fill.ensure (ring.samples(), first, end); }

    // After a block that pushed n samples, when writes ahead hold the `ahead` slots from the
    // write position on: drops what later positions took over and fills a slice.
    void finishBlock (int n, int ahead, int sliceSlots) noexcept;

    // Finishes the filling at once (while nothing waits for the audio).
    void completeFill() noexcept;

private:
    void restartClock() noexcept;

    BufferFill fill;
    std::int64_t clock = 0;
    bool copying = false;
};
