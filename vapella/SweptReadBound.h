#pragma once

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

// The energy of the cells in [from, to), boundary cells weighted by their overlap; 0 where
// the head does not move forward. memory[0, length) is the ring, position the write position
// the span is relative to (up to a refresh before the ring's start); the span must lie
// within the ring's history.
template <typename Sample>
double spanEnergy (const Sample* memory, int length, int position, double from, double to)
{
    if (! (to > from))
        return 0.0;

    // Rounded down without a library call: the spans lie within a ring's length of 0.
    auto first = (int) from;
    first -= first > from ? 1 : 0;
    auto last = (int) to;
    last -= last > to ? 1 : 0;
    // position lies within a refresh before the ring's start at most, first within the
    // ring's length behind it.
    auto index = position + first;
    if (index < 0)
        index += length;
    if (index < 0)
        index += length;
    if (index >= length)
        index -= length;

    // The first cell from `from` on; the ones after it whole up to the last, which ends at
    // `to` (nothing of it where `to` is its start).
    auto value = (double) memory[index];
    auto energy = value * value * ((first + 1 < to ? (double) (first + 1) : to) - from);

    if (index + last - first < length)
    {
        // Away from the ring's end: the cells run straight.
        const auto* cells = memory + index;
        const auto whole = last - first;

        for (int cell = 1; cell < whole; ++cell)
        {
            value = (double) cells[cell];
            energy += value * value;
        }

        if (whole > 0 && to > last)
        {
            value = (double) cells[whole];
            energy += value * value * (to - last);
        }

        return energy;
    }

    for (int cell = first + 1; cell < last; ++cell)
    {
        if (++index == length)
            index = 0;

        value = (double) memory[index];
        energy += value * value;
    }

    if (last > first && to > last)
    {
        if (++index == length)
            index = 0;

        value = (double) memory[index];
        energy += value * value * (to - last);
    }

    return energy;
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
