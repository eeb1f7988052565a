#include "vapella/MultitapDelay.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <vector>

namespace
{

using vapella::MultitapDelay;

struct Layout
{
    int tapCount;
    double lengthSamples;
    double gain;
    double decay;
    int seed;
    double cross;
};

// The taps the layout rules give: tap 0 at delay 0 with 1 - gain; tap i at the running sum
// of int(length / S x (r[i] + 0.1)), S the sum of the N weights, with (2 r[N + i] - 1) x
// scale x 10^(-2 decay p / (p_last + 1)) x gain, scale 1 below 50 taps and 1/2 at 50.
struct Taps
{
    std::vector<int> positions;
    std::vector<double> gains;
};

Taps layTaps (const Layout& layout)
{
    std::array<double, vapella::maxSequenceLength> r {};
    vapella::mixedRandomSequence (layout.seed, vapella::maxSequenceLength, layout.cross, r.data());

    const auto n = layout.tapCount;
    const auto spread = std::max (layout.lengthSamples, (double) n);
    const auto scale = n == 50 ? 0.5 : 1.0;
    double sum = 0.0;

    for (int i = 0; i < n; ++i)
        sum += r[(size_t) i] + 0.1;

    Taps taps;
    taps.positions.assign ((size_t) n, 0);

    for (int i = 1; i < n; ++i)
        taps.positions[(size_t) i] = taps.positions[(size_t) (i - 1)] + (int) (spread / sum * (r[(size_t) i] + 0.1));

    for (int i = 0; i < n; ++i)
        taps.gains.push_back ((2.0 * r[(size_t) (n + i)] - 1.0) * scale
                              * std::pow (10.0, -2.0 * layout.decay * taps.positions[(size_t) i] / (taps.positions.back() + 1.0))
                              * layout.gain);

    taps.gains[0] = 1.0 - layout.gain;
    return taps;
}

// The impulse response of the taps.
std::vector<double> expectedResponse (const Layout& layout, size_t length)
{
    const auto taps = layTaps (layout);
    std::vector<double> response (length, 0.0);

    for (size_t i = 0; i < taps.positions.size(); ++i)
        response[(size_t) taps.positions[i]] += taps.gains[i];

    return response;
}

std::vector<double> impulseResponse (MultitapDelay& taps, size_t length, int blockSize)
{
    std::vector<double> input (length, 0.0), output;
    input[0] = 1.0;

    for (size_t start = 0; start < length; start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, length - start);
        taps.process (input.data() + start, n);
        output.insert (output.end(), taps.getOutput(), taps.getOutput() + n);
    }

    return output;
}

void apply (MultitapDelay& taps, const Layout& layout)
{
    taps.setTapCount (layout.tapCount);
    taps.setLength (layout.lengthSamples);
    taps.setGain (layout.gain);
    taps.setDecay (layout.decay);
    taps.setSeed (layout.seed);
    taps.setCross (layout.cross);
    taps.reseed();
}

TEST (MultitapDelay, TapPositionsAndGainsFollowTheSeed)
{
    const Layout layouts[] = {
        { 1, 1000.0, 0.3, 0.0, 1, 0.0 },     // only the direct tap: 0.7 x input
        { 1, 1000.0, 1.0, 0.0, 1, 0.0 },     // direct tap at gain 1: silence
        { 5, 1000.0, 0.8, 0.0, 1234, 0.0 },
        { 5, 1000.0, 0.8, 0.5, 1234, 0.0 },
        { 12, 24000.0, 0.5, 1.0, 77, 0.3 },
        { 49, 24000.0, 1.0, 0.0, 1150, 0.0 }, // random taps unscaled
        { 50, 24000.0, 1.0, 0.0, 1150, 0.0 }, // random taps halved
        { 50, 0.0, 0.6, 0.2, 300, 1.0 },      // spread raised to the tap count
    };

    for (const auto& layout : layouts)
    {
        MultitapDelay taps;
        taps.prepare (24000, 256);
        apply (taps, layout);

        const auto expected = expectedResponse (layout, 24100);
        const auto actual = impulseResponse (taps, 24100, 256);

        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR (actual[i], expected[i], 1e-12) << layout.tapCount << " taps, seed " << layout.seed << ", sample " << i;
    }
}

TEST (MultitapDelay, FullDecayLeavesTheLastTapAtAboutOneHundredth)
{
    Layout flat { 8, 4800.0, 1.0, 0.0, 42, 0.0 };
    Layout decayed = flat;
    decayed.decay = 1.0;

    MultitapDelay a, b;
    a.prepare (4800, 512);
    b.prepare (4800, 512);
    apply (a, flat);
    apply (b, decayed);

    const auto flatResponse = impulseResponse (a, 4800, 512);
    const auto decayedResponse = impulseResponse (b, 4800, 512);

    size_t last = 0;
    for (size_t i = 0; i < flatResponse.size(); ++i)
        if (flatResponse[i] != 0.0)
            last = i;

    // 10^(-2 p / (p + 1)) at the last tap p: just above 1/100.
    const auto ratio = decayedResponse[last] / flatResponse[last];
    EXPECT_NEAR (ratio, std::pow (10.0, -2.0 * (double) last / (last + 1.0)), 1e-12);
    EXPECT_NEAR (ratio, 0.01, 1e-4);
}

TEST (MultitapDelay, RaisedSpreadIsNotRemembered)
{
    // 50 taps over 0 samples spread over 50; coming back to 10 taps must spread over 10
    // again, exactly as in an instance that never had 50.
    MultitapDelay used, fresh;
    used.prepare (1000, 64);
    fresh.prepare (1000, 64);

    apply (used, { 50, 0.0, 0.5, 0.0, 9, 0.0 });
    apply (used, { 10, 0.0, 0.5, 0.0, 9, 0.0 });
    apply (fresh, { 10, 0.0, 0.5, 0.0, 9, 0.0 });

    EXPECT_EQ (impulseResponse (used, 200, 64), impulseResponse (fresh, 200, 64));
}

TEST (MultitapDelay, SpreadIsHeldInsideThePreparedRing)
{
    MultitapDelay taps;
    taps.prepare (1000, 128);
    apply (taps, { 20, 100000.0, 1.0, 0.0, 5, 0.0 });

    const auto response = impulseResponse (taps, 3000, 128);

    for (size_t i = 1000; i < response.size(); ++i)
        ASSERT_EQ (response[i], 0.0) << i;
}

std::vector<double> run (MultitapDelay& taps, const std::vector<double>& input, int blockSize)
{
    std::vector<double> output;

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        taps.process (input.data() + start, n);
        output.insert (output.end(), taps.getOutput(), taps.getOutput() + n);
    }

    return output;
}

std::vector<double> tones (size_t length)
{
    std::vector<double> values (length);

    for (size_t i = 0; i < length; ++i)
        values[i] = std::sin (0.37 * (double) i) + 0.5 * std::cos (1.91 * (double) i);

    return values;
}

TEST (MultitapDelay, ClearedTapsSoundLikeFreshOnes)
{
    // A ring of 300 samples plus a block wraps every few blocks, so the first reads after
    // the clear, the reads across the wrap and the taps left over from the passes of four
    // all meet stale samples, before any, part or all of them are zeroed.
    for (int tapCount : { 4, 5, 7, 50 })
    {
        for (int blockSize : { 64, 37 })
        {
            for (int zeroed : { 0, 150, 100000 })
            {
                MultitapDelay used, fresh;

                for (auto* taps : { &used, &fresh })
                {
                    taps->prepare (300, blockSize);
                    apply (*taps, { tapCount, 300.0, 0.7, 0.3, 321, 0.0 });
                }

                run (used, tones (1000), blockSize);
                run (fresh, std::vector<double> (1000, 0.0), blockSize);
                used.clear();
                used.zeroStale (zeroed);

                const auto after = tones (700);
                ASSERT_EQ (run (used, after, blockSize), run (fresh, after, blockSize))
                    << tapCount << " taps, blocks of " << blockSize << ", zeroed " << zeroed;
            }
        }
    }
}

// The taps summed one by one in tap order from silence over the input since the last clear:
// the plain form of the sum.
struct PlainTaps
{
    Taps taps;
    std::vector<double> history;

    double next (double x)
    {
        history.push_back (x);
        const auto now = (int) history.size() - 1;
        auto y = 0.0;

        for (size_t k = 0; k < taps.positions.size(); ++k)
        {
            const auto age = now - taps.positions[k];
            y += (age >= 0 ? history[(size_t) age] : 0.0) * taps.gains[k];
        }

        return y;
    }
};

TEST (MultitapDelay, EachSampleSumsItsTapsInTapOrderExactly)
{
    // The taps are summed in passes of eight, four, two and one taps over whole blocks read
    // as runs of memory past the ring's end: the results must be the plain sum's to the bit,
    // for tap counts that leave every kind of pass, across many turns of a 365-sample ring
    // (300 + a block of 64 + 1), in calls of 1, 37 and 64 samples, and straight after clears.
    const int callLengths[] = { 1, 37, 64, 64, 5, 64, 2, 63 };

    for (int tapCount : { 1, 2, 3, 5, 7, 8, 13, 15, 50 })
    {
        const Layout layout { tapCount, 300.0, 0.7, 0.4, 97, 0.2 };
        MultitapDelay taps;
        taps.prepare (300, 64);
        apply (taps, layout);
        PlainTaps plain { layTaps (layout), {} };

        const auto input = tones (4000);
        size_t start = 0;

        for (int call = 0; start < input.size(); ++call)
        {
            // Every 13th call starts from a clear, zeroing none, some or all of the stale
            // samples first.
            if (call % 13 == 12)
            {
                taps.clear();
                taps.zeroStale ((call / 13 % 3) * 200);
                plain.history.clear();
            }

            const auto n = (int) std::min ((size_t) callLengths[call % 8], input.size() - start);
            taps.process (input.data() + start, n);

            for (int j = 0; j < n; ++j)
                ASSERT_EQ (taps.getOutput()[j], plain.next (input[start + (size_t) j]))
                    << tapCount << " taps, call " << call << ", sample " << start + (size_t) j;

            start += (size_t) n;
        }
    }
}

} // namespace
