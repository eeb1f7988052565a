#include "vapella/BoundedAllpass.h"

#include "vapella/SineTable.h"
#include "vapella/SweptAllpass.h"
#include "vapella/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vapella
{

namespace
{

using Stages = BoundedAllpassStages;
constexpr int period = Stages::period;
constexpr int most = Stages::most;
constexpr int lag = Stages::lag;
static_assert (period == refreshSamples);
static_assert ((lag & (lag - 1)) == 0, "a power of two");

SweepCredit<double> creditOf (const Stages::Credits& c, int k)
{
    SweepCredit<double> credit;
    credit.credit = c.credit[k];
    credit.level = c.level[k];
    credit.slow = c.slow[k];
    credit.peak = c.peak[k];
    credit.armedAt = c.armedAt[k];
    credit.startLeft = c.startLeft[k];
    credit.pending = c.pending[k];
    credit.tick = c.tick[k];
    return credit;
}

void keepCredit (Stages::Credits& c, int k, const SweepCredit<double>& credit)
{
    c.credit[k] = credit.credit;
    c.level[k] = credit.level;
    c.slow[k] = credit.slow;
    c.peak[k] = credit.peak;
    c.armedAt[k] = credit.armedAt;
    c.startLeft[k] = credit.startLeft;
    c.pending[k] = credit.pending;
    c.tick[k] = credit.tick;
}

} // namespace

void BoundedAllpassStages::fill (int k, const SweepBound& stageBound)
{
    keepCredit (credits, k, stageBound.credit);
    for (int s = 0; s < lag; ++s)
        losses[(slot + s) & (lag - 1)][k] = stageBound.losses[(stageBound.slot + s) & (lag - 1)];
    reached[k] = stageBound.reached;
    scale[k] = stageBound.scale;
    spanEnd[k] = stageBound.spanEnd;
    head[k] = stageBound.head;
    bySample[k] = stageBound.bySample;
    afresh[k] = stageBound.afresh;
}

SweepBound BoundedAllpassStages::take (int k) const
{
    SweepBound b;
    b.credit = creditOf (credits, k);
    b.slot = slot;
    for (int s = 0; s < lag; ++s)
        b.losses[s] = losses[s][k];
    b.reached = reached[k];
    b.scale = scale[k];
    b.spanEnd = spanEnd[k];
    b.head = head[k];
    b.bySample = bySample[k];
    b.afresh = afresh[k];
    return b;
}

namespace
{

using Plain = double;

template <int lanes>
VAPELLA_INLINE SweepCredit<typename Lanes<lanes>::plain> creditsAt (const Stages::Credits& c, int first)
{
    SweepCredit<typename Lanes<lanes>::plain> credit;
    credit.credit = load<lanes> (c.credit + first);
    credit.level = load<lanes> (c.level + first);
    credit.slow = load<lanes> (c.slow + first);
    credit.peak = load<lanes> (c.peak + first);
    credit.armedAt = load<lanes> (c.armedAt + first);
    credit.startLeft = load<lanes> (c.startLeft + first);
    credit.pending = load<lanes> (c.pending + first);
    credit.tick = load<lanes> (c.tick + first);
    return credit;
}

// Stores the lanes of credit where keep holds; the others stay as they are.
template <int lanes, typename Mask>
VAPELLA_INLINE void keepCredits (Stages::Credits& c, int first, const SweepCredit<typename Lanes<lanes>::plain>& credit,
                                 Mask keep)
{
    store<lanes> (c.credit + first, keep ? credit.credit : load<lanes> (c.credit + first));
    store<lanes> (c.level + first, keep ? credit.level : load<lanes> (c.level + first));
    store<lanes> (c.slow + first, keep ? credit.slow : load<lanes> (c.slow + first));
    store<lanes> (c.peak + first, keep ? credit.peak : load<lanes> (c.peak + first));
    store<lanes> (c.armedAt + first, keep ? credit.armedAt : load<lanes> (c.armedAt + first));
    store<lanes> (c.startLeft + first, keep ? credit.startLeft : load<lanes> (c.startLeft + first));
    store<lanes> (c.pending + first, keep ? credit.pending : load<lanes> (c.pending + first));
    store<lanes> (c.tick + first, keep ? credit.tick : load<lanes> (c.tick + first));
}

// Where a stretch written from w reads at offset: in 1 .. length, so that the reads lie in the
// ring and the mirror of its start past its end.
VAPELLA_INLINE int readPosition (int w, int offset, int length)
{
    const auto a = w - offset;
    return a <= 0 ? a + length : a;
}

// Brings the mirror of lane k in step after writes at w .. w + n - 1 (wrapped).
VAPELLA_INLINE void keepMirror (const Stages& s, int k, int w, int n)
{
    if (w < period || w + n > s.length[k])
        mirrorRingStart (s.memory[k], s.length[k]);
}

// Where lane k's span starts when its head stands at start: there, unless the head jumped
// (a new delay or depth) or went further before.
VAPELLA_INLINE double spanFrom (const Stages& s, int k, double start)
{
    const auto reachedBefore = s.bySample[k] ? s.head[k] - period : s.reached[k];
    return s.afresh[k] || ! (reachedBefore > start) ? start : reachedBefore;
}

// Starts lane k's refresh at tap, next being the next refresh's, its first sample writing
// position p, crediting loss (see settleRefresh): settles its credit and the scale of its
// reads and puts what blending loses on them in the run's slot, or readies the refresh to be
// bounded sample by sample.
template <bool blend>
void startRefresh (Stages& s, int k, int p, LfoTap tap, LfoTap next, int slot, double stretch, double stretchSquare)
{
    const auto* memory = s.memory[k];
    const auto length = s.length[k];
    const auto start = -headDelay (tap, blend);
    const auto nextDelay = headDelay (next, blend);
    const auto from = spanFrom (s, k, start);
    auto credit = creditOf (s.credits, k);
    const auto loss = s.losses[slot][k];
    s.losses[slot][k] = 0.0;
    s.afresh[k] = false;

    if (tap.offset < period || nextDelay < period)
    {
        // Its reads reach samples the refresh itself writes: bounded sample by sample.
        const auto a = wrapped (p - tap.offset, length);
        const auto b = a == 0 ? length - 1 : a - 1;
        credit.startRefresh (memory[b] * memory[b] + memory[a] * memory[a], s.increment[k]);
        s.bySample[k] = true;
        s.scale[k] = stretch;
        s.head[k] = from;
        s.spanEnd[k] = period - nextDelay;
    }
    else
    {
        s.bySample[k] = false;
        s.scale[k] = settleRefresh (memory, length, p, tap, next, blend, from, s.increment[k], loss, stretchSquare, credit,
                                    s.reached[k])
                   * stretch;

        // A refresh settled by its reads' whole energy has counted what blending lost.
        if (blend && refreshEdge (tap, next, blend, from == start).byEdge)
            s.losses[slot][k] = blendLoss (memory, length, wrapped (p - tap.offset - 1, length), tap.fraction);
    }

    keepCredit (s.credits, k, credit);
}

// The normalised allpass of n samples of lane k in place, sample by sample, every position
// wrapped, reading at tap, its reads scaled.
template <bool blend>
void checkedStretch (const Stages& s, int k, double* samples, int w, int n, LfoTap tap, double scale)
{
    auto* memory = s.memory[k];
    const auto length = s.length[k];
    const auto g = s.gain[k];
    const auto norm = s.norm[k];
    double weightA, weightB;
    tapWeights<blend> (tap, weightA, weightB);
    auto a = wrapped (w - tap.offset, length);
    auto b = a == 0 ? length - 1 : a - 1;

    for (int i = 0; i < n; ++i)
    {
        const auto y = (blend ? memory[b] * weightB + memory[a] * weightA : memory[a] * weightA) * scale;
        const auto x = samples[i];
        memory[w] = norm * x + g * y;
        samples[i] = norm * y - g * x;
        if (++w == length)
            w = 0;
        b = a;
        if (++a == length)
            a = 0;
    }
}

// The same, each read bounded by the cells its step passes (a refresh whose reads reach its
// own writes), the refresh in force counter samples along.
template <bool blend>
void bySampleStretch (Stages& s, int k, double* samples, int w, int n, int counter)
{
    auto* memory = s.memory[k];
    const auto length = s.length[k];
    const auto g = s.gain[k];
    const auto norm = s.norm[k];
    const LfoTap tap { s.offset[k], s.fraction[k] };
    const auto start = -headDelay (tap, blend);
    double weightA, weightB;
    tapWeights<blend> (tap, weightA, weightB);
    auto credit = creditOf (s.credits, k);
    auto head = s.head[k];

    for (int i = 0; i < n; ++i, ++counter)
    {
        const auto a = wrapped (w - tap.offset, length);
        const auto b = a == 0 ? length - 1 : a - 1;
        auto y = blend ? memory[b] * weightB + memory[a] * weightA : memory[a] * weightA;

        // The step's span, the last one ending where the next refresh starts; relative to
        // where the refresh began.
        const auto to = counter + 1 < period ? start + counter + 1.0 : s.spanEnd[k];
        const auto stretch = s.scale[k];
        y *= settle (credit, stretch * stretch * (y * y), spanEnergy (memory, length, w - counter, head, to)) * stretch;
        head = std::max (head, to);

        const auto x = samples[i];
        memory[w] = norm * x + g * y;
        samples[i] = norm * y - g * x;
        if (++w == length)
            w = 0;
    }

    s.head[k] = head;
    keepCredit (s.credits, k, credit);
}

// n samples of lane k's refresh in force, counter samples along it, written from w.
template <bool blend>
void stretchOf (Stages& s, int k, double* samples, int w, int n, int counter)
{
    if (s.bySample[k])
        bySampleStretch<blend> (s, k, samples, w, n, counter);
    else
        checkedStretch<blend> (s, k, samples, w, n, { s.offset[k], s.fraction[k] }, s.scale[k]);

    keepMirror (s, k, w, n);
}

template <int lanes>
using Stretch = typename Lanes<lanes>::plain[(std::size_t) (period / lanes)];

template <int lanes>
VAPELLA_INLINE void loadStretch (Stretch<lanes>& x, const double* samples)
{
    for (int j = 0; j < period / lanes; ++j)
        x[(std::size_t) j] = load<lanes> (samples + j * lanes);
}

template <int lanes>
VAPELLA_INLINE void storeStretch (double* samples, const Stretch<lanes>& x)
{
    for (int j = 0; j < period / lanes; ++j)
        store<lanes> (samples + j * lanes, x[(std::size_t) j]);
}

// refreshSum of eight values a vector at a time, in the same tree.
template <int lanes>
VAPELLA_INLINE double sumAlong (const Stretch<lanes>& values)
{
    if constexpr (lanes == 8)
    {
        const auto sums = __builtin_shufflevector (values[0], values[0], 0, 1, 2, 3)
                        + __builtin_shufflevector (values[0], values[0], 4, 5, 6, 7);
        const auto two = __builtin_shufflevector (sums, sums, 0, 1) + __builtin_shufflevector (sums, sums, 2, 3);
        return two[0] + two[1];
    }
    else if constexpr (lanes == 4)
    {
        const auto sums = values[0] + values[1];
        const auto two = __builtin_shufflevector (sums, sums, 0, 1) + __builtin_shufflevector (sums, sums, 2, 3);
        return two[0] + two[1];
    }
    else
    {
        const auto two = (values[0] + values[2]) + (values[1] + values[3]);
        return two[0] + two[1];
    }
}

// The unscaled reads of one whole stretch at read (blending with the sample before it), and
// what blending lost on them (see blendLoss).
template <int lanes, bool blend>
VAPELLA_INLINE double readStretch (Stretch<lanes>& y, const double* read, LfoTap tap)
{
    double weightA, weightB;
    tapWeights<blend> (tap, weightA, weightB);
    Stretch<lanes> squares;

    for (int j = 0; j < period / lanes; ++j)
    {
        const typename Lanes<lanes>::plain now = load<lanes> (read + j * lanes);

        if constexpr (blend)
        {
            const typename Lanes<lanes>::plain before = load<lanes> (read + j * lanes - 1);
            y[(std::size_t) j] = before * weightB + now * weightA;
            const auto step = now - before;
            squares[(std::size_t) j] = step * step;
        }
        else
        {
            y[(std::size_t) j] = now * weightA;
        }
    }

    if constexpr (blend)
        return (1.0 - tap.fraction) * tap.fraction * sumAlong<lanes> (squares);
    else
        return 0.0;
}

// What reads of energy reads hand back less than the bound weighs them at, scaled by a stretch
// whose square is stretchSquare (less than 0: more); as settleRefresh takes it.
template <typename Values>
VAPELLA_INLINE Values stretchTerm (Values stretchSquare, Values reads)
{
    return choose (stretchSquare != 1.0, (1.0 - stretchSquare) * reads, Values {});
}

// The normalised allpass of one whole stretch from its reads y, scaled: x becomes the output.
template <int lanes>
VAPELLA_INLINE void writeStretch (Stretch<lanes>& x, const Stretch<lanes>& reads, double scale, double* written,
                                  double norm, double g)
{
    Stretch<lanes> y;

    for (int j = 0; j < period / lanes; ++j)
        y[(std::size_t) j] = reads[(std::size_t) j] * scale;

    for (int j = 0; j < period / lanes; ++j)
    {
        const auto in = x[(std::size_t) j];
        store<lanes> (written + j * lanes, norm * in + g * y[(std::size_t) j]);
        x[(std::size_t) j] = norm * y[(std::size_t) j] - g * in;
    }
}

// The taps of one refresh of every lane.
struct Taps
{
    alignas (64) double fraction[most];
    // Each read's sweptReadScale and its square.
    alignas (64) double stretch[most];
    alignas (64) double stretchSquare[most];
    alignas (32) int offset[most];

    LfoTap tap (int k) const { return { offset[k], fraction[k] }; }
};

template <int lanes>
VAPELLA_INLINE typename Lanes<lanes>::plain offsetsOf (const Taps& taps, int c)
{
    return __builtin_convertvector (*reinterpret_cast<const typename IntLanes<lanes>::type*> (taps.offset + c),
                                    typename Lanes<lanes>::plain);
}

template <int lanes>
using Phases = typename Lanes<lanes>::plain[(std::size_t) (most / lanes)];

// The delay the LFOs of lanes c .. c + lanes - 1 read at phase (see lfoDelay).
template <int lanes>
VAPELLA_INLINE typename Lanes<lanes>::plain lfoDelays (const Stages& s, int c, typename Lanes<lanes>::plain phase)
{
    using Values = typename Lanes<lanes>::plain;

    const auto index = __builtin_convertvector (phase * sinePhaseScale, typename IntLanes<lanes>::type);
    Values sines;
    for (int k = 0; k < lanes; ++k)
        sines[k] = s.sine[index[k]];

    Values d = load<lanes> (s.depth + c) * sines + load<lanes> (s.delay + c);
    d = d <= 0.0 ? Values {} + 1.0 : d;
    const Values longest = load<lanes> (s.longest + c);
    return d > longest ? longest : d;
}

// drawLfoTaps for every lane, lanes at a time: lane by lane the same operations in the same
// order. phases move on by a refresh; delays hold the delays they read before, with these
// settings (a new delay or depth is not a sweep), for each tap's sweptReadScale.
template <int lanes>
VAPELLA_INLINE void drawTaps (const Stages& s, Phases<lanes>& phases, Phases<lanes>& delays, Taps& taps)
{
    using Values = typename Lanes<lanes>::plain;
    using Ints = typename IntLanes<lanes>::type;

    for (int c = 0; c < most; c += lanes)
    {
        Values phase = phases[(std::size_t) (c / lanes)] + load<lanes> (s.increment + c);

        // Once per LFO cycle: the floor goes lane by lane.
        if (anyOf (phase >= 1.0))
            for (int k = 0; k < lanes; ++k)
                if (phase[k] >= 1.0)
                    phase[k] -= std::floor (phase[k]);

        const auto d = lfoDelays<lanes> (s, c, phase);
        const auto whole = __builtin_convertvector (d, Ints);
        store<lanes> (taps.fraction + c, d - __builtin_convertvector (whole, Values));
        *reinterpret_cast<Ints*> (taps.offset + c) = whole;

        // sweptReadScale, lanes at a time.
        const Values square = 1.0 - (d - delays[(std::size_t) (c / lanes)]) * (1.0 / period);
        const Values magnitude = square < 0.0 ? -square : square;
        store<lanes> (taps.stretchSquare + c, magnitude);
        store<lanes> (taps.stretch + c, squareRoots (magnitude));

        phases[(std::size_t) (c / lanes)] = phase;
        delays[(std::size_t) (c / lanes)] = d;
    }
}

// group refreshes of every lane at taps[0 .. group - 1], taps[group] the one after them,
// through every stage. Where each of a lane's refreshes settles by its edge and reads only
// samples written before the group (a tap 8 (j + 1) + 1 samples back or more for refresh j),
// its reads are taken first, with the samples about their edges, and its credits run beside
// those of the other such lanes ahead of the writes; then every lane plays stage after stage.
// Any other lane settles each refresh just before it plays.
template <int lanes, bool blend, int group>
VAPELLA_INLINE void runGroup (Stages& s, const Taps* taps, double* signal)
{
    using Values = typename Lanes<lanes>::plain;
    constexpr auto refreshes = (std::size_t) group;
    const auto count = s.count;
    int positions[refreshes][most];
    alignas (64) double ahead[most];
    alignas (64) double scales[refreshes][most];
    alignas (64) double before[refreshes][most];
    alignas (64) double last[refreshes][most];
    alignas (64) double after[refreshes][most];
    alignas (64) double reads[refreshes][most] {};
    alignas (64) double lost[refreshes][most] {};
    Stretch<lanes> y[refreshes][most];

    // Whether each lane's span starts where its head does.
    for (int k = 0; k < most; ++k)
        ahead[k] = k < count
                        && (s.afresh[k] || ! ((s.bySample[k] ? s.head[k] - period : s.reached[k]) > -headDelay (taps[0].tap (k), blend)))
                     ? 1.0
                     : 0.0;

    // And whether each of its refreshes settles by its edge (see refreshEdge), lanes at a time.
    for (int c = 0; c < count; c += lanes)
    {
        auto keep = load<lanes> (ahead + c) > 0.5;

        for (int j = 0; j < group; ++j)
        {
            const Values margin = Values {} + (double) (period * (j + 1));
            const Values offsets = offsetsOf<lanes> (taps[j], c);
            const Values nextOffsets = offsetsOf<lanes> (taps[j + 1], c);
            const Values still = blend ? 1.0 - load<lanes> (taps[j].fraction + c) : Values {} + 1.0;
            const Values moved = (offsets - nextOffsets) + (blend ? 1.0 - load<lanes> (taps[j + 1].fraction + c) : Values {} + 1.0);
            const Values change = moved - still;
            keep &= (offsets > margin) & (nextOffsets > margin) & (change < 1.0) & (change > -1.0);
        }

        store<lanes> (ahead + c, choose (keep, Values {} + 1.0, Values {}));
    }

    bool straight[most];

    for (int k = 0; k < count; ++k)
    {
        auto w = s.position[k];
        auto inRing = true;
        for (int j = 0; j < group; ++j)
        {
            positions[(std::size_t) j][k] = w;
            inRing = inRing && w <= s.length[k] - period;
            w = wrapped (w + period, s.length[k]);
        }
        straight[k] = inRing && ahead[k] > 0.5;

        if (! (ahead[k] > 0.5))
            continue;

        // The reads, what blending loses on them and the samples about each refresh's edge,
        // before any write.
        const auto* memory = s.memory[k];
        const auto length = s.length[k];

        for (int j = 0; j < group; ++j)
        {
            const auto a = readPosition (positions[(std::size_t) j][k], taps[j].offset[k], length);
            auto& read = y[(std::size_t) j][k];
            lost[(std::size_t) j][k] = readStretch<lanes, blend> (read, memory + a, taps[j].tap (k));
            Stretch<lanes> squares;
            for (int p = 0; p < period / lanes; ++p)
                squares[(std::size_t) p] = read[(std::size_t) p] * read[(std::size_t) p];
            reads[(std::size_t) j][k] = sumAlong<lanes> (squares);
            before[(std::size_t) j][k] = memory[a + 6];
            last[(std::size_t) j][k] = memory[a + 7];
            after[(std::size_t) j][k] = memory[a + 8 > length ? a + 8 - length : a + 8];
        }
    }

    for (int c = 0; c < count; c += lanes)
    {
        const Values aheadLanes = load<lanes> (ahead + c);
        const auto keep = aheadLanes > 0.5;
        if (! anyOf (keep))
            continue;

        auto credit = creditsAt<lanes> (s.credits, c);
        const Values cycles = load<lanes> (s.increment + c);

        for (int j = 0; j < group; ++j)
        {
            const auto slot = (s.slot + j) & (lag - 1);
            const Values nextFractions = load<lanes> (taps[j + 1].fraction + c);
            const Values still = blend ? 1.0 - load<lanes> (taps[j].fraction + c) : Values {} + 1.0;
            const Values moved = (offsetsOf<lanes> (taps[j], c) - offsetsOf<lanes> (taps[j + 1], c))
                               + (blend ? 1.0 - nextFractions : Values {} + 1.0);
            const Values lastLanes = load<lanes> (last[(std::size_t) j] + c);
            const Values squares = load<lanes> (taps[j].stretchSquare + c);
            const Values readLanes = load<lanes> (reads[(std::size_t) j] + c);
            const Values afterLanes = load<lanes> (after[(std::size_t) j] + c);
            const Values kept = load<lanes> (s.losses[slot] + c);
            const Values surplus = edgeEnergy (still, moved, Values (load<lanes> (before[(std::size_t) j] + c)), lastLanes,
                                               afterLanes)
                                 + kept + stretchTerm (squares, readLanes);
            // What blending loses on these reads waits in the slot the lag brings back to.
            store<lanes> (s.losses[slot] + c, choose (keep, Values (load<lanes> (lost[(std::size_t) j] + c)), kept));
            credit.startRefresh (lastLanes * lastLanes + afterLanes * afterLanes, cycles);
            const Values counted = credit.counted (surplus, squares * readLanes);
            const auto wanting = credit.takeSurplus (counted) & keep;
            store<lanes> (scales[(std::size_t) j] + c, Values {} + 1.0);

            if (anyOf (wanting))
            {
                // Where the credit runs short, the reads are scaled to spend what is left.
                keepCredits<lanes> (s.credits, c, credit, keep);

                for (int k = 0; k < lanes; ++k)
                {
                    if (! wanting[k])
                        continue;

                    const auto lane = c + k;
                    auto one = creditOf (s.credits, lane);
                    scales[(std::size_t) j][lane] = spendAll (one, taps[j].stretchSquare[lane] * reads[(std::size_t) j][lane], counted[k]);
                    keepCredit (s.credits, lane, one);
                }

                credit = creditsAt<lanes> (s.credits, c);
            }
        }

        keepCredits<lanes> (s.credits, c, credit, keep);
    }

    Stretch<lanes> x[refreshes];

    for (int j = 0; j < group; ++j)
        loadStretch<lanes> (x[(std::size_t) j], signal + j * period);

    for (int k = 0; k < count; ++k)
    {
        auto* memory = s.memory[k];
        const auto length = s.length[k];

        if (ahead[k] > 0.5)
        {
            s.reached[k] = -HUGE_VAL;
            s.bySample[k] = false;
            s.afresh[k] = false;
        }

        if (straight[k])
        {
            // Its reads precede its writes. The gains are held here: read after a write to the
            // ring, they would be loaded again.
            const auto norm = s.norm[k];
            const auto g = s.gain[k];

#pragma GCC unroll 8
            for (int j = 0; j < group; ++j)
                writeStretch<lanes> (x[(std::size_t) j], y[(std::size_t) j][k], scales[(std::size_t) j][k] * taps[j].stretch[k],
                                     memory + positions[(std::size_t) j][k], norm, g);

            s.scale[k] = scales[refreshes - 1][k] * taps[group - 1].stretch[k];
            s.offset[k] = taps[group - 1].offset[k];
            s.fraction[k] = taps[group - 1].fraction[k];
            keepMirror (s, k, positions[0][k], group * period);
            s.position[k] = wrapped (positions[refreshes - 1][k] + period, length);
            continue;
        }

        for (int j = 0; j < group; ++j)
        {
            const auto tap = taps[j].tap (k);
            const auto w = positions[(std::size_t) j][k];
            s.offset[k] = tap.offset;
            s.fraction[k] = tap.fraction;

            if (ahead[k] > 0.5)
                s.scale[k] = scales[(std::size_t) j][k] * taps[j].stretch[k];
            else
            {
                startRefresh<blend> (s, k, w, tap, taps[j + 1].tap (k), (s.slot + j) & (lag - 1), taps[j].stretch[k],
                                     taps[j].stretchSquare[k]);
            }

            auto* samples = signal + j * period;
            storeStretch<lanes> (samples, x[(std::size_t) j]);
            stretchOf<blend> (s, k, samples, w, period, 0);
            loadStretch<lanes> (x[(std::size_t) j], samples);
        }

        s.position[k] = wrapped (positions[refreshes - 1][k] + period, length);
    }

    for (int j = 0; j < group; ++j)
        storeStretch<lanes> (signal + j * period, x[(std::size_t) j]);

    s.slot = (s.slot + group) & (lag - 1);
}

template <int lanes, bool blend>
VAPELLA_INLINE void run (Stages& s, double* signal, int numSamples)
{
    // A few refreshes at a time: their samples stay in registers from stage to stage.
    constexpr int group = lanes == 2 ? 2 : 4;
    constexpr auto refreshes = (std::size_t) group;
    const auto count = s.count;

    // Idle lanes draw harmless taps: phase 0 reads the table's first entry.
    for (int k = count; k < most; ++k)
    {
        s.phase[k] = s.increment[k] = s.depth[k] = 0.0;
        s.delay[k] = s.longest[k] = 1.0;
    }

    // phases stands one refresh ahead of the tap in force, at next's.
    Phases<lanes> phases, delays;
    for (int c = 0; c < most; c += lanes)
    {
        phases[(std::size_t) (c / lanes)] = load<lanes> (s.phase + c);
        delays[(std::size_t) (c / lanes)] = lfoDelays<lanes> (s, c, phases[(std::size_t) (c / lanes)]);
    }

    Taps next;
    drawTaps<lanes> (s, phases, delays, next);
    auto counter = s.counter;

    for (int i = 0; i < numSamples;)
    {
        if (counter >= period && numSamples - i >= group * period)
        {
            Taps taps[refreshes + 1];
            taps[0] = next;

            for (int j = 0; j < group; ++j)
            {
                if (j + 1 == group)
                    for (int c = 0; c < most; c += lanes)
                        store<lanes> (s.phase + c, phases[(std::size_t) (c / lanes)]);

                drawTaps<lanes> (s, phases, delays, taps[j + 1]);
            }

            runGroup<lanes, blend, group> (s, taps, signal + i);
            next = taps[group];
            counter = period;
            i += group * period;
            continue;
        }

        if (counter >= period)
        {
            for (int c = 0; c < most; c += lanes)
                store<lanes> (s.phase + c, phases[(std::size_t) (c / lanes)]);

            const auto current = next;
            drawTaps<lanes> (s, phases, delays, next);

            for (int k = 0; k < count; ++k)
            {
                startRefresh<blend> (s, k, s.position[k], current.tap (k), next.tap (k), s.slot, current.stretch[k],
                                     current.stretchSquare[k]);
                s.offset[k] = current.offset[k];
                s.fraction[k] = current.fraction[k];
            }

            s.slot = (s.slot + 1) & (lag - 1);
            counter = 0;
        }

        const auto n = std::min (period - counter, numSamples - i);

        for (int k = 0; k < count; ++k)
        {
            stretchOf<blend> (s, k, signal + i, s.position[k], n, counter);
            s.position[k] = wrapped (s.position[k] + n, s.length[k]);
        }

        counter += n;
        i += n;
    }

    s.counter = counter;
}

template <bool blend>
void runBaseline (Stages& s, double* signal, int numSamples)
{
    run<2, blend> (s, signal, numSamples);
}

#if defined(__x86_64__) || defined(__i386__)
 #define VAPELLA_WIDE_KERNELS 1

template <bool blend>
__attribute__ ((target ("avx2"))) void runAvx2 (Stages& s, double* signal, int numSamples)
{
    run<4, blend> (s, signal, numSamples);
}

template <bool blend>
__attribute__ ((target ("avx512f"))) void runAvx512 (Stages& s, double* signal, int numSamples)
{
    run<8, blend> (s, signal, numSamples);
}
#else
 #define VAPELLA_WIDE_KERNELS 0
#endif

} // namespace

void runBoundedAllpass (SimdLevel level, BoundedAllpassStages& stages, double* signal, int numSamples)
{
#if VAPELLA_CHECKS_KERNEL_ENTRY
    for (int k = 0; k < stages.count; ++k)
    {
        if (stages.counter < BoundedAllpassStages::period)
            checkTapInRing ("runBoundedAllpass", stages.offset[k], stages.length[k]);

        checkTapInRing ("runBoundedAllpass",
                        farthestLfoTap (stages.depth[k], stages.delay[k], 1.0, stages.longest[k]), stages.length[k]);
    }
#endif

#if VAPELLA_WIDE_KERNELS
    if (level == SimdLevel::avx512)
        return stages.blend ? runAvx512<true> (stages, signal, numSamples) : runAvx512<false> (stages, signal, numSamples);

    if (level == SimdLevel::avx2)
        return stages.blend ? runAvx2<true> (stages, signal, numSamples) : runAvx2<false> (stages, signal, numSamples);
#else
    (void) level;
#endif

    return stages.blend ? runBaseline<true> (stages, signal, numSamples) : runBaseline<false> (stages, signal, numSamples);
}

} // namespace vapella
