#pragma once

#include <array>
#include <cstdint>

// A buffer that is to hold other samples than it does, filled bit by bit: after a reset every
// slot must read as silence, after a move to new storage as the old storage held it. Zeroing
// or copying a long buffer at once would cost the audio thread milliseconds, so the owner
// fills just before it touches a slot (ensure) and a bounded slice per block besides
// (fillSlice), until nothing is pending.
//
// Positions are unwrapped sample counts, never negative: position p lives in slot p mod the
// destination's size, and in slot (p + offset) mod the source's size. What a position receives
// once is never filled again, so a slot written after it was ensured keeps what was written.
//
// No allocation; one thread (the audio thread) at a time.
class BufferFill
{
public:
    struct Source
    {
        const float* samples = nullptr; // null: silence
        int size = 0;
        std::int64_t offset = 0;
    };

    // Positions [first, end) of a buffer of destinationSize slots are to be filled from source;
    // whatever was pending before is dropped.
    void start (int destinationSize, std::int64_t first, std::int64_t end, Source source) noexcept;

    // Nothing is pending any more (the source may go).
    void stop() noexcept { count = 0; }

    bool isActive() const noexcept { return count > 0; }

    // Fills whatever of [first, end) is still pending.
    void ensure (float* destination, std::int64_t first, std::int64_t end) noexcept;

    // Forgets what is pending below a position: its slots have been given to later positions.
    void dropBelow (std::int64_t position) noexcept;

    // Forgets what is pending from a position on: its slots went out of use.
    void dropFrom (std::int64_t position) noexcept;

    // Positions [first, end), above every pending one, are to be filled as well. Should the
    // bookkeeping have no room left for them, they are filled at once.
    void append (float* destination, std::int64_t first, std::int64_t end) noexcept;

    // Fills up to `slots` pending positions, the lowest first.
    void fillSlice (float* destination, int slots) noexcept;

private:
    struct Range
    {
        std::int64_t first, end;
    };

    void fill (float* destination, std::int64_t first, std::int64_t end) const noexcept;
    void removeAt (int index) noexcept;

    // Sorted, disjoint, non-empty. A window ensured inside a pending range splits it; the
    // windows an owner ensures move along with its reads and writes, so few ranges ever exist.
    // When no room is left for a split, the shorter side is filled instead.
    static constexpr int maxRanges = 16;
    std::array<Range, maxRanges> pending {};
    int count = 0;
    int destinationSize = 1;
    Source source;
};
