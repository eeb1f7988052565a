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

} // namespace
