#include "vapella/ModulatedDelay.h"

#include "vapella/SineTable.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

ModulatedDelay::ModulatedDelay (int delaySamples, StartPhaseGenerator& startPhases)
    : delay (delaySamples),
      sine (sineTable())
{
    phase = startPhases.nextPhase();
    prepare (0, 0);
    updateModulation();
}

void ModulatedDelay::prepare (int maxDelaySamples, int blockSize)
{
    // Two more than the delay: the interpolation reads one sample beyond it.
    ringLength = std::max (0, maxDelaySamples) + 2;
    ring.allocate ((size_t) ringLength);
    output.allocate ((size_t) std::max (0, blockSize));
    writeIndex = 0;
    counter = updatePeriod;
}

void ModulatedDelay::clear()
{
    ring.zero();
    output.zero();
}

void ModulatedDelay::updateModulation()
{
    // The phase grows by far less than 1 per refresh: one subtraction is frac().
    phase += updatePeriod * modRate;
    if (phase >= 1.0)
        phase -= std::floor (phase);

    // Plain comparisons, not std::clamp: a reference to a local costs a stack slot here.
    auto d = sineAt (sine, phase) * modDepth + delay;
    const double longest = ringLength - 2;
    if (d < 0.0)
        d = 0.0;
    if (d > longest)
        d = longest;

    const auto whole = (int) d;

    readIndexA = writeIndex - whole;
    if (readIndexA < 0)
        readIndexA += ringLength;

    readIndexB = readIndexA - 1;
    if (readIndexB < 0)
        readIndexB += ringLength;

    weightB = d - whole;
    weightA = 1.0 - weightB;
    counter = 0;
}

void ModulatedDelay::process (const double* input, int numSamples)
{
    auto* out = output.data();
    auto* memory = ring.data();

    for (int i = 0; i < numSamples; ++i)
    {
        if (counter >= updatePeriod)
            updateModulation();

        // Written before it is read, so delay 0 is the input itself.
        memory[writeIndex] = input[i];
        out[i] = memory[readIndexA] * weightA + memory[readIndexB] * weightB;

        if (++writeIndex == ringLength)
            writeIndex = 0;
        if (++readIndexA == ringLength)
            readIndexA = 0;
        if (++readIndexB == ringLength)
            readIndexB = 0;

        ++counter;
    }
}

} // namespace vapella
