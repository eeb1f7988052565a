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
    ring.assign ((size_t) ringLength, 0.0);
    output.assign ((size_t) std::max (0, blockSize), 0.0);
    writeIndex = 0;
    counter = updatePeriod;
}

void ModulatedDelay::clear()
{
    std::fill (ring.begin(), ring.end(), 0.0);
    std::fill (output.begin(), output.end(), 0.0);
}

void ModulatedDelay::updateModulation()
{
    phase += updatePeriod * modRate;
    phase -= std::floor (phase);

    const auto modulated = sineAt (sine, phase) * modDepth + delay;
    const auto d = std::clamp (modulated, 0.0, (double) (ringLength - 2));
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
