#include "vapella/SweptAllpass.h"

#include "vapella/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace vapella
{

namespace
{

constexpr int period = SweptAllpassRun::period;

// One stretch sample by sample, every position wrapped: for stretches that cross the end of
// the ring or read samples written within the stretch itself. b is one sample older than a.
template <bool blend, AllpassForm form>
void checkedStretch (const double* input, double* out, double* memory, int length, int w, int count, LfoTap tap,
                     double g, double k)
{
    auto a = w - tap.offset;
    if (a < 0)
        a += length;

    auto b = a - 1;
    if (b < 0)
        b += length;

    double weightA, weightB;
    tapWeights<blend> (tap, weightA, weightB);

    for (int i = 0; i < count; ++i)
    {
        double y;

        if constexpr (blend)
            y = memory[b] * weightB + memory[a] * weightA;
        else
            y = memory[a] * weightA;

        out[i] = allpassStep<form> (input[i], y, g, k, memory[w]);

        if (++w == length)
            w = 0;
        if (++a == length)
            a = 0;
        if (++b == length)
            b = 0;
    }
}

template <int lanes>
using Stretch = typename Lanes<lanes>::type[(std::size_t) (period / lanes)];

// The delayed samples y of one stretch, read at read and (blend) the sample before it.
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

// The allpass of one stretch from its delayed samples: what the form writes goes into the
// ring and x becomes the output.
template <int lanes, AllpassForm form>
VAPELLA_INLINE void writeStretch (Stretch<lanes>& x, const Stretch<lanes>& y, double* written, double g, double k)
{
    for (int j = 0; j < period / lanes; ++j)
    {
        typename Lanes<lanes>::type v;
        x[(std::size_t) j] = allpassStep<form> (x[(std::size_t) j], y[(std::size_t) j], g, k, v);
        store<lanes> (written + j * lanes, v);
    }
}

// One whole stretch on the samples x held in registers, x becoming the output: all reads of
// the stretch before any write, which with a stretch's reads behind its writes changes
// nothing and lets the loads run ahead.
template <int lanes, bool blend, AllpassForm form>
VAPELLA_INLINE void straightInRegisters (Stretch<lanes>& x, const double* read, double* written, double weightA,
                                         double weightB, double g, double k)
{
    Stretch<lanes> y;
    readStretch<lanes, blend> (y, read, weightA, weightB);
    writeStretch<lanes, form> (x, y, written, g, k);
}

template <int lanes, bool blend, AllpassForm form>
VAPELLA_INLINE void straightStretch (const double* input, double* out, const double* read, double* written, LfoTap tap,
                                     double g, double k)
{
    Stretch<lanes> x;

    for (int j = 0; j < period / lanes; ++j)
        x[(std::size_t) j] = load<lanes> (input + j * lanes);

    double weightA, weightB;
    tapWeights<blend> (tap, weightA, weightB);
    straightInRegisters<lanes, blend, form> (x, read, written, weightA, weightB, g, k);

    for (int j = 0; j < period / lanes; ++j)
        store<lanes> (out + j * lanes, x[(std::size_t) j]);
}

template <int lanes, bool blend, AllpassForm form>
VAPELLA_INLINE void stretches (const SweptAllpassRun& run, const LfoTap* taps, int count, int samples)
{
    const auto* input = run.input;
    auto* out = run.output;
    auto* memory = run.memory;
    const auto length = run.length;
    const auto g = run.gain;
    const auto through = run.through;
    auto w = run.position;

    for (int k = 0, i = 0; k < count; ++k, i += period)
    {
        const auto tap = taps[k];
        const auto n = std::min (period, samples - i);
        auto a = w - tap.offset;
        if (a < 0)
            a += length;

        // Straight: whole, no position wraps, and the reads (a - 1 .. a + 7) all precede the
        // writes in time: an offset below the period would read the stretch's own writes.
        if (n == period && tap.offset >= period && a >= 1 && a <= length - period && w <= length - period)
            straightStretch<lanes, blend, form> (input + i, out + i, memory + a, memory + w, tap, g, through);
        else
            checkedStretch<blend, form> (input + i, out + i, memory, length, w, n, tap, g, through);

        w += n;
        if (w >= length)
            w -= length;
    }
}

template <bool blend, AllpassForm form>
void stretchesBaseline (const SweptAllpassRun& run, const LfoTap* taps, int count, int samples)
{
    stretches<2, blend, form> (run, taps, count, samples);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define VAPELLA_WIDE_KERNELS 1

template <bool blend, AllpassForm form>
__attribute__ ((target ("avx2"))) void stretchesAvx2 (const SweptAllpassRun& run, const LfoTap* taps, int count,
                                                      int samples)
{
    stretches<4, blend, form> (run, taps, count, samples);
}

template <bool blend, AllpassForm form>
__attribute__ ((target ("avx512f"))) void stretchesAvx512 (const SweptAllpassRun& run, const LfoTap* taps, int count,
                                                           int samples)
{
    stretches<8, blend, form> (run, taps, count, samples);
}
#else
 #define VAPELLA_WIDE_KERNELS 0
#endif

template <bool blend, AllpassForm form>
void stretchesAtLevel (SimdLevel level, const SweptAllpassRun& run, const LfoTap* taps, int count, int samples)
{
#if VAPELLA_WIDE_KERNELS
    if (level == SimdLevel::avx512)
        return stretchesAvx512<blend, form> (run, taps, count, samples);

    if (level == SimdLevel::avx2)
        return stretchesAvx2<blend, form> (run, taps, count, samples);
#else
    (void) level;
#endif

    stretchesBaseline<blend, form> (run, taps, count, samples);
}

#if defined(__GNUC__)
 #define VAPELLA_TOGETHER_KERNELS 1

// The stages of a run together, one lane each (lanes beyond the count idle), so that the
// refreshes, read positions and position steps of all of them take a few vector steps.
constexpr int stageLanes = maxSweptStagesTogether;
typedef int StageInts __attribute__ ((vector_size (stageLanes * sizeof (int))));

// The taps of one refresh of every lane, with their weights (see tapWeights).
struct StageTaps
{
    alignas (64) double weightA[stageLanes];
    alignas (64) double weightB[stageLanes];
    alignas (64) double fraction[stageLanes];
    StageInts offset;

    LfoTap tap (int k) const { return { offset[k], fraction[k] }; }

    template <bool blend>
    void setWeights (int k)
    {
        tapWeights<blend> (tap (k), weightA[k], weightB[k]);
    }
};

// A run in progress: the stages, and the taps in force and the write positions held as
// vectors.
struct StageLanes
{
    // Filled from the stages without being zeroed first: at small blocks a run is short
    // enough for that to show.
    explicit StageLanes (SweptAllpassStages& run)
        : stages (run)
    {
        std::memcpy (&current.offset, run.offset, sizeof (current.offset));
        std::memcpy (&position, run.position, sizeof (position));
        std::memcpy (&length, run.length, sizeof (length));
        std::memcpy (current.fraction, run.fraction, sizeof (current.fraction));
    }

    SweptAllpassStages& stages;
    StageTaps current;
    StageInts position, length;
};

// Where the stretches written from positions w read at offset: a in 1 .. length, so that
// a - 1 .. a + 7 lie in the ring and the mirror of its start past its end (a read starting
// at the ring's start starts in the mirror, the sample before it being the ring's last).
VAPELLA_INLINE StageInts readPositions (const StageLanes& s, StageInts w, StageInts offset)
{
    const auto a = w - offset;
    return a <= 0 ? a + s.length : a;
}

// Brings the mirror of lane k in step after writes that began at w, within the ring.
VAPELLA_INLINE void keepMirror (const StageLanes& s, int k, int w)
{
    if (w < period)
        mirrorRingStart (s.stages.memory[k], s.length[k]);
}

// A stretch of n samples of lane k sample by sample, the mirror brought in step after it.
template <bool blend, AllpassForm form>
VAPELLA_INLINE void checkedInRing (const StageLanes& s, int k, double* samples, int w, int n, LfoTap tap)
{
    auto* memory = s.stages.memory[k];
    const auto length = s.length[k];
    checkedStretch<blend, form> (samples, samples, memory, length, w, n, tap, s.stages.gain[k], s.stages.through[k]);

    if (w < period || w + n > length)
        mirrorRingStart (memory, length);
}

// A value of every lane, held in registers through a run: the LFO phases. Kept in memory,
// each refresh would wait for the last one's stores to reach its loads.
template <int lanes>
using StageValues = typename Lanes<lanes>::type[(std::size_t) (stageLanes / lanes)];

// drawLfoTaps for every lane, lanes at a time: lane by lane the same operations in the same
// order.
template <int lanes, bool blend>
VAPELLA_INLINE void drawTogether (StageLanes& s, StageValues<lanes>& phases, const double* sine, StageTaps& taps)
{
    typename IntLanes<lanes>::type offsets[(std::size_t) (stageLanes / lanes)];

    for (int c = 0; c < stageLanes; c += lanes)
    {
        auto phase = phases[(std::size_t) (c / lanes)] + load<lanes> (s.stages.increment + c);

        // Once per LFO cycle: the floor goes lane by lane.
        if (anyOf (phase >= 1.0))
            for (int k = 0; k < lanes; ++k)
                if (phase[k] >= 1.0)
                    phase[k] -= std::floor (phase[k]);

        const auto index = __builtin_convertvector (phase * sinePhaseScale, typename IntLanes<lanes>::type);
        typename Lanes<lanes>::type sines;

        for (int k = 0; k < lanes; ++k)
            sines[k] = sine[index[k]];

        auto d = load<lanes> (s.stages.depth + c) * sines + load<lanes> (s.stages.delay + c);
        d = d <= 0.0 ? typename Lanes<lanes>::type {} + 1.0 : d;
        const auto longest = load<lanes> (s.stages.longest + c);
        d = d > longest ? longest : d;

        const auto whole = __builtin_convertvector (d, typename IntLanes<lanes>::type);
        const auto fraction = d - __builtin_convertvector (whole, typename Lanes<lanes>::type);
        offsets[(std::size_t) (c / lanes)] = whole;
        store<lanes> (taps.fraction + c, fraction);

        store<lanes> (taps.weightB + c, fraction);
        store<lanes> (taps.weightA + c, blend ? 1.0 - fraction : typename Lanes<lanes>::type {} + 1.0);
        phases[(std::size_t) (c / lanes)] = phase;
    }

    std::memcpy (&taps.offset, offsets, sizeof (taps.offset));
}

// One stretch of every stage in turn on the samples at stretch (n of them), at the taps in
// force, each stage running straight where it can (see runSweptAllpassTogether).
template <int lanes, bool blend, AllpassForm form>
VAPELLA_INLINE void oneStretch (StageLanes& s, int count, double* stretch, int n)
{
    constexpr auto parts = (std::size_t) (period / lanes);

    if (n < period)
    {
        for (int k = 0; k < count; ++k)
            checkedInRing<blend, form> (s, k, stretch, s.position[k], n, s.current.tap (k));
        return;
    }

    // Straight: the writes do not wrap, and the reads (a - 1 .. a + 7, across the end into the
    // mirror) all precede the writes in time: an offset below the period would read the
    // stretch's own writes.
    const auto reads = readPositions (s, s.position, s.current.offset);
    const auto straight = (s.current.offset >= period) & (s.position <= s.length - period);

    Stretch<lanes> x;

    for (int j = 0; j < (int) parts; ++j)
        x[(std::size_t) j] = load<lanes> (stretch + j * lanes);

    for (int k = 0; k < count; ++k)
    {
        auto* memory = s.stages.memory[k];

        if (straight[k])
        {
            straightInRegisters<lanes, blend, form> (x, memory + reads[k], memory + s.position[k], s.current.weightA[k],
                                                     s.current.weightB[k], s.stages.gain[k], s.stages.through[k]);
            keepMirror (s, k, s.position[k]);
        }
        else
        {
            for (int j = 0; j < (int) parts; ++j)
                store<lanes> (stretch + j * lanes, x[(std::size_t) j]);

            checkedInRing<blend, form> (s, k, stretch, s.position[k], n, s.current.tap (k));

            for (int j = 0; j < (int) parts; ++j)
                x[(std::size_t) j] = load<lanes> (stretch + j * lanes);
        }
    }

    for (int j = 0; j < (int) parts; ++j)
        store<lanes> (stretch + j * lanes, x[(std::size_t) j]);
}

// group whole stretches, each starting at a refresh with its taps, through every stage. A
// stage whose stretches all run straight and read only samples written before the group
// (offset at least 8 (j + 1) for stretch j) takes them side by side, so that their chains of
// dependent operations overlap; any other stage takes them one after the other.
template <int lanes, bool blend, AllpassForm form, int group>
VAPELLA_INLINE void stretchGroup (StageLanes& s, const StageTaps* taps, int count, double* stretches)
{
    constexpr auto parts = (std::size_t) (period / lanes);
    constexpr auto stretchCount = (std::size_t) group;
    StageInts positions[stretchCount], reads[stretchCount], straight[stretchCount];
    auto together = StageInts {} == 0;

    // The smallest write position of each lane, which tells whether the group writes the
    // start of the ring.
    auto firstWrite = s.length;

    for (int j = 0; j < group; ++j)
    {
        auto w = j == 0 ? s.position : positions[(std::size_t) j - 1] + period;
        w = w >= s.length ? w - s.length : w;
        const auto writesInRing = w <= s.length - period;
        straight[(std::size_t) j] = (taps[j].offset >= period) & writesInRing;
        together &= (taps[j].offset >= (j + 1) * period) & writesInRing;
        firstWrite = w < firstWrite ? w : firstWrite;
        positions[(std::size_t) j] = w;
        reads[(std::size_t) j] = readPositions (s, w, taps[j].offset);
    }

    Stretch<lanes> x[stretchCount];

    for (int j = 0; j < group; ++j)
        for (int p = 0; p < (int) parts; ++p)
            x[(std::size_t) j][(std::size_t) p] = load<lanes> (stretches + j * period + p * lanes);

    for (int k = 0; k < count; ++k)
    {
        auto* memory = s.stages.memory[k];

        // Held here: read again after each store, they would be loaded again (the stores could
        // reach them for all the compiler knows).
        const auto g = s.stages.gain[k];
        const auto through = s.stages.through[k];

        if (together[k])
        {
            Stretch<lanes> y[stretchCount];

            // Every read of the stage before its writes, as within one stretch.
            for (int j = 0; j < group; ++j)
                readStretch<lanes, blend> (y[(std::size_t) j], memory + reads[(std::size_t) j][k], taps[j].weightA[k],
                                           taps[j].weightB[k]);

            for (int j = 0; j < group; ++j)
                writeStretch<lanes, form> (x[(std::size_t) j], y[(std::size_t) j], memory + positions[(std::size_t) j][k], g,
                                           through);

            // Its reads are done: the mirror can follow all of its writes at once.
            keepMirror (s, k, firstWrite[k]);

            continue;
        }

        for (int j = 0; j < group; ++j)
        {
            auto& stretch = x[(std::size_t) j];

            if (straight[(std::size_t) j][k])
            {
                straightInRegisters<lanes, blend, form> (stretch, memory + reads[(std::size_t) j][k],
                                                         memory + positions[(std::size_t) j][k], taps[j].weightA[k],
                                                         taps[j].weightB[k], g, through);
                keepMirror (s, k, positions[(std::size_t) j][k]);
                continue;
            }

            auto* samples = stretches + j * period;

            for (int p = 0; p < (int) parts; ++p)
                store<lanes> (samples + p * lanes, stretch[(std::size_t) p]);

            checkedInRing<blend, form> (s, k, samples, positions[(std::size_t) j][k], period, taps[j].tap (k));

            for (int p = 0; p < (int) parts; ++p)
                stretch[(std::size_t) p] = load<lanes> (samples + p * lanes);
        }
    }

    for (int j = 0; j < group; ++j)
        for (int p = 0; p < (int) parts; ++p)
            store<lanes> (stretches + j * period + p * lanes, x[(std::size_t) j][(std::size_t) p]);
}

template <int lanes, bool blend, AllpassForm form>
VAPELLA_INLINE void together (SweptAllpassStages& stages, double* signal, int numSamples)
{
    // Four stretches side by side where the registers hold them.
    constexpr int group = lanes == 8 ? 4 : 2;
    const auto count = stages.count;

    // Idle lanes draw harmless taps: phase 0 reads the table's first entry.
    for (int k = count; k < stageLanes; ++k)
    {
        stages.phase[k] = stages.increment[k] = stages.depth[k] = stages.gain[k] = stages.through[k] = stages.fraction[k] = 0.0;
        stages.delay[k] = stages.longest[k] = 1.0;
        stages.offset[k] = stages.position[k] = 0;
        stages.length[k] = 1;
        stages.memory[k] = nullptr;
    }

    StageLanes s (stages);
    StageValues<lanes> phases;
    const auto* sine = stages.sine;

    for (int k = 0; k < stageLanes; ++k)
        s.current.setWeights<blend> (k);

    for (int c = 0; c < stageLanes; c += lanes)
        phases[(std::size_t) (c / lanes)] = load<lanes> (stages.phase + c);

    // The stages share their refresh counter: it is kept here and handed back at the end.
    auto counter = stages.counter;

    auto step = [&] (int n)
    {
        s.position += n;
        s.position = s.position >= s.length ? s.position - s.length : s.position;
    };

    for (int i = 0; i < numSamples;)
    {
        if (counter >= period && numSamples - i >= group * period)
        {
            StageTaps taps[(std::size_t) group];

            for (auto& t : taps)
                drawTogether<lanes, blend> (s, phases, sine, t);

            stretchGroup<lanes, blend, form, group> (s, taps, count, signal + i);
            s.current = taps[group - 1];

            for (int j = 0; j < group; ++j)
                step (period);

            counter = period;
            i += group * period;
            continue;
        }

        if (counter >= period)
        {
            drawTogether<lanes, blend> (s, phases, sine, s.current);
            counter = 0;
        }

        const auto n = std::min (period - counter, numSamples - i);
        oneStretch<lanes, blend, form> (s, count, signal + i, n);
        step (n);
        counter += n;
        i += n;
    }

    for (int c = 0; c < stageLanes; c += lanes)
        store<lanes> (stages.phase + c, phases[(std::size_t) (c / lanes)]);

    std::memcpy (stages.offset, &s.current.offset, sizeof (s.current.offset));
    std::memcpy (stages.fraction, s.current.fraction, sizeof (s.current.fraction));
    std::memcpy (stages.position, &s.position, sizeof (s.position));
    stages.counter = counter;
}

template <bool blend, AllpassForm form>
void togetherBaseline (SweptAllpassStages& stages, double* signal, int numSamples)
{
    together<2, blend, form> (stages, signal, numSamples);
}

 #if VAPELLA_WIDE_KERNELS
template <bool blend, AllpassForm form>
__attribute__ ((target ("avx2"))) void togetherAvx2 (SweptAllpassStages& stages, double* signal, int numSamples)
{
    together<4, blend, form> (stages, signal, numSamples);
}

template <bool blend, AllpassForm form>
__attribute__ ((target ("avx512f"))) void togetherAvx512 (SweptAllpassStages& stages, double* signal, int numSamples)
{
    together<8, blend, form> (stages, signal, numSamples);
}
 #endif

template <bool blend, AllpassForm form>
void togetherAtLevel (SimdLevel level, SweptAllpassStages& stages, double* signal, int numSamples)
{
 #if VAPELLA_WIDE_KERNELS
    if (level == SimdLevel::avx512)
        return togetherAvx512<blend, form> (stages, signal, numSamples);

    if (level == SimdLevel::avx2)
        return togetherAvx2<blend, form> (stages, signal, numSamples);
 #else
    (void) level;
 #endif

    togetherBaseline<blend, form> (stages, signal, numSamples);
}
#else
 #define VAPELLA_TOGETHER_KERNELS 0
#endif

} // namespace

void runSweptAllpass (SimdLevel level, bool blend, const SweptAllpassRun& run, const LfoTap* taps, int stretchCount,
                      int samples)
{
#if VAPELLA_CHECKS_KERNEL_ENTRY
    for (int k = 0; k < stretchCount; ++k)
        checkTapInRing ("runSweptAllpass", taps[k].offset, run.length);
#endif

    constexpr auto schroeder = AllpassForm::schroeder;
    constexpr auto normalised = AllpassForm::normalised;

    if (run.form == normalised)
        return blend ? stretchesAtLevel<true, normalised> (level, run, taps, stretchCount, samples)
                     : stretchesAtLevel<false, normalised> (level, run, taps, stretchCount, samples);

    return blend ? stretchesAtLevel<true, schroeder> (level, run, taps, stretchCount, samples)
                 : stretchesAtLevel<false, schroeder> (level, run, taps, stretchCount, samples);
}

} // namespace vapella

namespace vapella
{

bool runSweptAllpassTogether (SimdLevel level, bool blend, SweptAllpassStages& stages, double* signal, int numSamples)
{
#if VAPELLA_CHECKS_KERNEL_ENTRY
    // The taps in force, and every tap the lanes' LFOs can draw.
    for (int k = 0; k < stages.count; ++k)
    {
        if (stages.counter < SweptAllpassRun::period)
            checkTapInRing ("runSweptAllpassTogether", stages.offset[k], stages.length[k]);

        checkTapInRing ("runSweptAllpassTogether",
                        farthestLfoTap (stages.depth[k], stages.delay[k], 1.0, stages.longest[k]), stages.length[k]);
    }
#endif

#if VAPELLA_TOGETHER_KERNELS
    constexpr auto schroeder = AllpassForm::schroeder;
    constexpr auto normalised = AllpassForm::normalised;

    if (stages.form == normalised)
        blend ? togetherAtLevel<true, normalised> (level, stages, signal, numSamples)
              : togetherAtLevel<false, normalised> (level, stages, signal, numSamples);
    else
        blend ? togetherAtLevel<true, schroeder> (level, stages, signal, numSamples)
              : togetherAtLevel<false, schroeder> (level, stages, signal, numSamples);

    return true;
#else
    (void) level, (void) blend, (void) stages, (void) signal, (void) numSamples;
    return false;
#endif
}

} // namespace vapella
