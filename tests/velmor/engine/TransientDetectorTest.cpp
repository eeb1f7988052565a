#include "velmor/engine/TransientDetector.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{

constexpr double pi = 3.14159265358979323846;

// The owner's loop: left detector only (the right one is not needed here), hold-off after
// each hit. Returns the sample indices of the hits.
std::vector<int> hits (TransientDetector& detector, int algorithm, const std::vector<float>& input, float threshold,
                       float sensitivity)
{
    std::vector<int> at;
    for (size_t n = 0; n < input.size(); ++n)
        if (detector.process (algorithm, input[n], threshold, sensitivity))
        {
            at.push_back ((int) n);
            detector.startHoldOff();
        }
    return at;
}

TransientDetector prepared (double fs)
{
    TransientDetector detector;
    detector.prepare (fs);
    return detector;
}

// Sensitivity as the processor derives it from "sense": (1 - sense)^2.
constexpr float senseHalf = 0.25f;

TEST (TransientDetector, SimpleHitsOnAClickAboveTheThreshold)
{
    // A unit click into silence at 48 kHz: the peak follower moves by 1 - exp(-1 / 4.8) =
    // 0.188 in one sample, a rise of 1.88 against a sensitivity of 0.25.
    std::vector<float> input (4800, 0.0f);
    input[1000] = 1.0f;
    input[4000] = 0.4f; // more than 50 ms later, but below the threshold of 0.5
    auto detector = prepared (48000.0);
    EXPECT_EQ (hits (detector, TransientDetector::simple, input, 0.5f, senseHalf), std::vector<int> { 1000 });
}

TEST (TransientDetector, SimpleRiseIsTenTimesThePeakStep)
{
    // rise = 10 * (1 - exp(-1 / (fs * 0.1 ms))) for a unit click: a hit just below that
    // sensitivity and none just above.
    const double fs = 48000.0;
    const double rise = 10.0 * (1.0 - std::exp (-1.0 / (fs * 0.0001)));
    for (const auto& [sensitivity, expectHit] : { std::pair { rise - 1e-4, true }, std::pair { rise + 1e-4, false } })
    {
        auto detector = prepared (fs);
        EXPECT_EQ (detector.process (TransientDetector::simple, 1.0f, 0.0f, (float) sensitivity), expectHit);
        EXPECT_EQ (detector.wasTriggered(), expectHit);
    }
}

TEST (TransientDetector, SteadyToneDoesNotTrigger)
{
    // A 200 Hz tone at 0.8: the peak follower sags by under 2 % between crests and climbs
    // back by at most 0.188 of that per sample, a rise far below 0.25; the 20 ms RMS barely
    // moves once the window is full. Only the onset may count.
    const double fs = 48000.0;
    std::vector<float> tone ((size_t) fs);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = 0.8f * (float) std::sin (2.0 * pi * 200.0 * (double) n / fs);
    for (const int algorithm : { TransientDetector::simple, TransientDetector::drums })
    {
        auto detector = prepared (fs);
        const auto at = hits (detector, algorithm, tone, 0.1f, senseHalf);
        EXPECT_LE (at.size(), 1u) << algorithm;
        for (const int n : at)
            EXPECT_LT (n, (int) (0.02 * fs)) << algorithm;
    }
}

TEST (TransientDetector, DrumsHitsOnTheAttackOfABurst)
{
    // Silence, then a decaying noise burst starting at full scale; later a second burst.
    // The first sample alone lifts the RMS of the 960-sample window to sqrt(1 / 960),
    // a rise of 75 * 0.0323 = 2.42.
    const double fs = 48000.0;
    std::vector<float> input ((size_t) fs, 0.0f);
    unsigned seed = 12345;
    for (const int start : { 4800, 28800 })
        for (int n = 0; n < 4800; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = n == 0 ? 1.0f : (float) (seed >> 8) / (float) (1u << 23) - 1.0f;
            input[(size_t) (start + n)] = noise * (float) std::exp (-(double) n / 960.0);
        }
    auto detector = prepared (fs);
    EXPECT_EQ (hits (detector, TransientDetector::drums, input, 0.5f, senseHalf), (std::vector<int> { 4800, 28800 }));
}

TEST (TransientDetector, HoldOffSuppressesTheNext2399SamplesAt48kHz)
{
    // A rising ramp raises the peak envelope every sample: with sensitivity and threshold 0
    // each sample is a hit unless held off.
    auto detector = prepared (48000.0);
    std::vector<float> ramp (5000);
    for (size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = 0.0001f * (float) (n + 1);
    EXPECT_EQ (hits (detector, TransientDetector::simple, ramp, 0.0f, 0.0f), (std::vector<int> { 0, 2400, 4800 }));
}

TEST (TransientDetector, DrumsStartsFromASilentWindowAfterPrepare)
{
    // After loud material and a new prepare(), one unit sample gives exactly rise
    // 75 * sqrt(1 / 960): a hit below that sensitivity, none above.
    const double rise = 75.0 * std::sqrt (1.0 / 960.0);
    for (const auto& [sensitivity, expectHit] : { std::pair { rise - 1e-4, true }, std::pair { rise + 1e-4, false } })
    {
        auto detector = prepared (48000.0);
        for (int n = 0; n < 3000; ++n)
            detector.process (TransientDetector::drums, (n % 2 == 0) ? 0.9f : -0.9f, 0.0f, 100.0f);
        detector.prepare (48000.0);
        EXPECT_EQ (detector.process (TransientDetector::drums, 1.0f, 0.0f, (float) sensitivity), expectHit);
    }
}

TEST (TransientDetector, DrumsRecoversAfterTheRunningSumUnderflows)
{
    // A huge sample swallows the small ones that follow it into the running sum; when it
    // leaves the window the sum is zero while they are still in it, and removing them would
    // take it below zero. The detector must still hear the next click.
    auto detector = prepared (48000.0);
    const int window = 960;
    std::vector<float> input (4 * window, 0.0f);
    input[0] = 1e9f;
    for (int n = 1; n < window; ++n)
        input[(size_t) n] = 0.1f;
    input[(size_t) (3 * window)] = 1.0f;
    std::vector<int> at;
    for (size_t n = 0; n < input.size(); ++n)
        if (detector.process (TransientDetector::drums, input[n], 0.5f, senseHalf) && n > 0)
            at.push_back ((int) n);
    EXPECT_EQ (at, std::vector<int> { 3 * window });
}

TEST (TransientDetector, SafeBeforePrepareAndAtEveryRate)
{
    TransientDetector unprepared;
    EXPECT_FALSE (unprepared.process (TransientDetector::drums, 0.0f, 0.5f, senseHalf));
    for (const double fs : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        auto detector = prepared (fs);
        std::vector<float> clicks ((size_t) fs / 2, 0.0f);
        clicks[100] = 1.0f;
        clicks[clicks.size() / 2] = 1.0f;
        for (const int algorithm : { 0, 1 })
            EXPECT_EQ (hits (detector, algorithm, clicks, 0.5f, senseHalf).size(), 2u) << fs << " " << algorithm;
    }
}

} // namespace
