#include "tarnel/engine/FrequencyShifter.h"
#include "tarnel/engine/WeaverLowpass.h"

#include "common/dsp/SineResponse.h"
#include "tarnel/engine/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tarnel_test;

namespace
{
constexpr double sampleRate = 48000.0;

double lowpassGainDb (double ratio)
{
    WeaverLowpass a, b;
    const auto step = [&] (float c, float s) { return std::pair<float, float> ((float) a.processSample (c), (float) b.processSample (s)); };
    // Near the band edges the poles ring for thousands of samples.
    return testing_support::decibels (testing_support::sineMagnitude (step, sampleRate, ratio * sampleRate, 0.5));
}
} // namespace

// The measured response of the filter as run: flat within 0.1 dB up to 0.249 of the rate
// (its last ripple, -0.16 dB at 0.2497 and +0.48 dB at exactly 0.25, lies on the band edge)
// and at least 49.9 dB down from 0.255 of the rate (its weakest point, 49.99 dB, is near
// 0.262), as the coefficients' own response gives when evaluated on the unit circle.
TEST (WeaverLowpass, FlatPassBandAndFiftyDecibelStopBand)
{
    for (double ratio = 0.0; ratio <= 0.249; ratio += 0.0083)
        EXPECT_LE (std::abs (lowpassGainDb (ratio)), 0.101) << "at " << ratio << " fs";
    EXPECT_LE (std::abs (lowpassGainDb (0.249)), 0.101);

    for (double ratio : { 0.255, 0.2575, 0.26, 0.262, 0.265, 0.27, 0.3, 0.35, 0.4, 0.45, 0.49 })
        EXPECT_LE (lowpassGainDb (ratio), -49.9) << "at " << ratio << " fs";
}

// Its slowest poles, at a radius of at most 0.99974, set how fast its ringing dies away:
// over 30000 samples by at least 0.99974^30000 = 4.09e-4. The peak of its response, +0.48 dB
// at the band edge (above), stays within 1.06.
TEST (WeaverLowpass, RingsNoLongerThanItsSlowestPolesSay)
{
    WeaverLowpass filter;
    std::vector<double> response (40000);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] = std::abs (filter.processSample (i == 0 ? 1.0 : 0.0));
    const auto peak = [&] (size_t from) { return *std::max_element (response.begin() + (long) from, response.begin() + (long) from + 2000); };
    EXPECT_LT (peak (35000) / peak (5000), std::pow (WeaverLowpass::slowestPoleRadius, 30000.0));
    EXPECT_GE (WeaverLowpass::largestGain, std::pow (10.0, 0.48 / 20.0));
}

// While it is on, the shifter rings as long as those poles take to fall by 80 dB:
// ln 1e-4 / ln 0.99974 = 35419.78 samples, at any rate.
TEST (FrequencyShifter, TailFigure)
{
    EXPECT_NEAR (FrequencyShifter::tailSamples(), 35419.78, 0.01);
}

struct ShiftCase
{
    double input, shift;
};

// A tone at f comes out at f + shift at unity gain (within the ripple); the other sideband,
// at |f - shift|, is the upper mixing product that leaks through the stop band.
TEST (FrequencyShifter, MovesAToneByTheShiftAndSuppressesTheOtherSideband)
{
    const ShiftCase cases[] { { 1000.0, 100.0 }, { 1000.0, -100.0 }, { 3000.0, 500.0 }, { 440.0, 1000.0 } };
    for (const auto& c : cases)
    {
        FrequencyShifter shifter;
        shifter.prepare (sampleRate);
        shifter.setParameters ((float) c.shift, 0.0f, 1.0f);
        ASSERT_TRUE (shifter.isOn());

        const int settle = (int) (0.25 * sampleRate), span = (int) (0.1 * sampleRate);
        auto left = sine (c.input, sampleRate, settle + span);
        auto right = left;
        for (size_t n = 0; n < left.size(); ++n)
            shifter.process (left[n], right[n]);

        const double wanted = toneAmplitude (left, settle, span, c.input + c.shift, sampleRate);
        const double image = toneAmplitude (left, settle, span, std::abs (c.input - c.shift), sampleRate);
        EXPECT_NEAR (decibels (wanted), 0.0, 0.1) << c.input << " Hz by " << c.shift;
        EXPECT_LE (decibels (image), -49.9) << c.input << " Hz by " << c.shift;
        EXPECT_LE (decibels (toneAmplitude (left, settle, span, c.input, sampleRate)), -49.9);
        EXPECT_EQ (left, right);
    }
}

// The equal-power mix passes dryGain times the input besides the shifted tone.
TEST (FrequencyShifter, MixesTheDrySignalByItsGain)
{
    FrequencyShifter shifter;
    shifter.prepare (sampleRate);
    shifter.setParameters (100.0f, 0.6f, 0.8f);
    const int settle = (int) (0.25 * sampleRate), span = (int) (0.1 * sampleRate);
    auto left = sine (1000.0, sampleRate, settle + span);
    auto right = left;
    for (size_t n = 0; n < left.size(); ++n)
        shifter.process (left[n], right[n]);
    EXPECT_NEAR (toneAmplitude (left, settle, span, 1000.0, sampleRate), 0.6, 0.002);
    EXPECT_NEAR (toneAmplitude (left, settle, span, 1100.0, sampleRate), 0.8, 0.8 * 0.012);
}

// Off at 0 Hz; switching on again starts from cleared filters, so silence in gives silence
// out even though the filters were ringing when the shifter was switched off.
TEST (FrequencyShifter, SwitchingOnClearsTheFilters)
{
    FrequencyShifter shifter;
    shifter.prepare (sampleRate);
    shifter.setParameters (100.0f, 0.0f, 1.0f);
    auto left = sine (1000.0, sampleRate, 4800);
    auto right = left;
    for (size_t n = 0; n < left.size(); ++n)
        shifter.process (left[n], right[n]);

    shifter.setParameters (0.0f, 0.0f, 1.0f);
    EXPECT_FALSE (shifter.isOn());
    shifter.setParameters (100.0f, 0.0f, 1.0f);
    for (int n = 0; n < 100; ++n)
    {
        float l = 0.0f, r = 0.0f;
        shifter.process (l, r);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
}
