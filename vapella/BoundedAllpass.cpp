#include "vapella/BoundedAllpass.h"

#include "vapella/SineTable.h"
#include "vapella/SweptAllpass.h"
#include "vapella/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vapella
{

void BoundedAllpassStages::fill (int k, const SweepBound& stageBound)
{
    const auto& c = stageBound.credit;
    credits.credit[k] = c.credit;
    credits.level[k] = c.level;
    credits.slow[k] = c.slow;
    credits.peak[k] = c.peak;
    credits.armedAt[k] = c.armedAt;
    credits.startLeft[k] = c.startLeft;
    credits.pending[k] = c.pending;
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
    b.credit.credit = credits.credit[k];
    b.credit.level = credits.level[k];
    b.credit.slow = credits.slow[k];
    b.credit.peak = credits.peak[k];
    b.credit.armedAt = credits.armedAt[k];
    b.credit.startLeft = credits.startLeft[k];
    b.credit.pending = credits.pending[k];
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

using Stages = BoundedAllpassStages;
constexpr int period = Stages::period;
static_assert (period == refreshSamples);
constexpr int most = Stages::most;

// roundedDown, lanes at a time.
template <int lanes>
VAPELLA_INLINE typename Lanes<lanes>::plain roundedDown (typename Lanes<lanes>::plain x)
{
    const auto whole = __builtin_convertvector (__builtin_convertvector (x, typename IntLanes<lanes>::type),
                                                typename Lanes<lanes>::plain);
    return whole > x ? whole - 1.0 : whole;
}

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
}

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
    return credit;
}

// Stores the lanes of credit where keep holds; the others stay as they are.
template <int lanes, typename Mask>
VAPELLA_INLINE void keepCredits (Stages::Credits& c, int first, const SweepCredit<typename Lanes<lanes>::plain>& credit, Mask keep)
{
    store<lanes> (c.credit + first, keep ? credit.credit : load<lanes> (c.credit + first));
    store<lanes> (c.level + first, keep ? credit.level : load<lanes> (c.level + first));
    store<lanes> (c.slow + first, keep ? credit.slow : load<lanes> (c.slow + first));
    store<lanes> (c.peak + first, keep ? credit.peak : load<lanes> (c.peak + first));
    store<lanes> (c.armedAt + first, keep ? credit.armedAt : load<lanes> (c.armedAt + first));
    store<lanes> (c.startLeft + first, keep ? credit.startLeft : load<lanes> (c.startLeft + first));
    store<lanes> (c.pending + first, keep ? credit.pending : load<lanes> (c.pending + first));
}

// Whether lane k's next span starts where its head does, at start: the head jumped, or
// never went beyond where it stands.
inline bool startsAtHead (const Stages& s, int k, double start)
{
    return s.afresh[k] || ! ((s.bySample[k] ? s.head[k] - s.period : s.reached[k]) > start);
}

// Starts lane k's refresh at tap, next being the next refresh's, its first sample writing
// position p: settles its credit and the scale of its reads, or readies it to be bounded
// sample by sample.
template <bool blend>
void startRefresh (Stages& s, int k, int p, LfoTap tap, LfoTap next)
{
    const auto* memory = s.memory[k];
    const auto length = s.length[k];
    const auto start = -headDelay (tap, blend);
    const auto from = startsAtHead (s, k, start) ? start : (s.bySample[k] ? s.head[k] - period : s.reached[k]);
    auto credit = creditOf (s.credits, k);
    s.afresh[k] = false;

    if (tap.offset >= period && headDelay (next, blend) >= period)
    {
        s.bySample[k] = false;
        s.scale[k] = settleRefresh (memory, length, p, tap, next, blend, from, s.increment[k], credit, s.reached[k]);
    }
    else
    {
        // Its reads reach samples the refresh itself writes: bounded sample by sample.
        const auto a = wrapped (p - tap.offset, length);
        const auto b = a == 0 ? length - 1 : a - 1;
        credit.startRefresh (memory[b] * memory[b] + memory[a] * memory[a], s.increment[k]);
        s.bySample[k] = true;
        s.head[k] = from;
        s.spanEnd[k] = period - headDelay (next, blend);
    }

    keepCredit (s.credits, k, credit);
}

// The normalised allpass of n samples of lane k in place, sample by sample, every position
// wrapped, reading at tap with weights scaled (see tapWeights).
template <bool blend>
void checkedStretch (const Stages& s, int k, double* samples, int w, int n, LfoTap tap)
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
        const auto y = blend ? memory[b] * weightB + memory[a] * weightA : memory[a] * weightA;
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
        y *= settle (credit, y * y, spanEnergy (memory, length, w - counter, head, to));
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

template <int lanes>
using Stretch = typename Lanes<lanes>::type[(std::size_t) (period / lanes)];

// The scaled reads of one whole stretch at read (blending with the sample before it).
template <int lanes, bool blend>
VAPELLA_INLINE void readStretch (Stretch<lanes>& y, const double* read, double weightA, double weightB)
{
    for (int j = 0; j < period / lanes; ++j)
    {
        if constexpr (blend)
            y[(std::size_t) j] = load<lanes> (read + j * lanes - 1) * weightB + load<lanes> (read + j * lanes) * weightA;
        else
            y[(std::size_t) j] = load<lanes> (read + j * lanes) * weightA;
    }
}

// The normalised allpass of one whole stretch from its reads: x becomes the output.
template <int lanes>
VAPELLA_INLINE void writeStretch (Stretch<lanes>& x, const Stretch<lanes>& y, double* written, double norm, double g)
{
    for (int j = 0; j < period / lanes; ++j)
    {
        const auto in = x[(std::size_t) j];
        store<lanes> (written + j * lanes, norm * in + g * y[(std::size_t) j]);
        x[(std::size_t) j] = norm * y[(std::size_t) j] - g * in;
    }
}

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

// Where a stretch written from w reads at offset: in 1 .. length, so that the reads lie in the
// ring and the mirror of its start past its end.
inline int readPosition (int w, int offset, int length)
{
    const auto a = w - offset;
    return a <= 0 ? a + length : a;
}

// Brings the mirror of lane k in step after writes at w .. w + n - 1 (wrapped).
inline void keepMirror (const Stages& s, int k, int w, int n)
{
    if (w < period || w + n > s.length[k])
        mirrorRingStart (s.memory[k], s.length[k]);
}

// n samples of lane k's refresh in force, counter samples along it, written from w.
template <int lanes, bool blend>
VAPELLA_INLINE void stretchOf (Stages& s, int k, double* samples, int w, int n, int counter, LfoTap tap, double scale)
{
    if (s.bySample[k])
    {
        bySampleStretch<blend> (s, k, samples, w, n, counter);
    }
    else if (n == period && w <= s.length[k] - period)
    {
        // Its reads precede its writes (the tap lies a refresh or more back).
        auto* memory = s.memory[k];
        double weightA, weightB;
        tapWeights<blend> ({ tap.offset, tap.fraction, scale }, weightA, weightB);
        Stretch<lanes> x, y;
        loadStretch<lanes> (x, samples);
        readStretch<lanes, blend> (y, memory + readPosition (w, tap.offset, s.length[k]), weightA, weightB);
        writeStretch<lanes> (x, y, memory + w, s.norm[k], s.gain[k]);
        storeStretch<lanes> (samples, x);
    }
    else
    {
        checkedStretch<blend> (s, k, samples, w, n, { tap.offset, tap.fraction, scale });
    }

    keepMirror (s, k, w, n);
}

// refreshSum of eight values a vector at a time, in the same tree.
template <int lanes>
VAPELLA_INLINE double sumAlong (const typename Lanes<lanes>::plain* values)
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

// blendLoss and readsEnergy a vector at a time: from is where the sample before a refresh's
// first read lies, the mirror past the ring's end reading on.
template <int lanes>
VAPELLA_INLINE double blendLossAlong (const double* from, double fraction)
{
    typename Lanes<lanes>::plain squares[8 / lanes];

    for (int j = 0; j < 8 / lanes; ++j)
    {
        const typename Lanes<lanes>::plain steps = load<lanes> (from + j * lanes + 1) - load<lanes> (from + j * lanes);
        squares[j] = steps * steps;
    }

    return (1.0 - fraction) * fraction * sumAlong<lanes> (squares);
}

template <int lanes, bool blend>
VAPELLA_INLINE double readsEnergyAlong (const double* from, double fraction)
{
    const auto weightA = blend ? 1.0 - fraction : 1.0;
    typename Lanes<lanes>::plain squares[8 / lanes];

    for (int j = 0; j < 8 / lanes; ++j)
    {
        const typename Lanes<lanes>::plain y = blend ? load<lanes> (from + j * lanes) * fraction + load<lanes> (from + j * lanes + 1) * weightA
                                                     : load<lanes> (from + j * lanes + 1) * weightA;
        squares[j] = y * y;
    }

    return sumAlong<lanes> (squares);
}

// The taps of one refresh of every lane.
struct Taps
{
    alignas (64) double fraction[most];
    alignas (32) int offset[most];

    LfoTap tap (int k) const { return { offset[k], fraction[k] }; }
};

template <int lanes>
using Phases = typename Lanes<lanes>::type[(std::size_t) (most / lanes)];

// drawLfoTaps for every lane, lanes at a time: lane by lane the same operations in the same
// order. phases move on by a refresh.
template <int lanes>
VAPELLA_INLINE void drawTaps (const Stages& s, Phases<lanes>& phases, Taps& taps)
{
    using Values = typename Lanes<lanes>::type;
    using Ints = typename IntLanes<lanes>::type;

    for (int c = 0; c < most; c += lanes)
    {
        auto phase = phases[(std::size_t) (c / lanes)] + load<lanes> (s.increment + c);

        // Once per LFO cycle: the floor goes lane by lane.
        if (anyLane (phase >= 1.0))
            for (int k = 0; k < lanes; ++k)
                if (phase[k] >= 1.0)
                    phase[k] -= std::floor (phase[k]);

        const auto index = __builtin_convertvector (phase * sinePhaseScale, Ints);
        Values sines;
        for (int k = 0; k < lanes; ++k)
            sines[k] = s.sine[index[k]];

        auto d = load<lanes> (s.depth + c) * sines + load<lanes> (s.delay + c);
        d = d <= 0.0 ? Values {} + 1.0 : d;
        const auto longest = load<lanes> (s.longest + c);
        d = d > longest ? longest : d;

        const auto whole = __builtin_convertvector (d, Ints);
        store<lanes> (taps.fraction + c, d - __builtin_convertvector (whole, Values));
        for (int k = 0; k < lanes; ++k)
            taps.offset[c + k] = whole[k];

        phases[(std::size_t) (c / lanes)] = phase;
    }
}

template <int lanes>
VAPELLA_INLINE typename Lanes<lanes>::type delaysOf (const Taps& taps, int c, bool blend)
{
    typename Lanes<lanes>::type delays;
    for (int k = 0; k < lanes; ++k)
        delays[k] = (double) taps.offset[c + k];
    return blend ? delays + load<lanes> (taps.fraction + c) : delays;
}

// group refreshes of every lane at taps[0 .. group - 1], taps[group] the one after them,
// through every stage. Where each of a lane's refreshes settles by its edge and reads only
// samples written before the group (a tap 8 (j + 1) + 1 samples back or more for refresh j),
// its credit runs lanes at a time ahead of the writes, and its reads and writes run stretch
// after stretch each as a whole; any other lane settles each refresh just before it.
template <int lanes, bool blend, int group>
VAPELLA_INLINE void runGroup (Stages& s, const Taps* taps, double* signal)
{
    using Values = typename Lanes<lanes>::type;
    using Plain = typename Lanes<lanes>::plain;
    const auto count = s.count;
    constexpr auto refreshes = (std::size_t) group;
    int positions[refreshes][most];
    alignas (64) double ahead[most];
    alignas (64) double scales[refreshes][most];

    for (int k = 0; k < count; ++k)
    {
        positions[0][k] = s.position[k];
        for (int j = 1; j < group; ++j)
            positions[j][k] = wrapped (positions[j - 1][k] + period, s.length[k]);
    }

    for (int k = 0; k < count; ++k)
    {
        auto edges = startsAtHead (s, k, -headDelay (taps[0].tap (k), blend));

        for (int j = 0; j < group && edges; ++j)
        {
            const auto margin = period * (j + 1);
            const auto tap = taps[j].tap (k), next = taps[j + 1].tap (k);
            edges = tap.offset > margin && next.offset > margin
                 && byEdge (tap, next, headDelay (tap, blend), headDelay (next, blend), true);
        }

        ahead[k] = edges ? 1.0 : 0.0;
    }

    for (int k = count; k < most; ++k)
        ahead[k] = 0.0;

    for (int c = 0; c < count; c += lanes)
    {
        const auto keep = load<lanes> (ahead + c) > 0.5;
        if (! anyLane (keep))
            continue;

        auto credit = creditsAt<lanes> (s.credits, c);
        const typename Lanes<lanes>::plain cycles = load<lanes> (s.increment + c);

        for (int j = 0; j < group; ++j)
        {
            const Plain still = period - delaysOf<lanes> (taps[j], c, blend);
            const Plain moved = period - delaysOf<lanes> (taps[j + 1], c, blend);
            const auto boundary = larger (roundedDown<lanes> (still), roundedDown<lanes> (moved));
            Plain beforeSquares {}, atSquares {}, losses {};

            for (int k = 0; k < lanes && c + k < count; ++k)
            {
                const auto* memory = s.memory[c + k];
                const auto length = s.length[c + k];
                const auto p = positions[j][c + k];
                const auto before = wrapped (p + (int) boundary[k] - 1, length);
                const auto at = before + 1 == length ? 0 : before + 1;
                beforeSquares[k] = memory[before] * memory[before];
                atSquares[k] = memory[at] * memory[at];

                if (blend)
                    losses[k] = blendLossAlong<lanes> (memory + readPosition (p, taps[j].offset[c + k], length) - 1,
                                                       taps[j].fraction[c + k]);
            }

            credit.startRefresh (beforeSquares + atSquares, cycles);
            auto surplus = edgeEnergy (still, moved, boundary, beforeSquares, atSquares);
            if (blend)
                surplus += losses;

            const auto wanting = credit.takeSurplus (surplus) & keep;
            store<lanes> (scales[j] + c, Values {} + 1.0);

            if (anyLane (wanting))
            {
                // Where the credit runs short, the reads are scaled to spend what is left.
                keepCredits<lanes> (s.credits, c, credit, keep);

                for (int k = 0; k < lanes; ++k)
                {
                    if (! wanting[k])
                        continue;

                    const auto lane = c + k;
                    auto one = creditOf (s.credits, lane);
                    const auto* from = s.memory[lane] + readPosition (positions[j][lane], taps[j].offset[lane], s.length[lane]) - 1;
                    scales[j][lane] = spendAll (one, readsEnergyAlong<lanes, blend> (from, taps[j].fraction[lane]), surplus[k]);
                    keepCredit (s.credits, lane, one);
                }

                credit = creditsAt<lanes> (s.credits, c);
            }
        }

        keepCredits<lanes> (s.credits, c, credit, keep);
    }

    Stretch<lanes> x[(std::size_t) group];

    for (int j = 0; j < group; ++j)
        loadStretch<lanes> (x[(std::size_t) j], signal + j * period);

    for (int k = 0; k < count; ++k)
    {
        auto* memory = s.memory[k];
        const auto length = s.length[k];
        auto straight = ahead[k] > 0.5;

        for (int j = 0; j < group; ++j)
            straight = straight && positions[j][k] <= length - period;

        if (straight)
        {
            // Every read of the lane before its writes, as within one stretch.
            Stretch<lanes> y[(std::size_t) group];

            for (int j = 0; j < group; ++j)
            {
                double weightA, weightB;
                tapWeights<blend> ({ taps[j].offset[k], taps[j].fraction[k], scales[j][k] }, weightA, weightB);
                readStretch<lanes, blend> (y[(std::size_t) j],
                                           memory + readPosition (positions[j][k], taps[j].offset[k], length), weightA,
                                           weightB);
            }

            for (int j = 0; j < group; ++j)
                writeStretch<lanes> (x[(std::size_t) j], y[(std::size_t) j], memory + positions[j][k], s.norm[k], s.gain[k]);

            s.reached[k] = -HUGE_VAL;
            s.bySample[k] = false;
            s.afresh[k] = false;
            s.scale[k] = scales[group - 1][k];
            keepMirror (s, k, positions[0][k], group * period);
            continue;
        }

        for (int j = 0; j < group; ++j)
        {
            auto* samples = signal + j * period;
            storeStretch<lanes> (samples, x[(std::size_t) j]);

            if (ahead[k] > 0.5)
            {
                s.reached[k] = -HUGE_VAL;
                s.bySample[k] = false;
                s.afresh[k] = false;
                s.scale[k] = scales[j][k];
            }
            else
            {
                startRefresh<blend> (s, k, positions[j][k], taps[j].tap (k), taps[j + 1].tap (k));
            }

            s.offset[k] = taps[j].offset[k];
            s.fraction[k] = taps[j].fraction[k];
            stretchOf<lanes, blend> (s, k, samples, positions[j][k], period, 0, taps[j].tap (k), s.scale[k]);
            loadStretch<lanes> (x[(std::size_t) j], samples);
        }
    }

    for (int j = 0; j < group; ++j)
        storeStretch<lanes> (signal + j * period, x[(std::size_t) j]);

    for (int k = 0; k < count; ++k)
        s.position[k] = wrapped (positions[group - 1][k] + period, s.length[k]);
}

template <int lanes, bool blend>
VAPELLA_INLINE void run (Stages& s, double* signal, int numSamples)
{
    // Four refreshes side by side where the registers hold them.
    constexpr int group = lanes == 8 ? 4 : 2;
    const auto count = s.count;

    // Idle lanes draw harmless taps: phase 0 reads the table's first entry.
    for (int k = count; k < most; ++k)
    {
        s.phase[k] = s.increment[k] = s.depth[k] = s.gain[k] = s.fraction[k] = 0.0;
        s.delay[k] = s.longest[k] = s.norm[k] = 1.0;
        s.offset[k] = s.position[k] = 0;
        s.length[k] = 1;
        s.memory[k] = nullptr;
    }

    // The next refresh's tap, drawn with the settings as they are now; phases runs one
    // refresh ahead of the tap in force.
    Phases<lanes> phases;
    for (int c = 0; c < most; c += lanes)
        phases[(std::size_t) (c / lanes)] = load<lanes> (s.phase + c);

    Taps next;
    drawTaps<lanes> (s, phases, next);
    auto counter = s.counter;

    auto step = [&] (int n)
    {
        for (int k = 0; k < count; ++k)
            s.position[k] = wrapped (s.position[k] + n, s.length[k]);
    };

    for (int i = 0; i < numSamples;)
    {
        if (counter >= period && numSamples - i >= group * period)
        {
            Taps taps[(std::size_t) group + 1];
            taps[0] = next;

            for (int j = 0; j < group; ++j)
            {
                if (j + 1 == group)
                    for (int c = 0; c < most; c += lanes)
                        store<lanes> (s.phase + c, phases[(std::size_t) (c / lanes)]);

                drawTaps<lanes> (s, phases, taps[j + 1]);
            }

            runGroup<lanes, blend, group> (s, taps, signal + i);
            next = taps[group];

            for (int k = 0; k < most; ++k)
            {
                s.offset[k] = taps[group - 1].offset[k];
                s.fraction[k] = taps[group - 1].fraction[k];
            }

            counter = period;
            i += group * period;
            continue;
        }

        if (counter >= period)
        {
            for (int k = 0; k < most; ++k)
            {
                s.offset[k] = next.offset[k];
                s.fraction[k] = next.fraction[k];
            }

            for (int c = 0; c < most; c += lanes)
                store<lanes> (s.phase + c, phases[(std::size_t) (c / lanes)]);

            const auto current = next;
            drawTaps<lanes> (s, phases, next);

            for (int k = 0; k < count; ++k)
                startRefresh<blend> (s, k, s.position[k], current.tap (k), next.tap (k));

            counter = 0;
        }

        const auto n = std::min (period - counter, numSamples - i);

        for (int k = 0; k < count; ++k)
            stretchOf<lanes, blend> (s, k, signal + i, s.position[k], n, counter, { s.offset[k], s.fraction[k] },
                                     s.scale[k]);

        step (n);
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
