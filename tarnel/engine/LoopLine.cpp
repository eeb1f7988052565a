/*
 * Tracks a line's position count and drives its BufferFill. Clearing the line or moving it to new
 * storage restarts the clock and starts a fill; finishBlock advances the clock and fills a slice,
 * and completeFill finishes the fill in one go.
 */
#include "tarnel/engine/LoopLine.h"

#include <algorithm>
#include <limits>

void LoopLine::restartClock() noexcept
{
    // Two sizes of room below: no touched position is ever negative.
    clock = ring.getWritePos() + 2 * (std::int64_t) ring.getSize();
}

void LoopLine::swapStorage (std::vector<float>& storage)
{
    ring.swapStorage (storage, 0);
    fill.stop();
    copying = false;
    restartClock();
}

void LoopLine::moveTo (std::vector<float>& storage, int ahead, bool keepHistory)
{
    const int oldSize = ring.getCapacity() > 0 ? ring.getSize() : 0, oldWritePos = ring.getWritePos();
    const int newSize = (int) storage.size();
    // The write slot keeps its old index modulo the new size; for example, write slot 5000 of an
    // 8000-slot ring becomes slot 1000 in 4000 new slots.
    ring.swapStorage (storage, newSize > 0 ? oldWritePos % newSize : 0);
    restartClock();
    fill.stop();
    copying = false;
    if (! keepHistory || oldSize == 0 || newSize == 0)
        return;
    // Position p was in the old slot (oldWritePos + p - clock) mod oldSize.
    ahead = std::clamp (ahead, 0, std::min (oldSize, newSize));
    // For example, with 1000 old slots, 4000 new ones and ahead 10, positions clock - 990 up to
    // clock + 10 are copied: the 1000 that the old ring holds.
    const auto first = clock + ahead - std::min (oldSize, newSize);
    fill.start (newSize, first, clock + ahead, { storage.data(), oldSize, oldWritePos - clock });
    copying = true;
}

void LoopLine::clear (int ahead)
{
    restartClock();
    const int size = ring.getSize();
    ahead = std::clamp (ahead, 0, size);
    fill.start (size, clock + ahead - size, clock + ahead, {});
    copying = false;
}

void LoopLine::finishBlock (int n, int ahead, int sliceSlots) noexcept
{
    clock += n;
    if (! fill.isActive())
        return;
    // Positions below clock + ahead - size share their slots with newer positions that may already
    // be written, so their fill is dropped.
    fill.dropBelow (clock + std::max (0, ahead) - ring.getSize());
    fill.fillSlice (ring.samples(), sliceSlots);
}

void LoopLine::completeFill() noexcept
{
    fill.fillSlice (ring.samples(), std::numeric_limits<int>::max());
}
