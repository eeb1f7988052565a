#include "common/dsp/DetectorBiquad.h"

#include "common/dsp/SineResponse.h"

#include <gtest/gtest.h>
#include <cmath>
#include <utility>

namespace
{

constexpr double pi = 3.14159265358979323846;
using testing_support::decibels;
using testing_support::sineMagnitude;

double measure (const DetectorBiquad& filter, double fs, double f)
{
    DetectorBiquad c = filter, s = filter;
    return sineMagnitude ([&] (float x, float y) { return std::pair { c.process (x), s.process (y) }; }, fs, f);
}

// Second-order Butterworth-like response under the bilinear transform:
// r = tan(pi f / fs) / tan(pi fc / fs), |LP| = 1 / |1 - r^2 + j r / q|, |HP| = r^2 |LP|.
double expectedLowPass (double f, double fc, double fs, double q)
{
    const double r = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
    return 1.0 / std::hypot (1.0 - r * r, r / q);
}

double expectedHighPass (double f, double fc, double fs, double q)
{
    const double r = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
    return r * r / std::hypot (1.0 - r * r, r / q);
}

TEST (DetectorBiquad, TwelveDecibelSlopesOneAndTwoOctavesPastTheCorner)
{
    const double fs = 48000.0, fc = 2000.0, q = 0.707;
    DetectorBiquad low, high;
    low.setLowPass ((float) fs, (float) fc, (float) q);
    high.setHighPass ((float) fs, (float) fc, (float) q);

    struct Case
    {
        const DetectorBiquad& filter;
        double f, expected, roughDb;
        const char* what;
    };
    // About -12 and -24 dB an octave and two octaves out; the rough figures are the formula
    // worked by hand (r = 2.035 and 4.385 above, 0.498 and 0.249 below the corner).
    const Case cases[] {
        { low, fc, expectedLowPass (fc, fc, fs, q), -3.0, "low-pass at the corner" },
        { low, 2 * fc, expectedLowPass (2 * fc, fc, fs, q), -12.6, "low-pass one octave up" },
        { low, 4 * fc, expectedLowPass (4 * fc, fc, fs, q), -25.7, "low-pass two octaves up" },
        { high, fc, expectedHighPass (fc, fc, fs, q), -3.0, "high-pass at the corner" },
        { high, fc / 2, expectedHighPass (fc / 2, fc, fs, q), -12.4, "high-pass one octave down" },
        { high, fc / 4, expectedHighPass (fc / 4, fc, fs, q), -24.2, "high-pass two octaves down" },
    };
    for (const auto& c : cases)
    {
        const double measured = decibels (measure (c.filter, fs, c.f));
        EXPECT_NEAR (measured, decibels (c.expected), 0.02) << c.what;
        EXPECT_NEAR (measured, c.roughDb, 0.1) << c.what;
    }
}

TEST (DetectorBiquad, GainIsOneAtThePassEnd)
{
    for (const float fs : { 22050.0f, 44100.0f, 192000.0f })
    {
        for (const float fc : { 20.0f, 1000.0f, 20000.0f })
        {
            DetectorBiquad low, high;
            low.setLowPass (fs, fc, 0.707f);
            high.setHighPass (fs, fc, 0.707f);
            low.resetTo (1.0f);
            // Nyquist for the high-pass: alternating signs, started from its resting state 0.
            float y = 0.0f;
            for (int n = 0; n < 200; ++n)
                y = high.process (n % 2 == 0 ? 1.0f : -1.0f);
            EXPECT_NEAR (low.process (1.0f), 1.0f, 1e-6f) << fs << " " << fc;
            if (fc < 0.2f * fs)
                EXPECT_NEAR (std::abs (y), 1.0f, 2e-3f) << fs << " " << fc;
        }
    }
}

TEST (DetectorBiquad, ResetToOneOnALowPassThenOneGivesOne)
{
    DetectorBiquad filter;
    filter.setLowPass (48000.0f, 300.0f, 0.707f);
    filter.resetTo (1.0f);
    EXPECT_NEAR (filter.process (1.0f), 1.0f, 1e-6f);
}

TEST (DetectorBiquad, NewDesignKeepsTheStates)
{
    DetectorBiquad moved, kept;
    moved.setLowPass (48000.0f, 300.0f, 0.707f);
    kept.setLowPass (48000.0f, 300.0f, 0.707f);
    moved.resetTo (0.5f);
    kept.resetTo (0.5f);
    moved.setLowPass (48000.0f, 300.0f, 0.707f);
    EXPECT_EQ (moved.process (0.5f), kept.process (0.5f));
}

TEST (DetectorBiquad, LowestAndHighestCornersStayStableAtEverySampleRate)
{
    // The poles of a 20 Hz design at 192 kHz sit within 5e-4 of the unit circle: the
    // impulse response must still die away and a step must settle on the pass-end gain.
    for (const float fs : { 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f })
    {
        for (const float fc : { 20.0f, 20.5f, 21.0f, 20000.0f })
        {
            DetectorBiquad low, high;
            low.setLowPass (fs, fc, 0.707f);
            high.setHighPass (fs, fc, 0.707f);
            const int length = (int) fs;
            float lowOut = 0.0f, highOut = 0.0f, tail = 0.0f;
            for (int n = 0; n < length; ++n)
            {
                lowOut = low.process (1.0f);
                highOut = high.process (n == 0 ? 1.0f : 0.0f);
                ASSERT_TRUE (std::isfinite (lowOut) && std::isfinite (highOut)) << fs << " " << fc;
                if (n > length - 100)
                    tail = std::max (tail, std::abs (highOut));
            }
            // Single-precision rounding in the recursion, amplified by 1 / (1 + a1 + a2), leaves
            // a few per cent of level error at the lowest corners; the detectors tolerate that.
            EXPECT_NEAR (lowOut, 1.0f, 0.05f) << fs << " " << fc;
            EXPECT_LT (tail, 1e-6f) << fs << " " << fc;
        }
    }
}

} // namespace
