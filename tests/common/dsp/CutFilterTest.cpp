#include "common/dsp/CutFilter.h"

#include "common/dsp/SineResponse.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>
#include <cmath>
#include <utility>
#include <vector>

namespace
{

constexpr double pi = 3.14159265358979323846;
using testing_support::decibels;
using testing_support::sineMagnitude;

// The resonances the processor passes: 0.2929 for 6 and 12 dB, 0.0765 for the first 24 dB
// stage; 0.6173 for the second.
CutFilter makeFilter (int slope, int response, float fs, float cutoff)
{
    CutFilter filter;
    filter.slope = slope;
    filter.response = response;
    filter.setup (fs, cutoff, slope == CutFilter::slope24dB ? 0.0765f : 0.2929f, 0.6173f);
    return filter;
}

double measure (const CutFilter& filter, double fs, double f)
{
    CutFilter c = filter, s = filter;
    return sineMagnitude ([&] (float x, float y) { return std::pair { c.process (x), s.process (y) }; }, fs, f);
}

// Butterworth of order n under the bilinear transform: |LP| = 1 / sqrt(1 + r^2n), |HP| = r^n |LP|
// with r = tan(pi f / fs) / tan(pi fc / fs). The 6 dB filter is a plain one-pole recursion
// y += g (x - y) with g = w / (1 + w): |LP| = g / |1 - (1 - g) e^-jw|.
double expected (int slope, int response, double f, double fc, double fs)
{
    if (slope == CutFilter::slope6dB)
    {
        const double w = std::tan (pi * fc / fs);
        const double g = w / (1.0 + w), c = 1.0 - g, omega = 2.0 * pi * f / fs;
        const double denominator = std::sqrt (1.0 + c * c - 2.0 * c * std::cos (omega));
        return response == CutFilter::lowPass ? g / denominator : c * std::sqrt (2.0 - 2.0 * std::cos (omega)) / denominator;
    }
    const int order = slope == CutFilter::slope12dB ? 2 : 4;
    const double r = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
    const double low = 1.0 / std::sqrt (1.0 + std::pow (r, 2 * order));
    return response == CutFilter::lowPass ? low : std::pow (r, order) * low;
}

TEST (CutFilter, SlopesOneAndTwoOctavesPastTheCorner)
{
    const double fs = 48000.0, fc = 1000.0;
    struct Case
    {
        int slope, response;
        double octaves, roughDb;
    };
    // Rough figures by hand: 12 and 24 dB are -10 log10(1 + r^2n) with r = 2.004 and 4.04
    // above the corner (r = 0.499 and 0.249 below). The one-pole recursion with the
    // prewarped g = w / (1 + w) has its pole where an exact one-pole of half the cutoff would,
    // so it is about 7 dB down at the cutoff itself: 1 + c^2 - 2c cos(w) by hand, c = 1 - g.
    const Case cases[] {
        { CutFilter::slope6dB, CutFilter::lowPass, 1, -12.5 },
        { CutFilter::slope6dB, CutFilter::lowPass, 2, -18.3 },
        { CutFilter::slope12dB, CutFilter::lowPass, 1, -12.3 },
        { CutFilter::slope12dB, CutFilter::lowPass, 2, -24.3 },
        { CutFilter::slope24dB, CutFilter::lowPass, 1, -24.1 },
        { CutFilter::slope24dB, CutFilter::lowPass, 2, -48.5 },
        { CutFilter::slope6dB, CutFilter::highPass, -1, -3.2 },
        { CutFilter::slope6dB, CutFilter::highPass, -2, -7.1 },
        { CutFilter::slope12dB, CutFilter::highPass, -1, -12.3 },
        { CutFilter::slope12dB, CutFilter::highPass, -2, -24.1 },
        { CutFilter::slope24dB, CutFilter::highPass, -1, -24.1 },
        { CutFilter::slope24dB, CutFilter::highPass, -2, -48.2 },
    };
    for (const auto& c : cases)
    {
        const double f = fc * std::pow (2.0, c.octaves);
        const double measured = decibels (measure (makeFilter (c.slope, c.response, (float) fs, (float) fc), fs, f));
        // The table lookup puts the corner within about 0.1 % of where tan() would.
        EXPECT_NEAR (measured, decibels (expected (c.slope, c.response, f, fc, fs)), 0.05)
            << "slope " << c.slope << " response " << c.response << " at " << f;
        EXPECT_NEAR (measured, c.roughDb, 0.8) << "slope " << c.slope << " response " << c.response << " at " << f;
    }
}

TEST (CutFilter, CornerIsThreeDecibelsDownForTheTwoStageSlopes)
{
    for (const int slope : { CutFilter::slope12dB, CutFilter::slope24dB })
        for (const int response : { CutFilter::lowPass, CutFilter::highPass })
            EXPECT_NEAR (decibels (measure (makeFilter (slope, response, 44100.0f, 2000.0f), 44100.0, 2000.0)), -3.01, 0.05);
}

std::vector<float> runNoise (CutFilter filter, int length)
{
    std::vector<float> out ((size_t) length);
    unsigned state = 1;
    for (auto& y : out)
    {
        state = state * 1664525u + 1013904223u;
        y = filter.process ((float) (state >> 8) / (float) (1u << 23) - 1.0f);
    }
    return out;
}

TEST (CutFilter, CutoffIsClampedToTwentyHertzAndFortyEightPercentOfTheRate)
{
    for (const int slope : { CutFilter::slope6dB, CutFilter::slope12dB, CutFilter::slope24dB })
    {
        EXPECT_EQ (runNoise (makeFilter (slope, CutFilter::highPass, 48000.0f, 5.0f), 500),
                   runNoise (makeFilter (slope, CutFilter::highPass, 48000.0f, 20.0f), 500));
        EXPECT_EQ (runNoise (makeFilter (slope, CutFilter::lowPass, 48000.0f, 30000.0f), 500),
                   runNoise (makeFilter (slope, CutFilter::lowPass, 48000.0f, 23040.0f), 500));
        EXPECT_NE (runNoise (makeFilter (slope, CutFilter::lowPass, 48000.0f, 23000.0f), 500),
                   runNoise (makeFilter (slope, CutFilter::lowPass, 48000.0f, 23040.0f), 500));
    }
}

TEST (CutFilter, OnePoleBandPassIsTheHighPass)
{
    EXPECT_EQ (runNoise (makeFilter (CutFilter::slope6dB, CutFilter::bandPass, 44100.0f, 500.0f), 300),
               runNoise (makeFilter (CutFilter::slope6dB, CutFilter::highPass, 44100.0f, 500.0f), 300));
}

TEST (CutFilter, SetupKeepsTheStatesAndResetSetsThem)
{
    CutFilter moving = makeFilter (CutFilter::slope24dB, CutFilter::lowPass, 44100.0f, 1000.0f);
    CutFilter still = moving;
    for (int n = 0; n < 100; ++n)
    {
        moving.process (1.0f);
        still.process (1.0f);
    }
    moving.setup (44100.0f, 1000.0f, 0.0765f, 0.6173f);
    EXPECT_EQ (moving.process (1.0f), still.process (1.0f));

    CutFilter onePole = makeFilter (CutFilter::slope6dB, CutFilter::lowPass, 44100.0f, 1000.0f);
    onePole.reset (0.25f);
    EXPECT_FLOAT_EQ (onePole.process (0.25f), 0.25f);
}

TEST (CutFilter, StaysFiniteAtEveryRateAndCutoff)
{
    for (const float fs : { 22050.0f, 44100.0f, 96000.0f, 192000.0f })
        for (const int slope : { CutFilter::slope6dB, CutFilter::slope12dB, CutFilter::slope24dB })
            for (const int response : { CutFilter::lowPass, CutFilter::bandPass, CutFilter::highPass })
            {
                CutFilter filter = makeFilter (slope, response, fs, 20.0f);
                for (int round = 0; round < 4; ++round)
                {
                    filter.setup (fs, round % 2 == 0 ? 20000.0f : 20.0f, slope == 2 ? 0.0765f : 0.2929f, 0.6173f);
                    for (const float y : runNoise (filter, 2000))
                        ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 10.0f) << fs << " " << slope << " " << response;
                }
            }
}

// Processing runs with flush-to-zero on: a loud burst followed by silence must come back to
// exact zero (the send filters feed the convolution, whose tail would otherwise never end).
TEST (CutFilter, SilenceAfterALoudBurstReachesExactZero)
{
    const juce::ScopedNoDenormals flushToZero;
    for (const float fs : { 44100.0f, 192000.0f })
        for (const int slope : { CutFilter::slope6dB, CutFilter::slope12dB, CutFilter::slope24dB })
            for (const int response : { CutFilter::lowPass, CutFilter::bandPass, CutFilter::highPass })
                for (const float cutoff : { 20.0f, 240.0f, 20000.0f })
                {
                    CutFilter filter = makeFilter (slope, response, fs, cutoff);
                    for (int i = 0; i < 1000; ++i)
                        filter.process (i % 2 == 0 ? 1.0f : -0.7f);

                    int lastNonZero = -1;
                    const int silence = (int) fs * 4;
                    for (int i = 0; i < silence; ++i)
                        if (filter.process (0.0f) != 0.0f)
                            lastNonZero = i;
                    EXPECT_LT (lastNonZero, silence / 2) << fs << " Hz, slope " << slope << ", response " << response
                                                         << ", cutoff " << cutoff;
                }
}

} // namespace
