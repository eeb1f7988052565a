#include "vapella/ModulatedDelay.h"

#include "vapella/LfoStretches.h"
#include "vapella/SineTable.h"

#include <algorithm>

namespace vapella
{

namespace
{

void blendStretch (const double* __restrict a, const double* __restrict b, double* __restrict out, int count,
                   double weightA, double weightB)
{
    for (int i = 0; i < count; ++i)
        out[i] = a[i] * weightA + b[i] * weightB;
}

} // namespace

ModulatedDelay::ModulatedDelay (int delaySamples, StartPhaseGenerator& startPhases)
    : delay (delaySamples),
      sine (sineTable())
{
    lfo.phase = startPhases.nextPhase();
    prepare (0, 0);
    updateModulation();
}

void ModulatedDelay::prepare (int maxDelaySamples, int blockSize)
{
    longestDelay = std::max (0, maxDelaySamples);
    const auto longestBlock = std::max (1, blockSize);

    // Two more than the delay: the interpolation reads one sample beyond it. One block
    // more: a block is written whole before any of it is read.
    ring.prepare (longestDelay + 2 + longestBlock);
    output.allocate ((size_t) longestBlock);
    lfo.counter = updatePeriod;
}

void ModulatedDelay::drawTaps (const double* phases, int count, LfoTap* taps) const
{
    const double longest = longestDelay;

    for (int k = 0; k < count; ++k)
    {
        // Plain comparisons, not std::clamp: a reference to a local costs a stack slot here.
        auto d = sineAt (sine, phases[k]) * modDepth + delay;
        if (d < 0.0)
            d = 0.0;
        if (d > longest)
            d = longest;

        const auto whole = (int) d;
        taps[k] = { whole, d - whole };
    }
}

void ModulatedDelay::updateModulation()
{
    lfo.phase = advanceLfoPhase (lfo.phase, updatePeriod * modRate);
    drawTaps (&lfo.phase, 1, &lfo.current);
    lfo.counter = 0;
}

void ModulatedDelay::process (const double* input, int numSamples)
{
    if (! ring.isClean())
    {
        processChecked (input, numSamples);
        return;
    }

    // The ring holds a block beyond the longest delay, so writing the block first
    // overwrites nothing that it reads.
    const auto length = ring.size();
    const auto start = ring.position();
    const auto first = std::min (numSamples, length - start);
    std::copy (input, input + first, ring.data() + start);
    std::copy (input + first, input + numSamples, ring.data());
    ring.advance (numSamples);

    auto* out = output.data();
    forEachLfoStretch<updatePeriod> (numSamples, lfo, updatePeriod * modRate, start, length,
                                     [this] (const double* phases, int count, LfoTap* taps) { drawTaps (phases, count, taps); },
                                     [this, out] (int offset, int count, LfoTap tap, int newest)
                                     { readStretch (out + offset, newest, count, tap); });
}

void ModulatedDelay::readStretch (double* out, int newest, int count, LfoTap tap)
{
    const auto length = ring.size();
    const auto* memory = ring.data();
    auto a = newest - tap.offset;
    if (a < 0)
        a += length;

    // One sample older than a: the far side of the interpolation.
    auto b = a - 1;
    if (b < 0)
        b += length;

    const auto weightA = 1.0 - tap.fraction;
    const auto weightB = tap.fraction;

    if (a >= 1 && a + count <= length)
    {
        blendStretch (memory + a, memory + b, out, count, weightA, weightB);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        out[i] = memory[a] * weightA + memory[b] * weightB;

        if (++a == length)
            a = 0;
        if (++b == length)
            b = 0;
    }
}

void ModulatedDelay::processChecked (const double* input, int numSamples)
{
    auto* out = output.data();

    for (int i = 0; i < numSamples; ++i)
    {
        if (lfo.counter >= updatePeriod)
            updateModulation();

        // Written before it is read, so offset 0 is the input itself (age 1).
        const auto& tap = lfo.current;
        ring.write (input[i]);
        out[i] = ring.read (tap.offset + 1) * (1.0 - tap.fraction) + ring.read (tap.offset + 2) * tap.fraction;
        ++lfo.counter;
    }
}

} // namespace vapella
