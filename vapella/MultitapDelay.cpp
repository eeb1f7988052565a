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
    // than the longest spread; the mirror takes one block beyond its end.
    ring.prepare (longestSpread + blockSize + 1, blockSize);
    mirrorLength = blockSize;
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
    layout = layOut (randomValues.data(), tapCount, length, longestSpread, gain, decay);
}

MultitapDelay::Layout MultitapDelay::layOut (const double* sequence, int tapCount, double length, int longestSpread,
                                             double gain, double decay)
{
    // Count and spread are limited here and never written back, so the layout depends
    // only on the current settings, not on the ones set before.
    Layout result;
    const auto n = std::clamp (tapCount, 1, maxTaps);
    const auto spread = std::min (std::max (length, (double) n), (double) longestSpread);
    auto& positions = result.positions;
    auto& gains = result.gains;

    // Integer quotient: the random taps are halved only with all 50 taps.
    const auto scale = 1.0 / (1.0 + std::sqrt ((double) (n / maxTaps)));

    std::array<double, maxTaps> weights {};
    double weightSum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        weights[(size_t) i] = sequence[i] + minimumWeight;
        weightSum += weights[(size_t) i];
    }

    positions[0] = 0;

    for (int i = 1; i < n; ++i)
        positions[(size_t) i] = (int) (spread / weightSum * weights[(size_t) i]) + positions[(size_t) (i - 1)];

    const auto lastPosition = positions[(size_t) (n - 1)] + 1.0;

    for (int i = 0; i < n; ++i)
        gains[(size_t) i] = (2.0 * sequence[n + i] - 1.0) * scale
                          * std::pow (10.0, -decayDecadesAtLastTap * decay * positions[(size_t) i] / lastPosition) * gain;

    gains[0] = 1.0 - gain;
    result.count = n;
    return result;
}

int MultitapDelay::zeroStale (int maxSamples)
{
    const auto zeroed = ring.zeroStale (maxSamples);

    if (zeroed > 0)
        refreshMirror();

    return zeroed;
}

void MultitapDelay::refreshMirror()
{
    auto* memory = ring.data();
    std::copy (memory, memory + mirrorLength, memory + ring.size());
}

namespace
{

// Adds the taps whose runs start at memory + first[0 .. taps - 1], with gains g, to out,
// each sample in tap order; the first pass of a block starts from silence instead of out.
template <int taps, bool fromSilence>
inline __attribute__ ((always_inline)) void addPass (const double* memory, const int* first, const double* g,
                                                     double* __restrict out, int numSamples)
{
    const double* t[static_cast<std::size_t> (taps)];

    for (int m = 0; m < taps; ++m)
        t[m] = memory + first[m];

    for (int j = 0; j < numSamples; ++j)
    {
        auto sum = fromSilence ? 0.0 : out[j];

        for (int m = 0; m < taps; ++m)
            sum += t[m][j] * g[m];

        out[j] = sum;
    }
}

// Sums count taps (at least 1) into out: tap k reads numSamples samples from ring position
// start - positions[k] on, running on into the mirror past the ring's end. Eight taps to a
// pass, so that the output is loaded and stored once per eight taps; the last few in smaller
// passes, still in tap order. One call for all the passes: the level is chosen once a
// block.
VAPELLA_LOOP void sumTaps (const double* memory, int size, int start, const int* positions, const double* g,
                           int count, double* __restrict out, int numSamples)
{
    int first[MultitapDelay::maxTaps];

    for (int k = 0; k < count; ++k)
    {
        const auto index = start - positions[k];
        first[k] = index < 0 ? index + size : index;
    }

    int k = count >= 8 ? 8 : count >= 4 ? 4 : count >= 2 ? 2 : 1;

    if (k == 8)
        addPass<8, true> (memory, first, g, out, numSamples);
    else if (k == 4)
        addPass<4, true> (memory, first, g, out, numSamples);
    else if (k == 2)
        addPass<2, true> (memory, first, g, out, numSamples);
    else
        addPass<1, true> (memory, first, g, out, numSamples);

    for (; k + 8 <= count; k += 8)
        addPass<8, false> (memory, first + k, g + k, out, numSamples);

    if (k + 4 <= count)
    {
        addPass<4, false> (memory, first + k, g + k, out, numSamples);
        k += 4;
    }

    if (k + 2 <= count)
    {
        addPass<2, false> (memory, first + k, g + k, out, numSamples);
        k += 2;
    }

    if (k < count)
        addPass<1, false> (memory, first + k, g + k, out, numSamples);
}

} // namespace

void MultitapDelay::process (const double* input, int numSamples)
{
    auto* memory = ring.data();
    const auto size = ring.size();
    const auto start = ring.position();
    const auto first = std::min (numSamples, size - start);
    std::copy (input, input + first, memory + start);
    std::copy (input + first, input + numSamples, memory);
    ring.advance (numSamples);

    // Sample j now has age numSamples - j, and tap k reads it at age numSamples - j +
    // positions[k]; ages beyond the clean ones are stale and must read as 0. A clean ring
    // is the rule: one look at the oldest age read keeps it to one test a block.
    const auto cleanAges = size - ring.staleSamples();
    const auto stale = layout.positions[(size_t) (layout.count - 1)] + numSamples > cleanAges;

    if (stale)
        for (int k = 0; k < layout.count; ++k)
            ring.silenceStale (layout.positions[(size_t) k] + 1, layout.positions[(size_t) k] + numSamples);

    // The mirror follows the ring's first samples wherever they changed: written this block
    // or silenced.
    if (stale || start < mirrorLength || first < numSamples)
        refreshMirror();

    runAtLevel<sumTaps> (simdLevel, memory, size, start, layout.positions.data(), layout.gains.data(), layout.count, output.data(),
                         numSamples);
}

} // namespace vapella
