/*
 * Tracks which positions of a buffer still wait for their samples, as a short sorted list of
 * ranges, and fills them from a source buffer or with zeros. start sets up one range. ensure fills
 * a window just before use and trims or splits the ranges it meets. append adds later positions,
 * and dropBelow and dropFrom forget positions whose slots were reused or given up. fillSlice works
 * through the lowest ranges a bounded amount at a time, and all filling goes through fill.
 */
#include "tarnel/engine/BufferFill.h"

#include <algorithm>
#include <cstring>

namespace
{
// Keeps the slot in 0..size-1 even for a negative value: -3 in 8 slots gives 5, since % keeps the
// dividend's sign.
int slotOf (std::int64_t position, int size) noexcept
{
    const auto r = (int) (position % size);
    return r < 0 ? r + size : r;
}
} // namespace

void BufferFill::start (int newDestinationSize, std::int64_t first, std::int64_t end, Source newSource) noexcept
{
    destinationSize = std::max (1, newDestinationSize);
    source = newSource;
    count = 0;
    // More than a whole buffer would fill slots twice; the lowest positions are overwritten by
    // the highest anyway.
    first = std::max (first, end - destinationSize);
    // An empty or inverted span leaves nothing pending. With 100 slots, positions 0..250 keep only
    // 150..250.
    if (first < end)
        pending[(size_t) count++] = { first, end };
}

void BufferFill::fill (float* destination, std::int64_t first, std::int64_t end) const noexcept
{
    // Contiguous runs in both buffers at a time.
    while (first < end)
    {
        const int to = slotOf (first, destinationSize);
        // Each run stops where the destination wraps and, for a copy, also where the source wraps.
        // With 8 slots, positions 6..10 go as 6..8 into slots 6 and 7, then 8..10 into slots 0 and
        // 1.
        auto run = std::min (end - first, (std::int64_t) (destinationSize - to));
        if (source.samples == nullptr)
        {
            std::memset (destination + to, 0, (size_t) run * sizeof (float));
        }
        else
        {
            const int from = slotOf (first + source.offset, source.size);
            run = std::min (run, (std::int64_t) (source.size - from));
            std::memcpy (destination + to, source.samples + from, (size_t) run * sizeof (float));
        }
        first += run;
    }
}

void BufferFill::removeAt (int index) noexcept
{
    for (int k = index; k + 1 < count; ++k)
        pending[(size_t) k] = pending[(size_t) k + 1];
    --count;
}

void BufferFill::ensure (float* destination, std::int64_t first, std::int64_t end) noexcept
{
    // Ranges are sorted, so those ending at or before the window are skipped and the first one
    // starting at or after its end stops the walk. k advances only where a range stays in place.
    for (int k = 0; k < count && first < end;)
    {
        auto& range = pending[(size_t) k];
        if (range.end <= first)
        {
            ++k;
            continue;
        }
        if (range.first >= end)
            return;

        const auto from = std::max (first, range.first), to = std::min (end, range.end);
        // below and above: part of the range is left under or over the overlap [from, to).
        const bool below = range.first < from, above = to < range.end;
        if (below && above && count == maxRanges)
        {
            // No room to split: the shorter side goes along.
            if (from - range.first < range.end - to)
                first = range.first;
            else
                end = range.end;
            // The same range is looked at again with the wider window, which now reaches one of
            // its ends, so no split follows. Range 0..100 with a window of 10..80 becomes window
            // 0..80, and the range shrinks to 80..100.
            continue;
        }
        fill (destination, from, to);
        if (below && above)
        {
            // The window lies inside this range, so no later range can overlap it. count is below
            // maxRanges here, so index count is free for the shift.
            for (int m = count; m > k + 1; --m)
                pending[(size_t) m] = pending[(size_t) m - 1];
            pending[(size_t) k + 1] = { to, range.end };
            range.end = from;
            ++count;
            return;
        }
        // Only the lower part remains, and the window runs on past this range into the next ones.
        if (below)
        {
            range.end = from;
            ++k;
        }
        else if (above)
        {
            range.first = to;
            return;
        }
        else
        {
            // The range is wholly covered: it goes, and k now points at the next one.
            removeAt (k);
        }
    }
}

void BufferFill::dropBelow (std::int64_t position) noexcept
{
    while (count > 0 && pending[0].end <= position)
        removeAt (0);
    // The lowest remaining range may still start below position, so it is clipped.
    if (count > 0)
        pending[0].first = std::max (pending[0].first, position);
}

void BufferFill::dropFrom (std::int64_t position) noexcept
{
    while (count > 0 && pending[(size_t) count - 1].first >= position)
        --count;
    if (count > 0)
        pending[(size_t) count - 1].end = std::min (pending[(size_t) count - 1].end, position);
}

void BufferFill::append (float* destination, std::int64_t first, std::int64_t end) noexcept
{
    if (first >= end)
        return;
    // A span that adjoins the last range grows that range instead of taking a new entry.
    if (count > 0 && pending[(size_t) count - 1].end == first)
        pending[(size_t) count - 1].end = end;
    else if (count < maxRanges)
        pending[(size_t) count++] = { first, end };
    else
        fill (destination, first, end);
}

void BufferFill::fillSlice (float* destination, int slots) noexcept
{
    while (count > 0 && slots > 0)
    {
        auto& range = pending[0];
        // At most `slots` positions of the lowest range this round; whatever is left of `slots`
        // carries over to the next range.
        const auto end = std::min (range.end, range.first + slots);
        fill (destination, range.first, end);
        slots -= (int) (end - range.first);
        range.first = end;
        if (range.first >= range.end)
            removeAt (0);
    }
}
