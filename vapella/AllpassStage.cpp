#include "vapella/AllpassStage.h"

#include "vapella/SineTable.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

AllpassStage::AllpassStage (StartPhaseGenerator& startPhases)
    : sine (sineTable())
{
    phase = startPhases.nextPhase();
    prepare (0, 0);
    updateModulation();
}

void AllpassStage::prepare (int maxDelaySamples, int blockSize)
{
    // A depth is cut below the delay, so the swept read reaches 2 x delay; the
    // interpolation reads one more.
    ringLength = 2 * std::max (0, maxDelaySamples) + 2;
    ring.assign ((size_t) ringLength, 0.0);
    output.assign ((size_t) std::max (0, blockSize), 0.0);
    writeIndex = 0;
    counter = updatePeriod;
}

void AllpassStage::clear()
{
    std::fill (ring.begin(), ring.end(), 0.0);
    std::fill (output.begin(), output.end(), 0.0);
}

void AllpassStage::updateModulation()
{
    phase += updatePeriod * modRate;
    phase -= std::floor (phase);

    // The cut is kept local: storing it would make the depth depend on the delays set
    // before, so one preset would not always sound the same.
    const auto depth = modDepth >= delay ? delay - 1.0 : modDepth;
    auto d = depth * sineAt (sine, phase) + delay;

    if (d <= 0.0)
        d = 1.0;

    d = std::min (d, (double) (ringLength - 2));
    counter = 0;
    readOffsetA = (int) d;
    readOffsetB = readOffsetA + 1;
    weightB = d - readOffsetA;
    weightA = 1.0 - weightB;
}

void AllpassStage::process (const double* input, int numSamples)
{
    auto* out = output.data();
    auto* memory = ring.data();
    const auto g = gain;

    auto readIndex = writeIndex - std::clamp (delay, 0, ringLength - 1);
    if (readIndex < 0)
        readIndex += ringLength;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto y = memory[readIndex];
        const auto v = input[i] + g * y;
        memory[writeIndex] = v;
        out[i] = y - g * v;

        if (++readIndex == ringLength)
            readIndex = 0;
        if (++writeIndex == ringLength)
            writeIndex = 0;
    }

    // Only whether a refresh is due matters; saturate so hours of plain use cannot overflow.
    counter = std::min (counter + numSamples, updatePeriod);
}

void AllpassStage::processModulated (const double* input, int numSamples)
{
    auto* out = output.data();
    auto* memory = ring.data();
    const auto g = gain;

    for (int i = 0; i < numSamples; ++i)
    {
        if (counter >= updatePeriod)
            updateModulation();

        auto indexA = writeIndex - readOffsetA;
        if (indexA < 0)
            indexA += ringLength;

        double y;

        if (interpolate)
        {
            auto indexB = writeIndex - readOffsetB;
            if (indexB < 0)
                indexB += ringLength;

            y = memory[indexB] * weightB + memory[indexA] * weightA;
        }
        else
        {
            y = memory[indexA];
        }

        const auto v = y * g + input[i];
        memory[writeIndex] = v;
        out[i] = y - v * g;

        if (++writeIndex == ringLength)
            writeIndex = 0;

        ++counter;
    }
}

} // namespace vapella
