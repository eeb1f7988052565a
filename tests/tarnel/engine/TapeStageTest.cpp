#include "tarnel/engine/TapeStage.h"

#include "tarnel/engine/ToneAnalysis.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <numeric>
#include <cmath>
#include <vector>

using namespace tarnel_test;

namespace
{
constexpr int blockSize = 512;
// Ramp samples are n / 64: the cubic read of a ramp is exact, so the read position is
// n - 64 * output wherever the tape alone is heard. The read counts from the write position
// after the current sample is stored, so a delay D reads the sample D - 1 before it.
constexpr float rampStep = 1.0f / 64.0f;

// Runs a ramp through the stage in blocks and returns the read delay seen at every sample.
std::vector<float> readDelays (TapeStage& tape, int length)
{
    std::vector<float> left ((size_t) length), right ((size_t) length);
    for (int n = 0; n < length; ++n)
        left[(size_t) n] = right[(size_t) n] = (float) n * rampStep;
    for (int start = 0; start < length; start += blockSize)
        tape.process (left.data() + start, right.data() + start, std::min (blockSize, length - start));
    std::vector<float> delays ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        delays[(size_t) n] = (float) n - left[(size_t) n] / rampStep + 1.0f;
        EXPECT_EQ (left[(size_t) n], right[(size_t) n]);
    }
    return delays;
}

TapeStage::Settings quietSettings()
{
    TapeStage::Settings settings;
    settings.amount = 1.0f;
    settings.flutterDepth = 0.0f;
    settings.wowDepth = 0.0f;
    settings.wowDrift = 0.0f;
    settings.wowVariance = 0.0f;
    return settings;
}

// The delay's range and dominant rate over [start, start + length).
struct Modulation
{
    float lowest, highest;
    double rateHz;
};

// The rate comes from the phase advance of the component near `guessHz` between the two
// halves of the span, which resolves far finer than the span's bin width.
Modulation measure (const std::vector<float>& delays, int start, int length, double sampleRate, double guessHz)
{
    const auto first = delays.begin() + start, last = first + length;
    const double mean = std::accumulate (first, last, 0.0) / length;
    const int half = length / 2;
    const double w = 2.0 * pi * guessHz / sampleRate;
    const auto phaseOfHalf = [&] (int offset)
    {
        double c = 0.0, s = 0.0;
        for (int n = offset; n < offset + half; ++n)
        {
            const double x = delays[(size_t) (start + n)] - mean;
            c += x * std::cos (w * n);
            s -= x * std::sin (w * n);
        }
        return std::atan2 (s, c);
    };
    double advance = phaseOfHalf (half) - phaseOfHalf (0);
    advance = std::remainder (advance, 2.0 * pi);
    return { *std::min_element (first, last), *std::max_element (first, last),
             guessHz + advance * sampleRate / (2.0 * pi * half) };
}

// The flutter partials -230 cos p - 80 cos(2p + 10.210176) - 99 cos(3p - 0.31415927) samples
// per unit depth: their extremes over one cycle, found on a fine grid.
std::pair<double, double> flutterExtremes()
{
    double lowest = 1e9, highest = -1e9;
    for (int i = 0; i < 100000; ++i)
    {
        const double p = 2.0 * pi * i / 100000.0;
        const double v = -230.0 * std::cos (p) - 80.0 * std::cos (2.0 * p + 10.210176) - 99.0 * std::cos (3.0 * p - 0.31415927);
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }
    return { lowest, highest };
}
} // namespace

// Runs a ramp through a stage with these settings for `seconds` and measures the read delay
// over the last two seconds (the depths glide in with a 0.15 s time constant before that).
Modulation modulationOf (double sampleRate, const TapeStage::Settings& settings, double seconds, double guessHz, uint32_t seed = 1)
{
    TapeStage tape (seed);
    tape.prepare (sampleRate);
    tape.setParameters (settings);
    const auto delays = readDelays (tape, (int) (seconds * sampleRate));
    return measure (delays, (int) ((seconds - 2.0) * sampleRate), (int) (2.0 * sampleRate), sampleRate, guessHz);
}

// Flutter at depth 0.9 (0.81 after squaring) moves the read point around the 350-sample rest
// by the partials' extremes times 0.81, at the flutter rate. The partials' phases accumulate
// in single precision, so after seconds their relative phases have drifted a little and the
// extremes move by up to a sample or two. Wow at depth 1 with no drift and no variance is
// 350 + 1000 (1 + cos): from 350 to 2350 samples, at exactly the wow rate.
TEST (TapeStage, ReadPointDepthAndRate)
{
    const auto [low, high] = flutterExtremes();
    struct Case
    {
        double sampleRate;
        float flutterDepth, flutterRate, wowDepth, wowRate;
        double lowest, highest, tolerance, rate;
    };
    const Case cases[] { { 44100.0, 0.9f, 5.0f, 0.0f, 1.0f, 350.0 + 0.81 * low, 350.0 + 0.81 * high, 2.0, 5.0 },
                         { 96000.0, 0.9f, 5.0f, 0.0f, 1.0f, 350.0 + 0.81 * low, 350.0 + 0.81 * high, 2.0, 5.0 },
                         { 48000.0, 0.0f, 5.0f, 1.0f, 2.0f, 350.0, 2350.0, 0.5, 2.0 } };
    for (const auto& c : cases)
    {
        auto settings = quietSettings();
        settings.flutterDepth = c.flutterDepth;
        settings.flutterRateHz = c.flutterRate;
        settings.wowDepth = c.wowDepth;
        settings.wowRateHz = c.wowRate;
        const auto m = modulationOf (c.sampleRate, settings, 4.5, c.rate);
        EXPECT_NEAR (m.lowest, c.lowest, c.tolerance) << c.sampleRate;
        EXPECT_NEAR (m.highest, c.highest, c.tolerance) << c.sampleRate;
        EXPECT_NEAR (m.rateHz, c.rate, 0.01) << c.sampleRate;
    }
}

// With drift 1 each block's rate lies between the rate and twice it (r^1.25 of a uniform r
// averages 1/2.25): the sweep runs faster on average, never slower.
TEST (TapeStage, WowDriftSpeedsTheSweepUp)
{
    auto settings = quietSettings();
    settings.wowDepth = 1.0f;
    settings.wowRateHz = 1.0f;
    settings.wowDrift = 1.0f;
    const auto m = modulationOf (48000.0, settings, 8.0, 1.44, 5);
    EXPECT_GT (m.rateHz, 1.2);
    EXPECT_LT (m.rateHz, 1.7);
}

// The read point stays between 2 samples behind the write point and the oldest sample held.
// At 22.05 kHz the ring holds 2205 samples and full wow reaches 2350: the read point stops at
// 2204. Within the parameters' ranges flutter alone bottoms out near 350 - 291 samples; a
// depth beyond the range (1.5, 2.25 after squaring) would take it to -304.
TEST (TapeStage, ReadPointStaysWithinTheRing)
{
    struct Case
    {
        double sampleRate;
        float flutterDepth, wowDepth;
    };
    const Case cases[] { { 44100.0, 1.5f, 0.0f }, { 22050.0, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        TapeStage tape (3);
        tape.prepare (c.sampleRate);
        auto settings = quietSettings();
        settings.flutterDepth = c.flutterDepth;
        settings.flutterRateHz = 3.0f;
        settings.wowDepth = c.wowDepth;
        settings.wowRateHz = 1.0f;
        tape.setParameters (settings);
        const int length = (int) (5.0 * c.sampleRate);
        const auto delays = readDelays (tape, length);
        // Once the ring has filled.
        const auto first = delays.begin() + (int) (0.2 * c.sampleRate);
        const float oldest = (float) std::ceil (c.sampleRate / 10.0) - 1.0f;
        const float lowest = *std::min_element (first, delays.end());
        const float highest = *std::max_element (first, delays.end());
        EXPECT_GE (lowest, 2.0f - 0.05f) << c.sampleRate;
        EXPECT_LE (highest, oldest + 0.05f) << c.sampleRate;
        // Each case reaches its limit.
        EXPECT_TRUE (std::abs (lowest - 2.0f) < 0.05f || std::abs (highest - oldest) < 0.05f) << c.sampleRate;
    }
}

// With both depths 0 the tape reads at the 350-sample rest (the sample 349 before the current
// one), faded in over ceil(0.1 fs) samples: output = (1 - g) x[n] + g x[n - 349] with
// g = n / 4410 at 44.1 kHz. Returning the amount to 0 fades back over the same length, after
// which the stage stops.
TEST (TapeStage, FadesInAndOutOverAHundredMilliseconds)
{
    const double sampleRate = 44100.0;
    const int fade = 4410;
    TapeStage tape (1);
    tape.prepare (sampleRate);
    EXPECT_FALSE (tape.isActive());
    tape.setParameters (quietSettings());
    EXPECT_TRUE (tape.isActive());

    const int length = 2 * fade;
    std::vector<float> left ((size_t) length), right ((size_t) length);
    for (int n = 0; n < length; ++n)
        left[(size_t) n] = right[(size_t) n] = (float) n * rampStep;
    const auto input = left;
    for (int start = 0; start < length; start += blockSize)
        tape.process (left.data() + start, right.data() + start, std::min (blockSize, length - start));
    for (const int n : { 400, 1000, 2205, 4000, 4409, 4410, 6000 })
    {
        const float g = std::min (1.0f, (float) n / (float) fade);
        EXPECT_NEAR (left[(size_t) n], (1.0f - g) * input[(size_t) n] + g * input[(size_t) n - 349], 1e-3f) << n;
    }

    auto off = quietSettings();
    off.amount = 0.0f;
    tape.setParameters (off);
    EXPECT_TRUE (tape.isActive());
    std::vector<float> tail ((size_t) length, 1.0f), tailRight = tail;
    for (int start = 0; start < length; start += blockSize)
        tape.process (tail.data() + start, tailRight.data() + start, std::min (blockSize, length - start));
    EXPECT_FALSE (tape.isActive());
    // After the fade the stage leaves the signal alone.
    std::vector<float> after (64, 0.5f), afterRight = after;
    tape.process (after.data(), afterRight.data(), 64);
    EXPECT_EQ (after, std::vector<float> (64, 0.5f));
}

// While it is on the stage may hold a sample as long as its ring of 100 ms, which bounds its
// read point (the wow's random walk has no bound of its own); off, it holds nothing.
TEST (TapeStage, TailFigure)
{
    TapeStage::Settings on;
    on.amount = 0.5f;
    EXPECT_EQ (TapeStage::tailSamples (on, 48000.0), 4800.0);
    EXPECT_EQ (TapeStage::tailSamples (on, 44100.0), 4410.0);
    TapeStage::Settings off;
    off.amount = 0.0f;
    EXPECT_EQ (TapeStage::tailSamples (off, 48000.0), 0.0);
}
