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
static_assert (SweepBound::grouped >= lag, "a group's refreshes take every slot");

} // namespace

void BoundedAllpassStages::fill (int k, const SweepBound& stageBound)
{
    credits[k] = stageBound.credit;
    for (int s = 0; s < lag; ++s)
        losses[(slot + s) & (lag - 1)][k] = stageBound.losses[(stageBound.slot + s) & (lag - 1)];
    reached[k] = stageBound.reached;
    scale[k] = stageBound.scale;
    spanEnd[k] = stageBound.spanEnd;
    head[k] = stageBound.head;
    bySample[k] = stageBound.bySample;
    afresh[k] = stageBound.afresh;
    group[k] = stageBound.group;
}

SweepBound BoundedAllpassStages::take (int k) const
{
    SweepBound b;
    b.credit = credits[k];
    b.slot = slot;
    for (int s = 0; s < lag; ++s)
        b.losses[s] = losses[s][k];
    b.reached = reached[k];
    b.scale = scale[k];
    b.spanEnd = spanEnd[k];
    b.head = head[k];
    b.bySample = bySample[k];
    b.afresh = afresh[k];
    b.group = group[k];
    return b;
}

namespace
{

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
    auto credit = s.credits[k];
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

    s.credits[k] = credit;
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
    auto credit = s.credits[k];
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
    s.credits[k] = credit;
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

// The unscaled reads y of one whole stretch at read (blending with the sample before it),
// and where `summed`, their energy and that of the samples they end on, each summed as
// refreshSum sums.
template <int lanes, bool blend, bool summed = false>
VAPELLA_INLINE void readStretch (Stretch<lanes>& y, const double* read, LfoTap tap, double* reads = nullptr,
                                 double* cells = nullptr)
{
    double weightA, weightB;
    tapWeights<blend> (tap, weightA, weightB);
    Stretch<lanes> squares, endSquares;

    for (int j = 0; j < period / lanes; ++j)
    {
        const typename Lanes<lanes>::plain now = load<lanes> (read + j * lanes);

        if constexpr (blend)
            y[(std::size_t) j] = load<lanes> (read + j * lanes - 1) * weightB + now * weightA;
        else
            y[(std::size_t) j] = now * weightA;

        if constexpr (summed)
        {
            squares[(std::size_t) j] = y[(std::size_t) j] * y[(std::size_t) j];
            endSquares[(std::size_t) j] = now * now;
        }
    }

    if constexpr (summed)
    {
        *reads = sumAlong<lanes> (squares);
        *cells = sumAlong<lanes> (endSquares);
    }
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
    // Each read's delay, whole samples and fraction.
    alignas (64) double delay[most];
    alignas (64) double fraction[most];
    // Each read's sweptReadScale and its square.
    alignas (64) double stretch[most];
    alignas (64) double stretchSquare[most];
    alignas (32) int offset[most];

    LfoTap tap (int k) const { return { offset[k], fraction[k] }; }
};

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

    for (int c = 0; c < s.count; c += lanes)
    {
        Values phase = phases[(std::size_t) (c / lanes)] + load<lanes> (s.increment + c);

        // Once per LFO cycle: the floor goes lane by lane.
        if (anyOf (phase >= 1.0))
            for (int k = 0; k < lanes; ++k)
                if (phase[k] >= 1.0)
                    phase[k] -= std::floor (phase[k]);

        const auto d = lfoDelays<lanes> (s, c, phase);
        const auto whole = __builtin_convertvector (d, Ints);
        store<lanes> (taps.delay + c, d);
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

constexpr int grouped = SweepBound::grouped;

// Whether lane k may settle the refreshes at taps[0 .. grouped - 1] together, taps[grouped]
// the one after them: the span of the first starts at its head, each one's head moves less
// than a sample beyond a still one's (a whole read: a sample at most), and each reads only
// samples written before the first of them (a tap 8 (j + 1) + 1 samples back or more for
// refresh j, the sample after its reads included).
template <bool blend>
VAPELLA_INLINE bool groupable (const Stages& s, int k, const Taps* taps)
{
    // A blended head stands at the delay drawn: its whole samples and fraction add up to it.
    const auto headAt = [&] (int j) { return blend ? taps[j].delay[k] : (double) taps[j].offset[k]; };
    // A whole read's head may step by a sample: the cells then end one later or earlier.
    constexpr auto reach = blend ? 1.0 : 1.5;
    auto head = headAt (0);

    for (int j = 0; j < grouped; ++j)
    {
        const auto next = headAt (j + 1);
        const auto change = head - next;

        if (! (taps[j].offset[k] > period * (j + 1) && change < reach && change > -reach))
            return false;

        head = next;
    }

    return spanFrom (s, k, -headAt (0)) == -headAt (0);
}

// Settles lane k's group at taps[0 .. grouped], its first refresh writing from w (see
// groupable): its reads against the cells its heads pass, from the first head to the one
// after the group, each boundary cell weighted by its overlap. Where the credit covers them
// the reads stay whole; else all are scaled alike, so that the group spends all that is left.
// Leaves the unscaled reads in y, what each refresh counts as it begins in counted, and
// returns the scale.
template <int lanes, bool blend>
VAPELLA_INLINE double settleGroup (Stages& s, int k, int w, const Taps* taps, Stretch<lanes>* y, double* counted)
{
    const auto* memory = s.memory[k];
    const auto length = s.length[k];
    double passed[grouped], handed[grouped];
    // The energy of the eight cells the loudest of its refreshes' reads lie on.
    auto loudest = 0.0;
    auto handedAll = 0.0;
    auto a = readPosition (w, taps[0].offset[k], length);
    auto first = memory[a - 1];

    for (int j = 0; j < grouped; ++j)
    {
        const auto tap = taps[j].tap (k);
        const auto next = taps[j + 1].tap (k);
        double reads, ends;
        readStretch<lanes, blend, true> (y[j], memory + a, tap, &reads, &ends);

        // The next head lies in the cell before the next refresh's first read: one past the
        // sample after these reads where its offset is one nearer, at the last read's where
        // it is the same, and before that where it is one farther.
        const auto nextW = w + period * (j + 1);
        const auto nextA = readPosition (nextW >= length ? nextW - length : nextW, next.offset, length);
        const auto nextFirst = memory[nextA - 1];
        auto cellsPassed = ends;

        if (tap.offset > next.offset)
            cellsPassed += nextFirst * nextFirst;
        else if (tap.offset < next.offset)
            cellsPassed -= memory[a + 7] * memory[a + 7];

        if constexpr (blend)
            cellsPassed += tap.fraction * (first * first) - next.fraction * (nextFirst * nextFirst);

        passed[j] = cellsPassed;
        handed[j] = taps[j].stretchSquare[k] * reads;
        loudest = std::max (loudest, ends);
        handedAll += handed[j];
        a = nextA;
        first = nextFirst;
    }

    auto credit = s.credits[k];
    credit.startRefresh<grouped> (loudest / SweepCredit::cellsPerSpan, s.increment[k]);

    // During a start, what a refresh passes counts twice.
    const auto passes = credit.startLeft > 0.0 ? 2.0 : 1.0;
    auto total = 0.0;
    for (int j = 0; j < grouped; ++j)
    {
        counted[j] = passes * passed[j] - handed[j];
        total += counted[j];
    }

    auto scale = 1.0;

    if (credit.credit + total < 0.0 && handedAll > 0.0)
    {
        const auto available = std::max (0.0, credit.credit + total + handedAll);
        scale = std::sqrt (available / handedAll);
        const auto spent = available / handedAll;
        for (int j = 0; j < grouped; ++j)
            counted[j] = passes * passed[j] - spent * handed[j];
    }

    s.credits[k] = credit;
    return scale;
}

// One whole stretch of the normalised allpass in place at samples from its reads, scaled,
// written from written.
template <int lanes>
VAPELLA_INLINE void playStretch (double* __restrict samples, const Stretch<lanes>& reads, double scale,
                                 double* __restrict written, double norm, double g)
{
    Stretch<lanes> x;
    loadStretch<lanes> (x, samples);
    writeStretch<lanes> (x, reads, scale, written, norm, g);
    storeStretch<lanes> (samples, x);
}

// Lane k's refreshes at taps[0 .. refreshes - 1], the last one's first `last` samples (a
// whole one or part of it), on signal in place; taps[refreshes] is the one after them, and
// drawAhead() draws the ones after that up to taps[refreshes + grouped - 1], as they would be
// drawn with these settings. A refresh goes on with a group begun in a call before, begins a
// group, or settles alone (see startRefresh). A group's refresh whole and straight in the
// ring plays as one vector step, any other as stretchOf plays it.
template <int lanes, bool blend, typename DrawAhead>
VAPELLA_INLINE void runLane (Stages& s, int k, const Taps* taps, int refreshes, int last, double* signal,
                             const DrawAhead& drawAhead)
{
    auto* memory = s.memory[k];
    const auto length = s.length[k];
    const auto norm = s.norm[k];
    const auto g = s.gain[k];
    auto& group = s.group[k];
    auto w = s.position[k];
    auto j = 0;

    // A group's refresh at tap, its reads scaled by scale, the run's j-th: from reads y where
    // they were taken, else from the ring.
    const auto play = [&] (LfoTap tap, double scale, const Stretch<lanes>* y)
    {
        const auto n = j + 1 < refreshes ? period : last;
        auto* samples = signal + j * period;
        s.losses[(s.slot + j) & (lag - 1)][k] = 0.0;

        if (n == period && w <= length - period)
        {
            if (y != nullptr)
                playStretch<lanes> (samples, *y, scale, memory + w, norm, g);
            else
            {
                Stretch<lanes> reads;
                readStretch<lanes, blend> (reads, memory + readPosition (w, tap.offset, length), tap);
                playStretch<lanes> (samples, reads, scale, memory + w, norm, g);
            }

            if (w < period)
                mirrorRingStart (memory, length);
        }
        else
        {
            s.bySample[k] = false;
            s.scale[k] = scale;
            s.offset[k] = tap.offset;
            s.fraction[k] = tap.fraction;
            stretchOf<blend> (s, k, samples, w, n, 0);
        }

        w = wrapped (w + n, length);
        ++j;
    };

    // A group begun in a call before goes on while its taps are those it was settled for:
    // new LFO settings end it.
    while (group.left > 0 && j < refreshes)
    {
        const auto tap = taps[j].tap (k);
        const auto at = grouped - 1 - group.left;

        if (group.offset[at] != tap.offset || group.fraction[at] != tap.fraction)
        {
            group.left = 0;
            break;
        }

        --group.left;
        s.credits[k].credit += group.counted[at];
        play (tap, group.scale * taps[j].stretch[k], nullptr);
    }

    while (j < refreshes)
    {
        const auto tap = taps[j].tap (k);
        const auto begins = ((group.phase + j) & (grouped - 1)) == 0;

        if (begins && j + grouped > refreshes)
            drawAhead();

        if (! (begins && groupable<blend> (s, k, taps + j)))
        {
            const auto n = j + 1 < refreshes ? period : last;
            startRefresh<blend> (s, k, w, tap, taps[j + 1].tap (k), (s.slot + j) & (lag - 1), taps[j].stretch[k],
                                 taps[j].stretchSquare[k]);
            s.offset[k] = tap.offset;
            s.fraction[k] = tap.fraction;
            stretchOf<blend> (s, k, signal + j * period, w, n, 0);
            w = wrapped (w + n, length);
            ++j;
            continue;
        }

        Stretch<lanes> y[grouped];
        double counted[grouped];
        group.scale = settleGroup<lanes, blend> (s, k, w, taps + j, y, counted);
        s.reached[k] = -HUGE_VAL;
        s.bySample[k] = false;
        s.afresh[k] = false;

        // Its refreshes in this call play from the reads taken; the rest wait for the next.
        const auto first = j;
        const auto here = std::min (grouped, refreshes - j);

        if (here == grouped && (first + grouped < refreshes || last == period) && w <= length - grouped * period)
        {
            // All of it, straight in the ring: one vector step a refresh.
            auto credit = s.credits[k].credit;
            const auto scale = group.scale;
            double scales[grouped];
            for (int r = 0; r < grouped; ++r)
            {
                credit += counted[r];
                scales[r] = scale * taps[first + r].stretch[k];
            }

            for (int r = 0; r < grouped; ++r)
                playStretch<lanes> (signal + (first + r) * period, y[r], scales[r], memory + w + r * period, norm, g);

            s.credits[k].credit = credit;
            for (int slot = 0; slot < lag; ++slot)
                s.losses[slot][k] = 0.0;

            if (w < grouped * period)
                mirrorRingStart (memory, length);

            w = wrapped (w + grouped * period, length);
            j += grouped;
            group.left = 0;
            continue;
        }

        for (int r = 0; r < here; ++r)
        {
            s.credits[k].credit += counted[r];
            play (taps[first + r].tap (k), group.scale * taps[first + r].stretch[k], y + r);
        }

        for (int r = here; r < grouped; ++r)
        {
            group.offset[r - 1] = taps[first + r].offset[k];
            group.fraction[r - 1] = taps[first + r].fraction[k];
            group.counted[r - 1] = counted[r];
        }

        group.left = grouped - here;
    }

    group.phase = (group.phase + refreshes) & (grouped - 1);
    s.offset[k] = taps[refreshes - 1].offset[k];
    s.fraction[k] = taps[refreshes - 1].fraction[k];
    s.position[k] = w;
}

template <int lanes, bool blend>
VAPELLA_INLINE void run (Stages& s, double* signal, int numSamples)
{
    // Up to chunk refreshes at a time, stage after stage; the LFOs of every stage are drawn
    // together, and a group's worth beyond the chunk where a group needs them.
    constexpr int chunk = 16;
    const auto count = s.count;

    // Idle lanes draw harmless taps: phase 0 reads the table's first entry.
    for (int k = count; k < most; ++k)
    {
        s.phase[k] = s.increment[k] = s.depth[k] = 0.0;
        s.delay[k] = s.longest[k] = 1.0;
    }

    // phases stands one refresh ahead of the tap in force, at next's; only the vectors that
    // hold a stage are drawn.
    Phases<lanes> phases, delays;
    for (int c = 0; c < count; c += lanes)
    {
        phases[(std::size_t) (c / lanes)] = load<lanes> (s.phase + c);
        delays[(std::size_t) (c / lanes)] = lfoDelays<lanes> (s, c, phases[(std::size_t) (c / lanes)]);
    }

    // taps[0] is the next refresh's.
    Taps taps[chunk + grouped];
    drawTaps<lanes> (s, phases, delays, taps[0]);
    auto counter = s.counter;
    auto i = 0;

    // The rest of the refresh in force.
    if (counter < period)
    {
        const auto n = std::min (period - counter, numSamples);

        for (int k = 0; k < count; ++k)
        {
            stretchOf<blend> (s, k, signal, s.position[k], n, counter);
            s.position[k] = wrapped (s.position[k] + n, s.length[k]);
        }

        counter += n;
        i = n;
    }

    while (i < numSamples)
    {
        const auto refreshes = std::min (chunk, (numSamples - i + period - 1) / period);
        const auto last = std::min (period, numSamples - i - (refreshes - 1) * period);

        for (int j = 0; j < refreshes; ++j)
        {
            if (j + 1 == refreshes)
                for (int c = 0; c < count; c += lanes)
                    store<lanes> (s.phase + c, phases[(std::size_t) (c / lanes)]);

            drawTaps<lanes> (s, phases, delays, taps[j + 1]);
        }

        // Drawn only where a group starting near the chunk's end needs them.
        auto drawnAhead = false;
        const auto drawAhead = [&]
        {
            if (drawnAhead)
                return;

            Phases<lanes> phasesAhead, delaysAhead;
            for (int c = 0; c < count; c += lanes)
            {
                phasesAhead[(std::size_t) (c / lanes)] = phases[(std::size_t) (c / lanes)];
                delaysAhead[(std::size_t) (c / lanes)] = delays[(std::size_t) (c / lanes)];
            }

            for (int j = refreshes; j + 1 < refreshes + grouped; ++j)
                drawTaps<lanes> (s, phasesAhead, delaysAhead, taps[j + 1]);

            drawnAhead = true;
        };

        for (int k = 0; k < count; ++k)
        {
            // The next stage's first group of reads is asked for while this one plays: its
            // ring has gone cold since its last call (a prefetch past its end is harmless).
            if (k + 1 < count)
            {
                const auto next = k + 1;
                const auto first = readPosition (s.position[next], taps[0].offset[next], s.length[next]);
                const auto* reads = s.memory[next] + first - 1;
                for (int ahead = 0; ahead <= grouped * period; ahead += 8)
                    __builtin_prefetch (reads + ahead);
            }

            runLane<lanes, blend> (s, k, taps, refreshes, last, signal + i, drawAhead);
        }

        s.slot = (s.slot + refreshes) & (lag - 1);
        counter = last;
        i += (refreshes - 1) * period + last;

        if (i < numSamples)
            taps[0] = taps[refreshes];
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
