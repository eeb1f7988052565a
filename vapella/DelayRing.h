#pragma once

#include "vapella/Prefetch.h"
#include "vapella/SampleBuffer.h"

#include <algorithm>
#include <cstring>

namespace vapella
{

// The memory of a delay: a ring of samples written forward one sample at a time and read
// back by age (age 1 is the sample written last, age size() the oldest one).
//
// Clearing is instant: clear() only marks every stored sample stale, and a stale sample
// reads as 0. The stale part shrinks as new samples overwrite it and as zeroStale() zeroes
// it a bounded slice at a time, so wiping a long tail never costs one audio block more than
// the slice it is given. Owners read the memory directly; before a stretch of reads they
// call silenceStale() on the ages it reads, which zeroes only the stale ones among them, so
// a cleared ring costs about what a clean one does.
template <typename Sample>
class DelayRing
{
public:
    // Allocates and zeroes capacity samples (at least 1) and uses them all, position 0,
    // clean; spare more samples follow them for the owner's own use (the ring never touches
    // them). Not for the audio thread.
    void prepare (int capacity, int spare = 0)
    {
        ringLength = std::max (1, capacity);
        spareSamples = std::max (0, spare);
        samples.allocate ((std::size_t) (ringLength + spareSamples));
        writePosition = 0;
        fresh = ringLength;
    }

    // Uses length of the prepared samples (1..capacity), keeping the clean ages both lengths
    // hold; ages beyond them are stale. A ring no longer than its owner's reads reach
    // overwrites samples it read a moment ago, still in the cache, instead of ones written
    // long before: half the memory traffic of a unit. Moves at most the clean samples kept,
    // and of those the smaller of the two pieces the write position splits them into: none
    // at all right after a clear.
    void setLength (int length)
    {
        length = std::clamp (length, 1, capacity());

        if (length == ringLength)
            return;

        auto* memory = samples.data();
        const auto keep = std::min (fresh, length);
        const auto w = writePosition;

        if (keep <= w)
        {
            // Ages 1..keep lie just below w. They stay where the new length still holds them.
            if (w > length)
            {
                std::memmove (memory, memory + w - keep, (std::size_t) keep * sizeof (Sample));
                writePosition = keep == length ? 0 : keep;
            }
            else if (w == length)
            {
                writePosition = 0;
            }
        }
        else
        {
            // Ages 1..w lie below w, ages w + 1..keep at the end of the old length: either
            // the end moves to the end of the new length, or (growing) the start moves up
            // to just past the old end, with the write position after it.
            const auto tail = keep - w;

            if (w < tail && ringLength + w <= length)
            {
                std::memmove (memory + ringLength, memory, (std::size_t) w * sizeof (Sample));
                writePosition = ringLength + w == length ? 0 : ringLength + w;
            }
            else
            {
                std::memmove (memory + length - tail, memory + ringLength - tail, (std::size_t) tail * sizeof (Sample));
            }
        }

        ringLength = length;
        fresh = keep;
    }

    int capacity() const { return (int) samples.size() - spareSamples; }

    void clear() { fresh = 0; }

    // Zeroes up to maxSamples of the stale samples, the youngest first, so the clean part
    // stays the ages 1..n. Returns how many it zeroed.
    int zeroStale (int maxSamples)
    {
        const auto count = std::min (std::max (0, maxSamples), ringLength - fresh);

        // Ages fresh + 1 .. fresh + count sit just below the clean ones.
        zero (span (fresh + 1, fresh + count));
        fresh += count;
        return count;
    }

    // Zeroes the stale samples among ages youngest..oldest (as they stand now), so that
    // reading them directly gives the silence they stand for. They stay counted as stale:
    // unless they are the youngest stale ones, marking them clean would leave a hole.
    void silenceStale (int youngest, int oldest) { zero (span (std::max (youngest, fresh + 1), oldest)); }

    // Multiplies the clean samples by factor (stale ones stay silent), for an owner whose
    // samples come to stand for the signal on another scale.
    void scale (double factor)
    {
        const auto ages = span (1, fresh);
        const auto first = std::min (ages.count, ringLength - ages.start);
        auto* memory = samples.data();

        for (int i = 0; i < first; ++i)
            memory[ages.start + i] = (Sample) (memory[ages.start + i] * factor);
        for (int i = 0; i < ages.count - first; ++i)
            memory[i] = (Sample) (memory[i] * factor);
    }

    // Asks the cache for ages youngest..oldest ahead of the stretch that reads them: a
    // unit's memory has gone cold while the network's other units ran, and a block touches
    // it in a few short windows that the processor's own prefetching finds too late.
    void prefetch (int youngest, int oldest) const { prefetchAges (youngest, oldest); }

    // The same for the count samples the next writes overwrite (the oldest ones).
    void prefetchWrites (int count) const { prefetchAges (ringLength - count + 1, ringLength); }

    bool isClean() const { return fresh == ringLength; }
    int staleSamples() const { return ringLength - fresh; }

    int size() const { return ringLength; }
    int position() const { return writePosition; }
    Sample* data() { return samples.data(); }
    const Sample* data() const { return samples.data(); }

    // One sample at a time, as the ring is defined: age 1..size(), stale ages silent.
    Sample read (int age) const
    {
        if (age > fresh)
            return {};

        auto index = writePosition - age;
        if (index < 0)
            index += ringLength;

        return samples.data()[index];
    }

    void write (Sample x)
    {
        samples.data()[writePosition] = x;
        advance (1);
    }

    // Moves the write position to position, past samples the owner wrote itself, however
    // many rings' worth of them: for a clean ring, which stays clean.
    void advanceTo (int position) { writePosition = position; }

    // Moves the write position past count samples that the owner wrote itself.
    void advance (int count)
    {
        writePosition += count;
        if (writePosition >= ringLength)
            writePosition %= ringLength;

        fresh = std::min (ringLength, fresh + count);
    }

private:
    // Ages youngest..oldest as they lie in memory, the oldest cut to the ring: from start on,
    // count of them, wrapping at the end of the ring.
    struct Span
    {
        int start;
        int count;
    };

    Span span (int youngest, int oldest) const
    {
        oldest = std::min (oldest, ringLength);

        if (youngest > oldest)
            return { 0, 0 };

        auto start = writePosition - oldest;
        if (start < 0)
            start += ringLength;

        return { start, oldest - youngest + 1 };
    }

    void zero (Span ages)
    {
        if (ages.count == 0)
            return;

        const auto first = std::min (ages.count, ringLength - ages.start);
        std::memset (samples.data() + ages.start, 0, (std::size_t) first * sizeof (Sample));
        std::memset (samples.data(), 0, (std::size_t) (ages.count - first) * sizeof (Sample));
    }

    void prefetchAges (int youngest, int oldest) const
    {
        const auto ages = span (std::max (youngest, 1), oldest);

        if (ages.count == 0)
            return;

        constexpr int perLine = std::max (1, (int) (64 / sizeof (Sample)));
        const auto* memory = samples.data();

        for (int k = 0; k < ages.count + perLine - 1; k += perLine)
        {
            auto p = ages.start + std::min (k, ages.count - 1);
            if (p >= ringLength)
                p -= ringLength;

            prefetchLine (memory + p);
        }
    }

    SampleBuffer<Sample> samples;
    int spareSamples = 0;
    int ringLength = 1;
    int writePosition = 0;
    int fresh = 1;
};

} // namespace vapella
