#pragma once

#include "vapella/SimdLevel.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

// Bounds what a swept read hands back by what it passes over, so that a swept delay never
// gives a loop more energy than was stored in it, at any depth, rate or interpolation.
//
// Between two refreshes the read head moves from `from` to `to` (positions in ring samples,
// relative to the write position of the refresh's first sample: from = -delay now, to =
// period - delay at the next refresh). Sample k of the ring owns the cell [k, k + 1), so the
// spans of successive refreshes tile the ring and each stored sample counts once over time.
// A read blended between two samples has at most the energy of the cells its step covers
// (the square of a blend is at most the blend of the squares), so a still read always fits
// its span; a read whose delay grows, or that repeats a sample, can hand back more.

// The cells a span [from, to) covers: the ring index of the first, how many follow it up to
// the last (0: the span lies in one cell), and the weights of the first and last, their
// overlap with the span (the last's 0 where `to` is its start). position is the write
// position the span is relative to (up to a refresh before the ring's start); the span must
// lie within the ring's history, and to > from.
struct SpanCells
{
    int index;
    int whole;
    double firstWeight;
    double lastWeight;
};

inline SpanCells spanCells (int length, int position, double from, double to)
{
    // Rounded down without a library call: the spans lie within a ring's length of 0. Plain
    // selects, so that spans side by side (findSpanCells) vectorise.
    auto first = (int) from;
    first -= first > from ? 1 : 0;
    auto last = (int) to;
    last -= last > to ? 1 : 0;
    // position lies within a refresh before the ring's start at most, first within the
    // ring's length behind it.
    auto index = position + first;
    index += index < 0 ? length : 0;
    index += index < 0 ? length : 0;
    index -= index >= length ? length : 0;
    const auto next = (double) (first + 1);

    return { index, last - first, (next < to ? next : to) - from, (last > first) & (to > last) ? to - last : 0.0 };
}

// The energy of the cells in [from, to), boundary cells weighted by their overlap; 0 where
// the head does not move forward. memory[0, length) is the ring (see spanCells).
template <typename Sample>
double spanEnergy (const Sample* memory, int length, int position, double from, double to)
{
    if (! (to > from))
        return 0.0;

    const auto cells = spanCells (length, position, from, to);
    auto index = cells.index;
    auto value = (double) memory[index];
    auto energy = value * value * cells.firstWeight;

    if (index + cells.whole < length)
    {
        // Away from the ring's end: the cells run straight.
        const auto* straight = memory + index;

        for (int cell = 1; cell < cells.whole; ++cell)
        {
            value = (double) straight[cell];
            energy += value * value;
        }

        if (cells.lastWeight > 0.0)
        {
            value = (double) straight[cells.whole];
            energy += value * value * cells.lastWeight;
        }

        return energy;
    }

    for (int cell = 1; cell < cells.whole; ++cell)
    {
        if (++index == length)
            index = 0;

        value = (double) memory[index];
        energy += value * value;
    }

    if (cells.lastWeight > 0.0)
    {
        if (++index == length)
            index = 0;

        value = (double) memory[index];
        energy += value * value * cells.lastWeight;
    }

    return energy;
}

// How many spans spanEnergies runs side by side.
constexpr int spanLanes = 32;

// The cells of spanLanes spans side by side (see spanCells); alone marks a span that is
// empty or crosses the ring's end, to be summed by itself.
struct SpanLanes
{
    alignas (64) int index[spanLanes];
    alignas (64) int whole[spanLanes];
    alignas (64) int alone[spanLanes];
    alignas (64) double firstWeight[spanLanes];
    alignas (64) double lastWeight[spanLanes];
    alignas (64) double sums[spanLanes];
};

// Finds the cells of every lane's span, in plain selects so that the lanes vectorise.
VAPELLA_LOOP void findSpanCells (int length, const int* __restrict positions, const double* __restrict from,
                                 const double* __restrict to, SpanLanes* __restrict lanes)
{
    for (int r = 0; r < spanLanes; ++r)
    {
        const auto cells = spanCells (length, positions[r], from[r], to[r]);
        const auto alone = (! (to[r] > from[r])) | (cells.index + cells.whole >= length);
        lanes->index[r] = alone ? 0 : cells.index;
        lanes->whole[r] = alone ? 0 : cells.whole;
        lanes->alone[r] = alone ? 1 : 0;
        lanes->firstWeight[r] = cells.firstWeight;
        lanes->lastWeight[r] = cells.lastWeight;
    }
}

// Sums cells 0 .. most of every lane, each in spanEnergy's order, a lane past its last
// cell adding 0.
template <typename Sample>
VAPELLA_LOOP void sumSpanCells (const Sample* __restrict memory, int most, SpanLanes* __restrict lanes)
{
    for (int r = 0; r < spanLanes; ++r)
        lanes->sums[r] = 0.0;

    for (int cell = 0; cell <= most; ++cell)
        for (int r = 0; r < spanLanes; ++r)
        {
            const auto whole = lanes->whole[r];
            const auto value = (double) memory[lanes->index[r] + (cell < whole ? cell : whole)];
            const auto weight = cell == 0 ? lanes->firstWeight[r] : cell < whole ? 1.0 : lanes->lastWeight[r];
            lanes->sums[r] += cell > whole ? 0.0 : value * value * weight;
        }
}

// spanEnergy of count spans at once, span r from from[r] to to[r] relative to positions[r],
// into energies: each adds its cells in the order spanEnergy does, so gives its bits at any
// level, but the spans run side by side instead of each waiting for the sum before it.
template <typename Sample>
void spanEnergies (SimdLevel level, const Sample* memory, int length, const int* positions, const double* from,
                   const double* to, int count, double* energies)
{
    for (int start = 0; start < count; start += spanLanes)
    {
        const auto n = std::min (spanLanes, count - start);
        alignas (64) int lanePositions[spanLanes] {};
        alignas (64) double laneFrom[spanLanes] {}, laneTo[spanLanes] {};
        std::copy (positions + start, positions + start + n, lanePositions);
        std::copy (from + start, from + start + n, laneFrom);
        std::copy (to + start, to + start + n, laneTo);

        SpanLanes lanes;
        runAtLevel<&findSpanCells> (level, length, (const int*) lanePositions, (const double*) laneFrom,
                                    (const double*) laneTo, &lanes);

        auto most = 0;
        for (int r = 0; r < n; ++r)
            most = std::max (most, lanes.whole[r]);

        runAtLevel<&sumSpanCells<Sample>> (level, memory, most, &lanes);

        for (int r = 0; r < n; ++r)
            energies[start + r] = lanes.alone[r] != 0 ? spanEnergy (memory, length, positions[start + r], from[start + r],
                                                                    to[start + r])
                                                      : lanes.sums[r];
    }
}

// What the reads of a swept delay may still hand back: the energy of the spans their head
// passed over that they did not spend. Reads spend it a refresh at a time where the reads
// of a refresh are known at its start (scaleFor), else a sample at a time (spend). What one
// refresh leaves over carries to the next, so a read that fits its span one refresh and not
// the next is not cut, but never more than carriedSpans times the last refresh's span: the
// credit stays in proportion to the signal and follows it down as it dies away.
//
// A delay that starts silent (prepared or cleared) has carried nothing when its first sweep
// repeats samples, before the skips that balance them come: the spans of one LFO cycle
// (at most carriedSpans refreshes) from the first that passes any energy count twice, as
// if a sound had been playing. Over any time the reads hand back at most the energy of the
// samples passed over, each counted once, and that of the first cycle's spans once more.
class SpanCredit
{
public:
    static constexpr double carriedSpans = 8192.0;

    // Starts a refresh, whose LFO moves on by cycles: what carries over is cut in proportion
    // to the span the last refresh passed.
    void startRefresh (double cycles)
    {
        credit = std::min (credit, carriedSpans * gathered);
        if (gathered > 0.0 || startLeft < 1.0)
            startLeft -= std::max (cycles, 1.0 / carriedSpans);
        gathered = 0.0;
    }

    // Drops what was carried (the samples it was gathered from now stand for the signal on
    // another scale); a start not yet spent is kept, so that only a silent start grants it.
    void forget()
    {
        credit = 0.0;
        gathered = 0.0;
    }

    // The scale of a refresh's reads, of energy reads, whose head passes span: 1 where they
    // fit, else the square root that makes them spend all of it.
    double scaleFor (double reads, double span)
    {
        gathered += span;
        credit += startLeft > 0.0 ? 2.0 * span : span;

        if (reads > credit)
        {
            const auto scale = std::sqrt (credit / reads);
            credit = 0.0;
            return scale;
        }

        credit -= reads;
        return 1.0;
    }

    // One read, whose step passes span: as it is where it fits, else cut to spend all.
    double spend (double read, double span)
    {
        gathered += span;
        credit += startLeft > 0.0 ? 2.0 * span : span;
        const auto energy = read * read;

        if (energy > credit)
        {
            read *= std::sqrt (credit / energy);
            credit = 0.0;
            return read;
        }

        credit -= energy;
        return read;
    }

private:
    double credit = 0.0;
    double gathered = 0.0;
    double startLeft = 1.0;
};

} // namespace vapella
