#include "vapella/AllpassStage.h"

#include "vapella/LfoStretches.h"
#include "vapella/SineTable.h"
#include "vapella/SweptAllpass.h"
#include "vapella/Vector.h"

#include <algorithm>
#include <cmath>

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
    if (samples != delay)
        bound.jump();

    delay = samples;
    fitRing();
}

void AllpassStage::setModDepth (double samples)
{
    if (samples != modDepth)
        bound.jump();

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
        // The scale and credit of a refresh begun in another form or unbounded do not hold
        // (the samples they were taken from may stand for the signal on another scale): a
        // fresh refresh starts at the next sample. A start not yet spent is kept.
        lfo.counter = updatePeriod;
        bound.credit.credit = 0.0;
        bound.jump();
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
    return drawLfoTaps (sine, phase, increment, count, depthInForce(), delay, 1.0, ring.capacity() - 2, taps);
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
    {
        std::copy (input, input + numSamples, out);
        processBounded (this, 1, out, numSamples);
    }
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

void AllpassStage::processBounded (AllpassStage* stages, int count, double* signal, int numSamples)
{
    BoundedAllpassStages run;
    run.count = std::min (count, BoundedAllpassStages::most);
    run.slot = 0;

    for (int k = 0; k < run.count; ++k)
    {
        auto& stage = stages[k];
        stage.refitIfDue();

        // A group of refreshes reads its samples at its start, up to a group beyond the call.
        if (! stage.ring.isClean())
            stage.silenceStaleSweep (numSamples + SweepBound::grouped * updatePeriod);

        stage.fillLane (run, k);
    }

    runBoundedAllpass (stages[0].simdLevel, run, signal, numSamples);

    // The rings may hold stale samples: they advance as rings are written.
    for (int k = 0; k < run.count; ++k)
    {
        stages[k].lfo = { run.counter, run.phase[k], { run.offset[k], run.fraction[k] } };
        stages[k].bound = run.take (k);
        stages[k].ring.advance (numSamples);
    }
}

void AllpassStage::processModulatedTogether (AllpassStage* stages, int count, double* signal, int numSamples)
{
    if (stages[0].scalesSweptReads)
    {
        processBounded (stages, count, signal, numSamples);

        for (int k = 0; k < count; ++k)
            stages[k].countStill (numSamples);

        return;
    }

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

template <typename Run>
void AllpassStage::fillSweep (Run& run, int k)
{
    played = true;

    // The ring was written and zeroed without the mirror since a run last had it.
    mirrorRingStart (ring.data(), ring.size());
    run.memory[k] = ring.data();
    run.length[k] = ring.size();
    run.position[k] = ring.position();
    run.gain[k] = gain;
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

void AllpassStage::fillLane (SweptAllpassStages& run, int k)
{
    fillSweep (run, k);
    run.through[k] = through();
    run.form = form();
}

void AllpassStage::takeLane (const SweptAllpassStages& run, int k)
{
    lfo = { run.counter, run.phase[k], { run.offset[k], run.fraction[k] } };
    ring.advanceTo (run.position[k]);
}

void AllpassStage::fillLane (BoundedAllpassStages& run, int k)
{
    fillSweep (run, k);
    run.norm[k] = through();
    run.fill (k, bound);
    run.blend = interpolate;
}

void AllpassStage::takeLane (const BoundedAllpassStages& run, int k)
{
    lfo = { run.counter, run.phase[k], { run.offset[k], run.fraction[k] } };
    bound = run.take (k);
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
