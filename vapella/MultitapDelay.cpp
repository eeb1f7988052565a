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
    blockSize = std::max (0, blockSize);
    longestSpread = std::max (maxLengthSamples, maxTaps);

    // A whole block is written before the taps read it, so the ring keeps one block more
    // than the longest spread.
    ring.prepare (longestSpread + blockSize + 1);
    output.allocate ((size_t) blockSize);
    update();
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
    const auto spread = std::min (std::max (length, (double) n), (double) longestSpread);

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
    const auto length = ring.size();
    const auto start = ring.position();
    const auto first = std::min (numSamples, length - start);
    std::copy (input, input + first, memory + start);
    std::copy (input + first, input + numSamples, memory);
    ring.advance (numSamples);

    // Sample j now has age numSamples - j, and tap k reads it at age numSamples - j +
    // positions[k]; ages beyond the clean ones are stale and read as 0.
    const auto clean = length - ring.staleSamples();

    // Tap by tap over the block; each output still sums its taps in tap order.
    std::fill (out, out + numSamples, 0.0);

    for (int k = 0; k < activeTaps; ++k)
    {
        const auto g = gains[(size_t) k];
        const auto position = positions[(size_t) k];
        const auto firstRead = std::max (0, numSamples + position - clean);

        auto index = start + firstRead - position;
        if (index < 0)
            index += length;
        else if (index >= length)
            index -= length;

        const auto beforeWrap = std::min (numSamples, firstRead + length - index);

        for (int j = firstRead; j < beforeWrap; ++j)
            out[j] += memory[index - firstRead + j] * g;

        for (int j = std::max (firstRead, beforeWrap); j < numSamples; ++j)
            out[j] += memory[index - firstRead + j - length] * g;
    }
}

} // namespace vapella
