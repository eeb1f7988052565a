#include "vapella/MultitapDelay.h"

#include <algorithm>
#include <cmath>

namespace vapella
{

namespace
{

constexpr double minimumWeight = 0.1;
constexpr double decayDecadesAtLastTap = 2.0;

} // namespace

MultitapDelay::MultitapDelay()
{
    prepare (maxTaps, 0);
    reseed();
}

void MultitapDelay::prepare (int maxLengthSamples, int blockSize)
{
    ringLength = std::max (maxLengthSamples, maxTaps) + 1;
    ring.assign ((size_t) ringLength, 0.0);
    output.assign ((size_t) std::max (0, blockSize), 0.0);
    writeIndex = 0;
    update();
}

void MultitapDelay::clear()
{
    std::fill (ring.begin(), ring.end(), 0.0);
    std::fill (output.begin(), output.end(), 0.0);
}

void MultitapDelay::reseed()
{
    mixedRandomSequence (seed, maxSequenceLength, cross, randomValues.data());
    update();
}

void MultitapDelay::update()
{
    // Count and spread are limited here and never written back, so the layout depends
    // only on the current settings, not on the ones set before.
    const auto n = std::clamp (tapCount, 1, maxTaps);
    const auto spread = std::min (std::max (length, (double) n), (double) (ringLength - 1));

    // Integer quotient: the random taps are halved only with all 50 taps.
    const auto scale = 1.0 / (1.0 + std::sqrt ((double) (n / maxTaps)));

    double weightSum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        weights[(size_t) i] = randomValues[(size_t) i] + minimumWeight;
        weightSum += weights[(size_t) i];
    }

    positions[0] = 0;

    for (int i = 1; i < n; ++i)
        positions[(size_t) i] = (int) (spread / weightSum * weights[(size_t) i]) + positions[(size_t) (i - 1)];

    const auto lastPosition = positions[(size_t) (n - 1)] + 1.0;

    for (int i = 0; i < n; ++i)
        gains[(size_t) i] = (2.0 * randomValues[(size_t) (n + i)] - 1.0) * scale
                          * std::pow (10.0, -decayDecadesAtLastTap * decay * positions[(size_t) i] / lastPosition) * gain;

    gains[0] = 1.0 - gain;
    activeTaps = n;
}

void MultitapDelay::process (const double* input, int numSamples)
{
    auto* out = output.data();
    auto* memory = ring.data();

    // The ring is written downward, so position p reads the sample p steps old.
    for (int j = 0; j < numSamples; ++j)
    {
        if (writeIndex < 0)
            writeIndex += ringLength;

        memory[writeIndex] = input[j];
        double sum = 0.0;

        for (int k = 0; k < activeTaps; ++k)
        {
            auto index = positions[(size_t) k] + writeIndex;
            if (index >= ringLength)
                index -= ringLength;

            sum += memory[index] * gains[(size_t) k];
        }

        out[j] = sum;
        --writeIndex;
    }
}

} // namespace vapella
