#pragma once

#include "vapella/LfoStretches.h"
#include "vapella/SimdLevel.h"
#include "vapella/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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
// (the square of a blend is at most the blend of the squares): a refresh's reads have at most
// the energy of the cells from -delay to period - delay, its still span, less what blending
// loses. So what a refresh may hand back beyond its span is at most the edge between where
// its head ends and where a still head would have ended (a few weighted cells) less that loss:
// all the bound needs to follow.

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
    // Rounded down without a library call: the spans lie within a ring's length of 0.
    auto first = (int) from;
    first -= first > from ? 1 : 0;
    auto last = (int) to;
    last -= last > to ? 1 : 0;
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
VAPELLA_INLINE double spanEnergy (const Sample* memory, int length, int position, double from, double to)
{
    if (! (to > from))
        return 0.0;

    const auto cells = spanCells (length, position, from, to);
    auto index = cells.index;
    auto value = (double) memory[index];
    auto energy = value * value * cells.firstWeight;

    for (int cell = 1; cell <= cells.whole; ++cell)
    {
        if (++index == length)
            index = 0;

        if (cell == cells.whole && ! (cells.lastWeight > 0.0))
            break;

        value = (double) memory[index];
        energy += value * value * (cell < cells.whole ? 1.0 : cells.lastWeight);
    }

    return energy;
}

// Where a read head stands relative to a refresh's first write: -delay, the delay whole
// samples where the read takes whole samples (its head then passes exactly what it reads).
VAPELLA_INLINE double headDelay (LfoTap tap, bool blend)
{
    return blend ? tap.offset + tap.fraction : (double) tap.offset;
}

VAPELLA_INLINE double larger (double a, double b)
{
    return a > b ? a : b;
}

VAPELLA_INLINE double smaller (double a, double b)
{
    return a < b ? a : b;
}

// What a refresh may hand back beyond the cells its head passes, less than a still head's
// reads: the edge between where its head ends and where a still head would have ended, less
// than a cell apart. Both ends are taken relative to the cell of the refresh's last read
// (period - 1 - offset behind its first write): still = 1 - fraction for a blended read, 1
// for a whole one (the head passes exactly the samples read), moved = that for the next
// refresh's tap plus how much nearer it lies. before, last and after are the samples before
// the last read's, its own and the one after: the edge lies in two of them. Negative where
// the head ends behind a still one (the refresh repeats samples).
VAPELLA_INLINE double edgeEnergy (double still, double moved, double before, double last, double after)
{
    // Cell 0 is the last read's: the edge lies in cells 0 and 1 or -1 and 0.
    const auto ahead = larger (still, moved) >= 1.0;
    const auto boundary = ahead ? 1.0 : 0.0;
    const auto first = ahead ? last : before;
    const auto second = ahead ? after : last;
    return (smaller (moved, boundary) - smaller (still, boundary)) * (first * first)
         + (larger (moved, boundary) - larger (still, boundary)) * (second * second);
}

// What the swept reads of a delay may still hand back beyond the spans they pass: the
// surplus of the refreshes that handed back less (where the delay shrank, or the blend lost
// some), so that a sweep's repeats are paid for by its skips, and a read is scaled down only
// where nothing is left.
//
// - The credit never exceeds carriedSpans refreshes' worth of the level (the energy of two
//   cells the head passes, held over a few refreshes): it stays in proportion to the signal
//   and follows it down as it dies away, so an old loud passage never pays for a quiet tail,
//   and what a loop may borrow from it is a small part of what the loop holds.
// - A sound that starts in a delay that has fallen silent has carried nothing when its first
//   sweep repeats samples, before the skips that balance them come: for one LFO cycle (at
//   most longestStart refreshes) from its onset, what each refresh passes counts twice.
//   That is granted when a delay starts silent (prepared or cleared) and again once its slow
//   level has fallen 30 dB below its peak since the last start, at the next onset, a level
//   20 dB above where it fell to: a loop cannot make that by itself. The slow level is kept
//   every keptEvery refreshes, from the cells of that refresh.
// Over any time the reads hand back at most the energy of the samples passed over, each
// counted once, and for each start what an LFO cycle passes once more.
struct SweepCredit
{
    static constexpr double carriedSpans = 32.0;
    static constexpr double longestStart = 8192.0;
    static constexpr double cellsPerSpan = 4.0;
    static constexpr double levelHold = 1.0 - 1.0 / 64.0;
    static constexpr double keptEvery = 8.0;
    static constexpr double slowRate = keptEvery / 4096.0;
    static constexpr double onsetRatio = 100.0;
    static constexpr double fallRatio = 1.0e-3;

    double credit = 0.0;
    double level = 0.0;
    double slow = 0.0;
    double peak = 0.0;
    double armedAt = 0.0;
    double startLeft = 0.0;
    double pending = 1.0;
    double tick = 0.0;

    // Starts `refreshes` refreshes together, whose LFO moves on by cycles each, cells being
    // the energy of two cells their heads pass.
    template <int refreshes = 1>
    VAPELLA_INLINE void startRefresh (double cells, double cycles)
    {
        static_assert (refreshes >= 1 && refreshes <= (int) keptEvery);
        auto hold = levelHold;
        for (int r = 1; r < refreshes; ++r)
            hold *= levelHold;

        level = larger (cells, level * hold);
        credit = smaller (credit, level * (carriedSpans * cellsPerSpan));

        const auto waiting = pending > 0.5;
        const auto starting = startLeft > 0.0;

        if (waiting || starting)
        {
            // The cycle counts from the refresh after the onset.
            if (starting)
                startLeft -= (double) refreshes * larger (cycles, 1.0 / longestStart);

            if (waiting && cells > armedAt * onsetRatio)
            {
                startLeft = 1.0;
                peak = slow;
                pending = 0.0;
            }
        }

        if (! (tick < (double) refreshes))
        {
            tick -= (double) refreshes;
            return;
        }

        tick += keptEvery - refreshes;
        slow += (cells - slow) * slowRate;
        peak = larger (peak, slow);

        if (pending > 0.5)
            armedAt = smaller (armedAt, slow);
        else if (startLeft <= 0.0 && slow < peak * fallRatio)
        {
            pending = 1.0;
            armedAt = slow;
        }
    }

    // What a refresh that hands back `handed`, `surplus` less than it passes (less than 0:
    // more), counts: that surplus; during a start, what it passes besides.
    VAPELLA_INLINE double counted (double surplus, double handed) const
    {
        return startLeft > 0.0 ? surplus + (surplus + handed) : surplus;
    }

    // Takes a refresh that counts `counted`: true where that takes more than is left, for
    // the reads' energy to decide (see spendAll); the credit then stays as it was.
    VAPELLA_INLINE bool takeSurplus (double counted)
    {
        const auto total = credit + counted;
        if (total < 0.0)
            return true;

        credit = total;
        return false;
    }
};

// The scale of reads of energy `reads` that pass span, whose head may have run back: 1 where
// they fit, else the square root that makes them spend all that is left.
inline double settle (SweepCredit& credit, double reads, double span)
{
    const auto available = credit.credit + (credit.startLeft > 0.0 ? 2.0 * span : span);

    if (reads <= available)
    {
        credit.credit = available - reads;
        return 1.0;
    }

    // A group that spent all the credit may leave it a rounding below 0: nothing is left then,
    // and reads that pass nothing must not take a root of less than that, nor silent ones 0 / 0.
    credit.credit = 0.0;
    return reads > 0.0 ? std::sqrt (std::max (0.0, available) / reads) : 1.0;
}

// The scale of a refresh whose reads, of energy reads, count `counted` (see counted) and take
// more than is left (see takeSurplus): the one that spends all of it.
inline double spendAll (SweepCredit& credit, double reads, double counted)
{
    const auto available = reads + credit.credit + counted;
    credit.credit = 0.0;
    return reads > 0.0 && available < reads ? std::sqrt (std::max (0.0, available) / reads) : 1.0;
}

// The samples between two refreshes of every swept read.
constexpr int refreshSamples = 8;

VAPELLA_INLINE int wrapped (int index, int length)
{
    if (index < 0)
        index += length;
    if (index >= length)
        index -= length;
    return index;
}

// Eight values of a refresh summed in a fixed tree, as the kernels sum them lanes at a time,
// so that every width gives the same bits.
inline double refreshSum (const double* q)
{
    return ((q[0] + q[4]) + (q[2] + q[6])) + ((q[1] + q[5]) + (q[3] + q[7]));
}

// Four samples from p on, as doubles.
template <typename Sample>
VAPELLA_INLINE Lanes<4>::plain fourAt (const Sample* p)
{
    typedef Sample Four __attribute__ ((vector_size (4 * sizeof (Sample)), aligned (sizeof (Sample)), may_alias));
    return __builtin_convertvector (*reinterpret_cast<const Four*> (p), Lanes<4>::plain);
}

// refreshSum of the eight values (low, high), in the same tree.
VAPELLA_INLINE double refreshSum (Lanes<4>::plain low, Lanes<4>::plain high)
{
    const auto sums = low + high;
    return (sums[0] + sums[2]) + (sums[1] + sums[3]);
}

// The energy of a refresh's reads at tap, its first sample writing position p.
template <typename Sample>
VAPELLA_INLINE double readsEnergy (const Sample* memory, int length, int p, LfoTap tap, bool blend)
{
    const auto weightA = blend ? 1.0 - tap.fraction : 1.0;
    const auto weightB = tap.fraction;
    auto a = wrapped (p - tap.offset, length);

    if (a >= 1 && a + refreshSamples <= length)
    {
        // Away from the ring's ends: four reads at a time.
        const auto* read = memory + a;
        const auto low = blend ? fourAt (read - 1) * weightB + fourAt (read) * weightA : fourAt (read) * weightA;
        const auto high = blend ? fourAt (read + 3) * weightB + fourAt (read + 4) * weightA : fourAt (read + 4) * weightA;
        return refreshSum (low * low, high * high);
    }

    auto b = a == 0 ? length - 1 : a - 1;
    double squares[refreshSamples];

    for (int j = 0; j < refreshSamples; ++j)
    {
        const auto y = blend ? (double) memory[b] * weightB + (double) memory[a] * weightA : (double) memory[a] * weightA;
        squares[j] = y * y;
        b = a;
        if (++a == length)
            a = 0;
    }

    return refreshSum (squares);
}

// What blending loses: a read blended between samples b and a by weights 1 - f and f has
// f (1 - f) (a - b)^2 less energy than the blend of their squares. Summed over a refresh's
// reads, from the sample before the first read at `before` on; the squares add in a fixed
// tree, as the kernels add them lanes at a time, so every width gives the same bits.
template <typename Sample>
VAPELLA_INLINE double blendLoss (const Sample* memory, int length, int before, double fraction)
{
    if (before + refreshSamples < length)
    {
        // Away from the ring's end: four steps at a time.
        const auto* from = memory + before;
        const auto low = fourAt (from + 1) - fourAt (from);
        const auto high = fourAt (from + 5) - fourAt (from + 4);
        return (1.0 - fraction) * fraction * refreshSum (low * low, high * high);
    }

    double squares[refreshSamples];
    auto b = before;
    for (int j = 0; j < refreshSamples; ++j)
    {
        const auto a = b + 1 == length ? 0 : b + 1;
        const auto step = (double) memory[a] - (double) memory[b];
        squares[j] = step * step;
        b = a;
    }

    return (1.0 - fraction) * fraction * refreshSum (squares);
}

// Where a refresh's head ends against a still one's (see edgeEnergy), and whether it settles
// by its edge: its reads and the cells its head passes were written before it, its head
// moves less than a sample beyond a still one's (a whole read: not at all), and its span
// starts where its head does.
struct RefreshEdge
{
    double still;
    double moved;
    bool byEdge;
};

VAPELLA_INLINE RefreshEdge refreshEdge (LfoTap tap, LfoTap next, bool blend, bool fromStart)
{
    const auto still = blend ? 1.0 - tap.fraction : 1.0;
    const auto moved = (double) (tap.offset - next.offset) + (blend ? 1.0 - next.fraction : 1.0);
    const auto change = moved - still;
    return { still, moved,
             tap.offset > refreshSamples && next.offset > refreshSamples && change < 1.0 && change > -1.0 && fromStart };
}

// Settles a refresh that settles by its edge (see refreshEdge): before, last and after are the
// samples around its last read (see edgeEnergy), loss what blending lost on reads settled
// already, and readsOf() the energy of its reads, asked for only where it is weighed: where
// its reads are stretched besides (stretchSquare, see settleRefresh), during a start, or
// where they take more than is left. Returns the bound's scale of its reads.
template <typename ReadsEnergy>
VAPELLA_INLINE double settleByEdge (SweepCredit& credit, RefreshEdge edge, double before, double last, double after,
                                    double loss, double stretchSquare, double cycles, const ReadsEnergy& readsOf)
{
    credit.startRefresh (last * last + after * after, cycles);
    const auto stretched = stretchSquare != 1.0;
    const auto weighed = stretched || credit.startLeft > 0.0;
    const auto reads = weighed ? readsOf() : 0.0;
    const auto surplus = edgeEnergy (edge.still, edge.moved, before, last, after) + loss
                       + (stretched ? (1.0 - stretchSquare) * reads : 0.0);
    const auto counted = credit.counted (surplus, stretchSquare * reads);

    if (! credit.takeSurplus (counted))
        return 1.0;

    return spendAll (credit, stretchSquare * (weighed ? reads : readsOf()), counted);
}

// Settles a refresh at tap, next being the next refresh's tap, whose reads and the cells its
// head passes were all written before its first sample (which writes position p); its span
// starts at from (where the head stands, unless it went further before), its LFO moves on by
// cycles, and loss is what blending lost on reads that were settled already (its own or those
// of a refresh before, see blendLoss). Its reads are scaled besides by a stretch whose square
// is stretchSquare (see sweptReadScale; 1 for none): they then hand back that times their
// energy, which the bound weighs up front. Returns the bound's scale of its reads; reached
// becomes the farthest point passed, relative to the next refresh's first write (-infinity:
// where that refresh's head starts).
template <typename Sample>
VAPELLA_INLINE double settleRefresh (const Sample* memory, int length, int p, LfoTap tap, LfoTap next, bool blend,
                                     double from, double cycles, double loss, double stretchSquare, SweepCredit& credit,
                                     double& reached)
{
    const auto start = -headDelay (tap, blend);
    const auto end = refreshSamples - headDelay (next, blend);
    const auto edge = refreshEdge (tap, next, blend, from == start);

    if (edge.byEdge)
    {
        // The sample before the last read's, its own and the one after.
        const auto last = wrapped (p + refreshSamples - 1 - tap.offset, length);
        reached = -HUGE_VAL;
        return settleByEdge (credit, edge, (double) memory[last == 0 ? length - 1 : last - 1], (double) memory[last],
                             (double) memory[last + 1 == length ? 0 : last + 1], loss, stretchSquare, cycles,
                             [&] { return readsEnergy (memory, length, p, tap, blend); });
    }

    const auto span = spanEnergy (memory, length, p, from, end);
    credit.startRefresh (span / SweepCredit::cellsPerSpan, cycles);
    reached = std::max (from, end) - refreshSamples;
    return settle (credit, stretchSquare * readsEnergy (memory, length, p, tap, blend), span);
}

} // namespace vapella
