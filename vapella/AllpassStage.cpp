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
    ring.allocate ((size_t) ringLength);
    output.allocate ((size_t) std::max (0, blockSize));
    writeIndex = 0;
    counter = updatePeriod;
}

void AllpassStage::clear()
{
    ring.zero();
    output.zero();
}

void AllpassStage::updateModulation()
{
    // The phase grows by far less than 1 per refresh: one subtraction is frac().
    phase += updatePeriod * modRate;
    if (phase >= 1.0)
        phase -= std::floor (phase);

    // The cut is kept local: storing it would make the depth depend on the delays set
    // before, so one preset would not always sound the same.
    const auto depth = modDepth >= delay ? delay - 1.0 : modDepth;
    auto d = depth * sineAt (sine, phase) + delay;

    if (d <= 0.0)
        d = 1.0;

    // Plain comparisons, not std::min: a reference to a local costs a stack slot here.
    const double longest = ringLength - 2;
    if (d > longest)
        d = longest;

    counter = 0;
    readOffsetA = (int) d;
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
    int i = 0;

    while (i < numSamples)
    {
        if (counter >= updatePeriod)
            updateModulation();

        // Between two refreshes the read offsets stay, so the read positions move with the
        // write position.
        const auto untilRefresh = updatePeriod - counter;
        const auto run = numSamples - i < untilRefresh ? numSamples - i : untilRefresh;
        counter += run;

        auto indexA = writeIndex - readOffsetA;
        if (indexA < 0)
            indexA += ringLength;

        // One sample older than A: the far side of the interpolation.
        auto indexB = indexA - 1;
        if (indexB < 0)
            indexB += ringLength;

        const auto end = i + run;

        if (interpolate)
        {
            for (; i < end; ++i)
            {
                const auto y = memory[indexB] * weightB + memory[indexA] * weightA;
                const auto v = y * g + input[i];
                memory[writeIndex] = v;
                out[i] = y - v * g;

                if (++writeIndex == ringLength)
                    writeIndex = 0;
                if (++indexA == ringLength)
                    indexA = 0;
                if (++indexB == ringLength)
                    indexB = 0;
            }
        }
        else
        {
            for (; i < end; ++i)
            {
                const auto y = memory[indexA];
                const auto v = y * g + input[i];
                memory[writeIndex] = v;
                out[i] = y - v * g;

                if (++writeIndex == ringLength)
                    writeIndex = 0;
                if (++indexA == ringLength)
                    indexA = 0;
            }
        }
    }
}

} // namespace vapella
