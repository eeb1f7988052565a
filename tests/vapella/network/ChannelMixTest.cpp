#include "vapella/ChannelMix.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace vapella;

TEST (ChannelMix, EachSampleIsThePlainSumOfItsLinesInLineOrderThenTheMix)
{
    // Values spread over many decades, so that summing the lines in any other order, or
    // leaving one out, changes the bits; a negative zero tells a sum started from silence
    // from one started at the first line.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> mantissa (-1.0, 1.0);
    std::uniform_int_distribution<int> decade (-8, 8);
    auto draw = [&] (size_t length)
    {
        std::vector<double> values (length);
        for (auto& value : values)
            value = mantissa (random) * std::pow (10.0, decade (random));
        return values;
    };

    constexpr size_t longest = 64;
    const OutputGains gains { 0.3, -0.7, 1.1, 1.0 / std::sqrt (5.0), 0.9 };

    for (int lineCount = 1; lineCount <= maxMixedLines; ++lineCount)
    {
        for (int numSamples : { 1, 7, 8, 37, 64 })
        {
            const auto input = draw (longest), predelayed = draw (longest), early = draw (longest);
            std::vector<std::vector<double>> lines;
            std::array<const double*, maxMixedLines> lineData {};

            for (int j = 0; j < lineCount; ++j)
            {
                lines.push_back (draw (longest));
                lines.back()[0] = -0.0;
                lineData[(size_t) j] = lines.back().data();
            }

            for (const auto level : { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 })
            {
                if (! runsSimdLevel (level))
                    continue;

                std::vector<double> out (longest, 42.0);
                mixChannelOutput (level, input.data(), predelayed.data(), early.data(), lineData.data(), lineCount,
                                  out.data(), numSamples, gains);

                for (size_t i = 0; i < longest; ++i)
                {
                    if (i >= (size_t) numSamples)
                    {
                        ASSERT_EQ (out[i], 42.0) << "sample " << i << " beyond the call";
                        continue;
                    }

                    auto late = 0.0;
                    for (const auto& line : lines)
                        late += line[i];

                    const auto expected = input[i] * gains.dry + predelayed[i] * gains.predelay + early[i] * gains.early
                                        + late * gains.lateScale * gains.late;
                    const auto where = std::to_string (lineCount) + " lines, " + std::to_string (numSamples)
                                     + " samples, level " + std::to_string ((int) level) + ", sample " + std::to_string (i);
                    ASSERT_EQ (std::signbit (out[i]), std::signbit (expected)) << where;
                    ASSERT_EQ (out[i], expected) << where;
                }
            }
        }
    }
}

struct SlideCase
{
    const char* what;
    OutputGains from, to;
    int samplesSlid, numSamples;
};

TEST (ChannelMix, MovedGainsSlideInAStraightLineOverTheSlideAndThenHold)
{
    // Every signal and both lines hold 1, so each sample is the sum of the gains in force,
    // the lines' term doubled and halved by the scale. Sample k of a slide from a to b takes
    // a + (b - a) x (k + 1) / 128: 128ths, exact in binary, ending on b, which then holds.
    // A call that starts samplesSlid into the slide picks it up at sample samplesSlid.
    const SlideCase cases[] = {
        { "dry up, the whole slide", { 0.0, 0.0, 0.0, 0.5, 0.0 }, { 1.0, 0.0, 0.0, 0.5, 0.0 }, 0, 128 },
        { "pre-delayed down, its start", { 0.0, 1.0, 0.0, 0.5, 0.0 }, { 0.0, 0.0, 0.0, 0.5, 0.0 }, 0, 48 },
        { "early up, its end and on", { 0.0, 0.0, 0.0, 0.5, 0.0 }, { 0.0, 0.0, 1.0, 0.5, 0.0 }, 96, 64 },
        { "late down, its last sample and on", { 0.0, 0.0, 0.0, 0.5, 1.0 }, { 0.0, 0.0, 0.0, 0.5, 0.0 }, 127, 8 },
        { "dry down, after it", { 1.0, 0.0, 0.0, 0.5, 0.0 }, { 0.0, 0.0, 0.0, 0.5, 0.0 }, 128, 8 },
    };

    for (const auto& c : cases)
    {
        const std::vector<double> ones ((size_t) c.numSamples, 1.0);
        const std::array<const double*, maxMixedLines> lineData { ones.data(), ones.data() };

        for (const auto level : { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 })
        {
            if (! runsSimdLevel (level))
                continue;

            std::vector<double> out ((size_t) c.numSamples + 1, 42.0);
            mixChannelOutput (level, ones.data(), ones.data(), ones.data(), lineData.data(), 2, out.data(), c.numSamples,
                              c.from, c.to, c.samplesSlid);

            const auto sum = [] (const OutputGains& g) { return g.dry + g.predelay + g.early + g.late; };
            for (int i = 0; i < c.numSamples; ++i)
            {
                const auto k = c.samplesSlid + i;
                const auto expected = k < 128 ? sum (c.from) + (sum (c.to) - sum (c.from)) * (k + 1) / 128.0 : sum (c.to);
                ASSERT_EQ (out[(size_t) i], expected) << c.what << ", level " << (int) level << ", sample " << i;
            }

            ASSERT_EQ (out[(size_t) c.numSamples], 42.0) << c.what << ": beyond the call";
        }
    }
}

TEST (ChannelMix, GainsThatHoldGiveTheBitsOfTheSteadyMix)
{
    // A slide from a gain to itself would weigh it as g x (1 - t) + g x t, which can miss g
    // by a last bit: gains that hold must take the steady mix, as they did before slides.
    std::mt19937 random (11);
    std::uniform_real_distribution<double> signal (-1.0, 1.0);
    auto draw = [&] (size_t length)
    {
        std::vector<double> values (length);
        for (auto& value : values)
            value = signal (random);
        return values;
    };

    constexpr int numSamples = 61;
    const auto input = draw (numSamples), predelayed = draw (numSamples), early = draw (numSamples);
    std::vector<std::vector<double>> lines;
    std::array<const double*, maxMixedLines> lineData {};

    for (int j = 0; j < 7; ++j)
    {
        lines.push_back (draw (numSamples));
        lineData[(size_t) j] = lines.back().data();
    }

    const OutputGains gains { 0.37, 0.11, 0.93, 1.0 / std::sqrt (7.0), 0.29 };

    for (const auto level : { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 })
    {
        if (! runsSimdLevel (level))
            continue;

        std::vector<double> steady (numSamples), held (numSamples);
        mixChannelOutput (level, input.data(), predelayed.data(), early.data(), lineData.data(), 7, steady.data(),
                          numSamples, gains);
        mixChannelOutput (level, input.data(), predelayed.data(), early.data(), lineData.data(), 7, held.data(),
                          numSamples, gains, gains, 0);
        ASSERT_EQ (held, steady) << "level " << (int) level;
    }
}

} // namespace
