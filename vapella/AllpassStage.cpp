#include "vapella/AllpassStage.h"

#include "vapella/LfoStretches.h"
#include "vapella/SineTable.h"
#include "vapella/SweptAllpass.h"
#include "vapella/SweptReadBound.h"
#include "vapella/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vapella
{

namespace
{

// A stretch of the allpass in form whose reads and writes do not overlap, two samples per
// vector step; or one sample whose read is the sample it overwrites.
template <AllpassForm form>
void allpassStretch (const double* input, const double* delayed, double* written, double* out, int count, double g,
                     double k)
{
    int i = 0;

#if VAPELLA_SSE2
    for (; i + 2 <= count; i += 2)
    {
        __m128d v;
        const auto y = allpassStep<form> (_mm_loadu_pd (input + i), _mm_loadu_pd (delayed + i), g, k, v);
        _mm_storeu_pd (written + i, v);
        _mm_storeu_pd (out + i, y);
    }
#endif

    for (; i < count; ++i)
        out[i] = allpassStep<form> (input[i], delayed[i], g, k, written[i]);
}

// The normalised allpass over a stretch whose reads y are taken already and lie apart from
// its writes: each sample alone, so it vectorises at any width with the same bits.
VAPELLA_LOOP void normalisedStretch (const double* y, const double* input, double* written, double* out, int count,
                                     double k, double g)
{
    for (int j = 0; j < count; ++j)
    {
        const auto x = input[j];
        written[j] = k * x + g * y[j];
        out[j] = k * y[j] - g * x;
    }
}

// The reads of refreshLanes refreshes side by side: lane r reads from memory[at[r]] on
// (blending with the sample before), weighted by weightA[r] and weightB[r], into reads[r],
// and sums their energy in order.
constexpr int refreshLanes = 32;

struct RefreshLanes
{
    alignas (64) int at[refreshLanes];
    alignas (64) double weightA[refreshLanes];
    alignas (64) double weightB[refreshLanes];
    alignas (64) double reads[refreshLanes][AllpassStage::updatePeriod];
    alignas (64) double energies[refreshLanes];
};

template <bool blend>
VAPELLA_LOOP void readLanes (const double* __restrict memory, RefreshLanes* __restrict lanes)
{
    // Each refresh's reads lie side by side in the ring, a vector of them at a time; their
    // sums run across the lanes.
    typedef double Refresh __attribute__ ((vector_size (sizeof (double[AllpassStage::updatePeriod]))));

    for (int r = 0; r < refreshLanes; ++r)
    {
        const auto* read = memory + lanes->at[r];
        Refresh now, y;
        std::memcpy (&now, read, sizeof (now));

        if (blend)
        {
            Refresh before;
            std::memcpy (&before, read - 1, sizeof (before));
            y = before * lanes->weightB[r] + now * lanes->weightA[r];
        }
        else
        {
            y = now * lanes->weightA[r];
        }

        std::memcpy (lanes->reads[r], &y, sizeof (y));
    }

    for (int r = 0; r < refreshLanes; ++r)
        lanes->energies[r] = 0.0;

    for (int j = 0; j < AllpassStage::updatePeriod; ++j)
        for (int r = 0; r < refreshLanes; ++r)
            lanes->energies[r] += lanes->reads[r][j] * lanes->reads[r][j];
}

} // namespace

AllpassStage::AllpassStage (StartPhaseGenerator& startPhases)
    : sine (sineTable())
{
    lfo.phase = startPhases.nextPhase();
    prepare (0);
    updateModulation();
}

void AllpassStage::prepare (int maxDelaySamples)
{
    // A depth is cut below the delay, so the swept read reaches 2 x delay; the
    // interpolation reads one more.
    ring.prepare (2 * std::max (0, maxDelaySamples) + 2, SweptAllpassStages::spare);
    settleSamples = ring.capacity();
    played = false;
    gainMoving = false;
    lfo.counter = updatePeriod;
    fitRing();
}

void AllpassStage::setSimdLevel (SimdLevel level)
{
    simdLevel = runnableSimdLevel (level);
}

void AllpassStage::setDelay (int samples)
{
    reachedValid = reachedValid && samples == delay;
    delay = samples;
    fitRing();
}

void AllpassStage::setModDepth (double samples)
{
    reachedValid = reachedValid && samples == modDepth;
    modDepth = samples;
    fitRing();
}

void AllpassStage::switchForm (bool shouldModulate, bool shouldScale)
{
    const auto wasNormalised = runsNormalised();
    const auto wasBounded = runsBounded();
    modulated = shouldModulate;
    scalesSweptReads = shouldScale;

    if (wasNormalised != runsNormalised())
        convertState (form());

    if (runsBounded() && ! wasBounded)
    {
        // The reads, span and credit of a refresh begun in another form or unbounded do not
        // hold: a fresh refresh starts at the next sample.
        lfo.counter = updatePeriod;
        credit.forget();
        reachedValid = false;
        fitRing();
    }
}

void AllpassStage::setGain (double g)
{
    if (g == gain)
        return;

    if (played && ! runsNormalised())
    {
        convertState (AllpassForm::normalised);
        gainMoving = true;
    }

    stillSamples = 0;
    gain = g;
}

void AllpassStage::runWhileGainMoves (void (AllpassStage::*run) (const double*, double*, int), const double* input,
                                      double* out, int numSamples)
{
    // Cut where the gain settles, so the form changes at that sample however the calls fall.
    const auto before = samplesBeforeSettling (numSamples);
    (this->*run) (input, out, before);
    countStill (before);

    if (before < numSamples)
        (this->*run) (input + before, out + before, numSamples - before);
}

void AllpassStage::settleGain()
{
    gainMoving = false;
    if (! runsNormalised())
        convertState (AllpassForm::schroeder);
}

void AllpassStage::convertState (AllpassForm to)
{
    // The normalised state is k times the Schroeder one, k = sqrt (1 - g^2); read on the
    // wrong scale it would come out up to 1 / k too loud or too soft. At g = 1 (k = 0) the
    // Schroeder stage outputs the inverted input whatever it holds, and what the normalised
    // one holds never reaches its output: the state is dropped.
    const auto k = through();
    ring.scale (to == AllpassForm::normalised ? k : k > 0.0 ? 1.0 / k : 0.0);
}

void AllpassStage::fitRing()
{
    // Reads reach delay + depth + 1 samples back, the depth cut below the delay. Delay 0
    // reads the oldest sample of the whole memory, so it keeps all of it.
    const auto capacity = ring.capacity();
    const auto reach = delay <= 0 ? capacity
                                  : std::min (capacity, delay + (int) std::ceil (std::clamp (modDepth, 0.0, delay - 1.0)) + 2);

    // The tap drawn before stays in force until the next refresh, however the settings
    // changed: the ring keeps what it reads (see tapLiesInRing), and comes down to the
    // settings' reach at the first call after that refresh (refitDue).
    const auto kept = lfo.counter < updatePeriod ? std::max (reach, lfo.current.offset + 1) : reach;

    // As long as the settings in force reach, not as long as the longest settings could: the
    // samples a stage keeps between its write and its read are what the whole network keeps
    // in the cache, and a ring any longer overwrites samples nobody read since they went cold.
    // A longer delay set while playing grows the ring; the ages it had no room for read as
    // silence until they are written again. A whole number of refresh periods: with the write
    // position on a period boundary when a stretch starts, the stretch's writes then never
    // wrap inside it.
    if (kept > ring.size() || 2 * kept < ring.size())
        ring.setLength (std::min (capacity, (kept + updatePeriod - 1) / updatePeriod * updatePeriod));

    refitDue = 2 * reach < ring.size();
}

double AllpassStage::drawTaps (double phase, double increment, int count, LfoTap* taps) const
{
    // The cut is kept local: storing it would make the depth depend on the delays set
    // before, so one preset would not always sound the same. Delays are held at what the
    // whole memory holds, whatever length of it is in use.
    return drawLfoTaps (sine, phase, increment, count, depthInForce(), delay, 1.0, ring.capacity() - 2, taps,
                        scalesSweptReads, updatePeriod);
}

void AllpassStage::updateModulation()
{
    refreshLfo (lfo, updatePeriod * modRate, [this] (double phase, double increment, int count, LfoTap* taps) { return drawTaps (phase, increment, count, taps); });
}

void AllpassStage::prefetch (int numSamples) const
{
    const auto length = ring.size();
    const auto depth = modulated ? std::max (0.0, depthInForce()) : 0.0;
    const auto window = lfoWindow<updatePeriod> (lfo, delay, depth, updatePeriod * modRate, numSamples);
    const auto nearest = std::max (1, (int) (window.centre - window.reach));
    ring.prefetch (nearest - numSamples, std::min (length, (int) (window.centre + window.reach) + 2));
    ring.prefetchWrites (numSamples);

    if (modulated)
        prefetchLfo<updatePeriod> (sine, lfo, updatePeriod * modRate, numSamples);
}

void AllpassStage::silenceStaleReads (int age, int start, int samples)
{
    // Sample start + j reads the given age counted from its own write, which is age -
    // start - j counted from the block's first write.
    ring.silenceStale (age - start - samples + 1, age - start);
}

void AllpassStage::refitIfDue()
{
    // Before the stale samples are silenced: a ring that comes down moves its samples, stale
    // ones included.
    if (refitDue)
        fitRing();
}

void AllpassStage::process (const double* input, double* out, int numSamples)
{
    if (gainMoving)
        runWhileGainMoves (&AllpassStage::runPlain, input, out, numSamples);
    else
        runPlain (input, out, numSamples);
}

void AllpassStage::runPlain (const double* input, double* out, int numSamples)
{
    played = true;
    refitIfDue();

    const auto length = ring.size();
    // Delay 0 reads the oldest sample, the one about to be overwritten.
    const auto held = std::clamp (delay, 0, length - 1);
    silenceStaleReads (held == 0 ? length : held, 0, numSamples);

    const auto g = gain;
    const auto normalised = runsNormalised();
    const auto k = normalised ? through() : 0.0;
    auto* memory = ring.data();
    auto w = ring.position();
    auto r = held == 0 ? w : w - held;
    if (r < 0)
        r += length;

    for (int i = 0; i < numSamples;)
    {
        // A stretch ends where either position wraps and is no longer than the distance
        // between them, so it never reads what it writes.
        const auto apart = r < w ? w - r : r - w;
        auto count = std::min ({ numSamples - i, length - w, length - r, apart });

        // Where read and write meet, the whole ring is the delay: one sample at a time.
        if (count == 0)
            count = 1;

        if (normalised)
            allpassStretch<AllpassForm::normalised> (input + i, memory + r, memory + w, out + i, count, g, k);
        else
            allpassStretch<AllpassForm::schroeder> (input + i, memory + r, memory + w, out + i, count, g, k);

        i += count;
        w += count;
        if (w == length)
            w = 0;
        r += count;
        if (r == length)
            r = 0;
    }

    ring.advance (numSamples);

    // Only whether a refresh is due matters; saturate so hours of plain use cannot overflow.
    lfo.counter = std::min (lfo.counter + numSamples, updatePeriod);
}

void AllpassStage::processModulated (const double* input, double* out, int numSamples)
{
    if (gainMoving)
        runWhileGainMoves (&AllpassStage::runModulated, input, out, numSamples);
    else
        runModulated (input, out, numSamples);
}

void AllpassStage::runModulated (const double* input, double* out, int numSamples)
{
    played = true;
    refitIfDue();

    if (scalesSweptReads)
        processBounded (input, out, numSamples);
    else if (interpolate)
        processSwept<true> (input, out, numSamples);
    else
        processSwept<false> (input, out, numSamples);
}

template <bool blend>
void AllpassStage::processSwept (const double* input, double* out, int numSamples)
{
    const auto length = ring.size();
    const auto clean = ring.isClean();
    const auto increment = updatePeriod * modRate;
    SweptAllpassRun run { input, out, ring.data(), length, ring.position(), gain, form(), through() };
    auto i = 0;

    // Hands samples [i, i + samples) over to the kernel, stretch k reading through taps[k].
    auto hand = [&] (const LfoTap* taps, int stretches, int samples)
    {
        if (! clean)
            silenceStaleTaps (taps, stretches, i, samples);

        runSweptAllpass (simdLevel, blend, run, taps, stretches, samples);
        run.input += samples;
        run.output += samples;
        run.position += samples;
        while (run.position >= length)
            run.position -= length;

        i += samples;
    };

    // The rest of the stretch the last block ended in.
    if (lfo.counter < updatePeriod && numSamples > 0)
    {
        const auto samples = std::min (numSamples, updatePeriod - lfo.counter);
        hand (&lfo.current, 1, samples);
        lfo.counter += samples;
    }

    // The refreshes of a batch are drawn together ahead of it, so that their sine-table
    // reads overlap instead of each one stalling the stretch that waits for it.
    while (i < numSamples)
    {
        constexpr int batch = 64;
        LfoTap taps[batch];
        const auto refreshes = std::min (batch, (numSamples - i + updatePeriod - 1) / updatePeriod);
        const auto phase = drawTaps (lfo.phase, increment, refreshes, taps);
        const auto samples = std::min (refreshes * updatePeriod, numSamples - i);
        hand (taps, refreshes, samples);
        lfo = { samples - (refreshes - 1) * updatePeriod, phase, taps[refreshes - 1] };
    }

    ring.advance (numSamples);
}

AllpassStage::Span AllpassStage::spanOf (const LfoTap& tap, const LfoTap& next, double reachedBefore, bool valid) const
{
    // Where the read head stands now and at the next refresh. Without blending a read takes
    // the whole sample its offset names, so its head stands there: a still read then passes
    // exactly the samples it reads, and only a repeated or skipped sample moves the credit.
    const auto delayNow = interpolate ? tap.offset + tap.fraction : (double) tap.offset;
    const auto delayNext = interpolate ? next.offset + next.fraction : (double) next.offset;
    // The head may sweep back faster than it moves on (a short delay swept deep and fast):
    // samples it passes again were counted already, so the spans start at the farthest point
    // it reached. A new delay or depth moves the head by a step; its spans start afresh.
    const auto start = -delayNow;
    return { start, updatePeriod - delayNext, valid ? std::max (reachedBefore - updatePeriod, start) : start,
             // Reads that come within a refresh of their writes are bounded sample by sample.
             tap.offset >= updatePeriod && delayNext >= updatePeriod };
}

void AllpassStage::startSpan (const LfoTap& next)
{
    lfo.counter = 0;
    const auto span = spanOf (lfo.current, next, reached, reachedValid);
    spanStart = span.start;
    spanEnd = span.end;
    reached = span.from;
    reachedValid = true;
    readsAhead = span.readsAhead;
}

void AllpassStage::readRefresh (const double* memory, int length, int position, double* reads) const
{
    const auto& tap = lfo.current;
    double weightA, weightB;
    if (interpolate)
        tapWeights<true> (tap, weightA, weightB);
    else
        tapWeights<false> (tap, weightA, weightB);

    auto a = position - tap.offset;
    while (a < 0)
        a += length;
    while (a >= length)
        a -= length;

    if (a >= 1 && a + updatePeriod <= length)
    {
        // Away from the ring's ends: the reads run straight, and apart from their sum.
        const auto* p = memory + a;
        if (interpolate)
            for (int j = 0; j < updatePeriod; ++j)
                reads[j] = p[j - 1] * weightB + p[j] * weightA;
        else
            for (int j = 0; j < updatePeriod; ++j)
                reads[j] = p[j] * weightA;
    }
    else
    {
        auto b = a == 0 ? length - 1 : a - 1;

        for (int j = 0; j < updatePeriod; ++j)
        {
            reads[j] = interpolate ? memory[b] * weightB + memory[a] * weightA : memory[a] * weightA;
            b = a;
            if (++a == length)
                a = 0;
        }
    }
}

void AllpassStage::readEnergies (const double (*reads)[updatePeriod], int count, double* energies)
{
    std::fill (energies, energies + count, 0.0);

    for (int j = 0; j < updatePeriod; ++j)
        for (int r = 0; r < count; ++r)
            energies[r] += reads[r][j] * reads[r][j];
}

void AllpassStage::refreshBounded (int position, const LfoTap& next)
{
    startSpan (next);
    credit.startRefresh (updatePeriod * modRate);
    boundScale = 1.0;

    if (! readsAhead)
        return;

    const auto length = ring.size();
    const auto* memory = ring.data();
    readRefresh (memory, length, position, aheadReads);
    double reads;
    readEnergies (&aheadReads, 1, &reads);
    boundScale = credit.scaleFor (reads, spanEnergy (memory, length, position, reached, spanEnd));
    reached = std::max (reached, spanEnd);
}

double AllpassStage::boundedRead (const double* memory, int length, int position) const
{
    double weightA, weightB;
    if (interpolate)
        tapWeights<true> (lfo.current, weightA, weightB);
    else
        tapWeights<false> (lfo.current, weightA, weightB);

    auto a = position - lfo.current.offset;
    while (a < 0)
        a += length;
    while (a >= length)
        a -= length;

    if (! interpolate)
        return memory[a] * weightA;

    const auto b = a == 0 ? length - 1 : a - 1;
    return memory[b] * weightB + memory[a] * weightA;
}

void AllpassStage::processBounded (const double* input, double* out, int numSamples)
{
    // A refresh reads its samples at its start, up to a refresh beyond the call.
    if (! ring.isClean())
        silenceStaleSweep (numSamples + updatePeriod);

    // The normalised allpass: the same response as the Schroeder form, its state scaled by
    // k = sqrt (1 - g^2), and a rotation from input and read to output and write, so the
    // stage hands on exactly the energy it takes in. With the read bounded by what it passes
    // over, the swept stage gives back no more than it was given, at g = 1 too, where it
    // passes the input through inverted and its state only recirculates.
    const auto g = gain;
    const auto k = std::sqrt (std::max (0.0, 1.0 - g * g));
    const auto length = ring.size();
    auto* memory = ring.data();
    auto w = ring.position();
    auto i = 0;

    // Samples [i, i + count) through reads ys taken ahead, split where the ring wraps.
    auto stretch = [&] (const double* ys, int count)
    {
        for (int done = 0; done < count;)
        {
            const auto n = std::min (count - done, length - w);
            runAtLevel<&normalisedStretch> (simdLevel, ys + done, input + i + done, memory + w, out + i + done, n, k, g);
            done += n;
            w += n;
            if (w == length)
                w = 0;
        }
    };

    // Samples [i, i + count) of the refresh in force.
    auto play = [&] (int count)
    {
        if (readsAhead)
        {
            double ys[updatePeriod];
            for (int j = 0; j < count; ++j)
                ys[j] = aheadReads[lfo.counter + j] * boundScale;

            stretch (ys, count);
            lfo.counter += count;
        }
        else
        {
            for (int j = 0; j < count; ++j)
            {
                auto y = boundedRead (memory, length, w);

                // The step's span, the last one ending where the next refresh starts.
                const auto to = lfo.counter + 1 < updatePeriod ? spanStart + lfo.counter + 1.0 : spanEnd;
                // Relative to where the refresh began: a ring refit between calls moves the
                // positions but keeps every sample's age.
                y = credit.spend (y, spanEnergy (memory, length, w - lfo.counter, reached, to));
                reached = std::max (reached, to);

                const auto x = input[i + j];
                memory[w] = k * x + g * y;
                out[i + j] = k * y - g * x;
                if (++w == length)
                    w = 0;
                ++lfo.counter;
            }
        }

        i += count;
    };

    // The rest of the refresh the last call ended in.
    if (lfo.counter < updatePeriod)
        play (std::min (numSamples, updatePeriod - lfo.counter));

    // The taps of a batch of refreshes are drawn together, and the one after them that each
    // last refresh's span reaches to.
    const auto increment = updatePeriod * modRate;

    while (i < numSamples)
    {
        constexpr int batch = 32;
        LfoTap taps[batch + 1];
        const auto refreshes = std::min (batch, (numSamples - i + updatePeriod - 1) / updatePeriod);
        const auto phase = drawTaps (lfo.phase, increment, refreshes, taps);
        drawTaps (phase, increment, 1, taps + refreshes);

        // Where every read and span of the batch lies before its first write, they are all
        // taken first, side by side, and only the credit runs refresh after refresh.
        auto writtenBefore = true;
        for (int r = 0; r < refreshes; ++r)
            writtenBefore = writtenBefore && taps[r].offset >= (r + 1) * updatePeriod
                         && taps[r + 1].offset >= (r + 1) * updatePeriod;

        if (writtenBefore)
        {
            static_assert (batch == refreshLanes && batch == spanLanes);
            RefreshLanes lanes;
            double spans[batch], from[batch], to[batch];
            int positions[batch];
            // Reads that cross the ring's ends are taken alone.
            double aloneReads[batch][updatePeriod];
            bool alone[batch] {};

            for (int r = 0; r < batch; ++r)
            {
                lanes.at[r] = 1;
                lanes.weightA[r] = 0.0;
                lanes.weightB[r] = 0.0;
            }

            auto head = reached;
            auto headValid = reachedValid;
            Span span {};

            for (int r = 0; r < refreshes; ++r)
            {
                auto position = w + r * updatePeriod;
                while (position >= length)
                    position -= length;

                // The farthest point reached runs on in a register from refresh to refresh.
                span = spanOf (taps[r], taps[r + 1], head, headValid);
                positions[r] = position;
                from[r] = span.from;
                to[r] = span.end;
                head = std::max (span.from, span.end);
                headValid = true;

                auto a = position - taps[r].offset;
                if (a < 0)
                    a += length;

                if (a >= 1 && a + updatePeriod <= length)
                {
                    // Asked for now, the reads have come in by the time the lanes take them.
                    __builtin_prefetch (memory + a + updatePeriod - 1);
                    lanes.at[r] = a;
                    if (interpolate)
                        tapWeights<true> (taps[r], lanes.weightA[r], lanes.weightB[r]);
                    else
                        tapWeights<false> (taps[r], lanes.weightA[r], lanes.weightB[r]);
                }
                else
                {
                    alone[r] = true;
                    lfo.current = taps[r];
                    readRefresh (memory, length, position, aloneReads[r]);
                }
            }

            // The last refresh stays in force.
            lfo.current = taps[refreshes - 1];
            spanStart = span.start;
            spanEnd = span.end;
            reached = head;
            reachedValid = true;
            readsAhead = span.readsAhead;

            if (interpolate)
                runAtLevel<&readLanes<true>> (simdLevel, (const double*) memory, &lanes);
            else
                runAtLevel<&readLanes<false>> (simdLevel, (const double*) memory, &lanes);

            for (int r = 0; r < refreshes; ++r)
                if (alone[r])
                {
                    readEnergies (aloneReads + r, 1, lanes.energies + r);
                    for (int j = 0; j < updatePeriod; ++j)
                        lanes.reads[r][j] = aloneReads[r][j];
                }

            spanEnergies (simdLevel, memory, length, positions, from, to, refreshes, spans);

            double ys[batch * updatePeriod];

            for (int r = 0; r < refreshes; ++r)
            {
                credit.startRefresh (updatePeriod * modRate);
                boundScale = credit.scaleFor (lanes.energies[r], spans[r]);
                for (int j = 0; j < updatePeriod; ++j)
                    ys[r * updatePeriod + j] = lanes.reads[r][j] * boundScale;
            }

            // The last refresh may run on into the next call.
            const auto samples = std::min (refreshes * updatePeriod, numSamples - i);
            for (int j = 0; j < updatePeriod; ++j)
                aheadReads[j] = lanes.reads[refreshes - 1][j];
            stretch (ys, samples);
            i += samples;
            lfo.counter = samples - (refreshes - 1) * updatePeriod;
        }
        else
        {
            for (int r = 0; r < refreshes; ++r)
            {
                lfo.current = taps[r];
                refreshBounded (w, taps[r + 1]);
                play (std::min (updatePeriod, numSamples - i));
            }
        }

        lfo.phase = phase;
    }

    ring.advance (numSamples);
}

void AllpassStage::processModulatedTogether (AllpassStage* stages, int count, double* signal, int numSamples)
{
    SweptAllpassStages run;
    run.count = std::min (count, SweptAllpassStages::most);

    for (int k = 0; k < run.count; ++k)
    {
        auto& stage = stages[k];

        stage.refitIfDue();

        if (! stage.ring.isClean())
            stage.silenceStaleSweep (numSamples);

        stage.fillLane (run, k);
    }

    if (! runSweptAllpassTogether (stages[0].simdLevel, stages[0].interpolate, run, signal, numSamples))
    {
        for (int k = 0; k < run.count; ++k)
            stages[k].processModulated (signal, signal, numSamples);

        return;
    }

    for (int k = 0; k < run.count; ++k)
    {
        stages[k].lfo = { run.counter, run.phase[k], { run.offset[k], run.fraction[k] } };
        stages[k].ring.advance (numSamples);
        stages[k].countStill (numSamples);
    }
}

void AllpassStage::fillLane (SweptAllpassStages& run, int k)
{
    played = true;

    // The ring was written and zeroed without the mirror since a run last had it.
    mirrorRingStart (ring.data(), ring.size());
    run.memory[k] = ring.data();
    run.length[k] = ring.size();
    run.position[k] = ring.position();
    run.gain[k] = gain;
    run.through[k] = through();
    run.form = form();
    run.phase[k] = lfo.phase;
    run.increment[k] = updatePeriod * modRate;
    run.depth[k] = depthInForce();
    run.delay[k] = delay;
    run.longest[k] = ring.capacity() - 2.0;
    run.offset[k] = lfo.current.offset;
    run.fraction[k] = lfo.current.fraction;
    run.counter = lfo.counter;
    run.sine = sine;
}

void AllpassStage::takeLane (const SweptAllpassStages& run, int k)
{
    lfo = { run.counter, run.phase[k], { run.offset[k], run.fraction[k] } };
    ring.advanceTo (run.position[k]);
}

void AllpassStage::silenceStaleSweep (int numSamples)
{
    // A tap lies within depth of the delay (rounding keeps it so), or at 1 where that is not
    // above 0, and never beyond the longest delay; the tap in force may be one drawn for
    // settings before. Offset 0, from a delay between 0 and 1, reads the oldest sample
    // besides the newest.
    const auto depth = std::max (0.0, depthInForce());
    const auto shortest = delay - depth;
    const auto longest = std::min (ring.capacity() - 2.0, delay + depth);
    auto nearest = shortest < 1.0 ? 0 : (int) shortest;
    auto farthest = (int) longest + 1;

    if (lfo.counter < updatePeriod)
    {
        nearest = std::min (nearest, lfo.current.offset);
        farthest = std::max (farthest, lfo.current.offset + 1);
    }

    if (nearest == 0)
        farthest = ring.size();

    // Sample j reads ages counted from its own write, which are j less counted from the
    // block's first write.
    ring.silenceStale (nearest - (numSamples - 1), farthest);
}

void AllpassStage::silenceStaleTaps (const LfoTap* taps, int stretches, int start, int samples)
{
    // Offset 0 reads the oldest sample, the one about to be overwritten, besides the newest.
    auto nearest = ring.size();
    auto farthest = 1;

    for (int k = 0; k < stretches; ++k)
    {
        const auto lag = taps[k].offset;
        nearest = std::min (nearest, std::max (lag, 1));
        farthest = std::max (farthest, lag == 0 ? ring.size() : lag + 1);
    }

    // Sample start + j reads an age counted from its own write, which is that age - start - j
    // counted from the block's first write.
    ring.silenceStale (nearest - start - samples + 1, farthest - start);
}

} // namespace vapella
