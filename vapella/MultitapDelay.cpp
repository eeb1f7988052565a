#include "vapella/MultitapDelay.h"

#include "vapella/SimdLevel.h"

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

void MultitapDelay::prefetch (int numSamples) const
{
    // The block is written before the taps read it: tap k then reads the ages positions[k]
    // + 1 .. positions[k] + numSamples, which are numSamples younger now.
    for (int k = 0; k < activeTaps; ++k)
        ring.prefetch (positions[(size_t) k] + 1 - numSamples, positions[(size_t) k]);
}

void MultitapDelay::process (const double* input, int numSamples)
{
    auto* out = output.data();
    auto* memory = ring.data();
    const auto size = ring.size();
    const auto start = ring.position();
    const auto first = std::min (numSamples, size - start);
    std::copy (input, input + first, memory + start);
    std::copy (input + first, input + numSamples, memory);
    ring.advance (numSamples);

    // Sample j now has age numSamples - j, and tap k reads it at age numSamples - j +
    // positions[k]; ages beyond the clean ones are stale and must read as 0.
    for (int k = 0; k < activeTaps; ++k)
        ring.silenceStale (positions[(size_t) k] + 1, positions[(size_t) k] + numSamples);

    // Tap by tap over the block, four taps to a pass; each output still sums its taps in
    // tap order.
    std::fill (out, out + numSamples, 0.0);
    int k = 0;

    for (; k + tapsPerPass <= activeTaps; k += tapsPerPass)
        addTaps (k, start, numSamples);

    for (; k < activeTaps; ++k)
    {
        const auto g = gains[(size_t) k];
        auto index = start - positions[(size_t) k];
        if (index < 0)
            index += size;

        const auto beforeWrap = std::min (numSamples, size - index);

        for (int j = 0; j < beforeWrap; ++j)
            out[j] += memory[index + j] * g;

        for (int j = beforeWrap; j < numSamples; ++j)
            out[j] += memory[index + j - size] * g;
    }
}

namespace
{

// Each output sample sums its taps in tap order.
VAPELLA_EVERY_LEVEL
void addFourTaps (const double* __restrict t0, const double* __restrict t1, const double* __restrict t2,
                  const double* __restrict t3, double* __restrict out, int count, const double* g)
{
    const auto g0 = g[0], g1 = g[1], g2 = g[2], g3 = g[3];

    for (int j = 0; j < count; ++j)
    {
        auto sum = out[j];
        sum += t0[j] * g0;
        sum += t1[j] * g1;
        sum += t2[j] * g2;
        sum += t3[j] * g3;
        out[j] = sum;
    }
}

} // namespace

void MultitapDelay::addTaps (int firstTap, int start, int numSamples)
{
    static_assert (tapsPerPass == 4, "addFourTaps takes four taps");
    auto* out = output.data();
    const auto* memory = ring.data();
    const auto size = ring.size();
    int index[tapsPerPass];

    for (int m = 0; m < tapsPerPass; ++m)
    {
        index[m] = start - positions[(size_t) (firstTap + m)];
        if (index[m] < 0)
            index[m] += size;
    }

    // In pieces that end where any of the taps wraps around the ring.
    for (int j = 0; j < numSamples;)
    {
        auto count = numSamples - j;
        for (int m = 0; m < tapsPerPass; ++m)
            count = std::min (count, size - index[m]);

        addFourTaps (memory + index[0], memory + index[1], memory + index[2], memory + index[3], out + j, count,
                     gains.data() + firstTap);
        j += count;

        for (int m = 0; m < tapsPerPass; ++m)
            if ((index[m] += count) == size)
                index[m] = 0;
    }
}

} // namespace vapella
