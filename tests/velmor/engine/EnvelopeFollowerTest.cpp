#include "velmor/engine/EnvelopeFollower.h"

#include "common/dsp/DetectorBiquad.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{

constexpr float fs = 48000.0f;

// Parameter values worked by hand at 48 kHz:
// attack 0.05 -> (0.05 * 199.99 + 0.01) ms = 10.0095 ms = 480.5 samples;
// hold 0.1 -> 50 ms = 2400 samples; release 0.01 -> (99.9 + 10) ms = 109.9 ms = 5275.2 samples.
constexpr float attack = 0.05f, hold = 0.1f, release = 0.01f;
constexpr int attackSamples = 480, holdSamples = 2400, releaseSamples = 5275;

// The band limits are set so that a constant input passes unchanged: a high-pass at 0 Hz
// is exactly (1 - z^-1)^2 / (1 - z^-1)^2, and a low-pass at fs / 4 settles within a few
// samples. That isolates the ballistics from the filters, which are tested on their own.
EnvelopeFollower makeFollower (float threshold, bool autoRelease)
{
    EnvelopeFollower follower;
    follower.setup (fs, threshold, autoRelease, attack, hold, release, 0.0f, fs / 4.0f);
    return follower;
}

std::vector<float> run (EnvelopeFollower& follower, float level, int samples)
{
    std::vector<float> out ((size_t) samples);
    for (auto& y : out)
        y = follower.process (level, -level);
    return out;
}

TEST (EnvelopeFollower, AttackCoversEightyPercentOfAStepInTheAttackTime)
{
    auto follower = makeFollower (0.0f, false);
    const auto rise = run (follower, 1.0f, 2000);
    // 1 - 0.2^(n / 480.5): just under 0.8 a few samples early, past it just after.
    EXPECT_LT (rise[(size_t) attackSamples - 5], 0.8f);
    EXPECT_GT (rise[(size_t) attackSamples + 5], 0.8f);
    // 1 - 0.2^(2000 / 480.5) = 0.9988.
    EXPECT_NEAR (rise.back(), 0.9988f, 2e-4f);
}

TEST (EnvelopeFollower, ThresholdIsSubtractedFromTheLevel)
{
    auto follower = makeFollower (0.25f, false);
    EXPECT_NEAR (run (follower, 1.0f, 20000).back(), 0.75f, 1e-3f);
    auto quiet = makeFollower (0.25f, false);
    EXPECT_EQ (run (quiet, 0.2f, 2000).back(), 0.0f);
}

TEST (EnvelopeFollower, HoldsThenReleasesToTwentyPercentInTheReleaseTime)
{
    auto follower = makeFollower (0.0f, false);
    const float top = run (follower, 1.0f, 20000).back();
    const auto fall = run (follower, 0.0f, holdSamples + releaseSamples + 100);
    // The low-pass rings for a few samples after the step, but never above the envelope.
    for (int n = 0; n < holdSamples; ++n)
        ASSERT_EQ (fall[(size_t) n], top) << n;
    EXPECT_LT (fall[(size_t) holdSamples], top);
    // 0.2^(m / 5275.2) after the hold.
    EXPECT_GT (fall[(size_t) (holdSamples + releaseSamples - 10)], 0.2f * top);
    EXPECT_LT (fall[(size_t) (holdSamples + releaseSamples + 10)], 0.2f * top);
}

int samplesToCover80Percent (const std::vector<float>& fall, float from, float to)
{
    const float target = from + 0.8f * (to - from);
    for (size_t n = 0; n < fall.size(); ++n)
        if (fall[n] <= target)
            return (int) n;
    return -1;
}

TEST (EnvelopeFollower, AutomaticReleaseIsFiveTimesFasterIntoSilence)
{
    auto toSilence = makeFollower (0.0f, true);
    auto smallDrop = makeFollower (0.0f, true);
    const float top = run (toSilence, 1.0f, 20000).back();
    run (smallDrop, 1.0f, 20000);
    const auto silent = run (toSilence, 0.0f, holdSamples + 4 * releaseSamples);
    const auto drop = run (smallDrop, 0.9f, holdSamples + 4 * releaseSamples);
    const int fast = samplesToCover80Percent (silent, top, 0.0f) - holdSamples;
    const int slow = samplesToCover80Percent (drop, top, 0.9f) - holdSamples;
    // Into silence the weight is 1: exactly the fast release, 0.2 * 5275.2 samples. A 10 %
    // drop weighs 0.01 at most, so it takes nearly the whole release time.
    EXPECT_NEAR (fast, releaseSamples / 5, 3);
    EXPECT_GT (slow, releaseSamples * 9 / 10);
    EXPECT_LE (slow, releaseSamples + 3);

    // Without it both drops take the release time.
    auto plain = makeFollower (0.0f, false);
    run (plain, 1.0f, 20000);
    const auto plainFall = run (plain, 0.0f, holdSamples + 2 * releaseSamples);
    EXPECT_NEAR (samplesToCover80Percent (plainFall, top, 0.0f) - holdSamples, releaseSamples, 3);
}

TEST (EnvelopeFollower, LevelIsTheLouderOfTheBandLimitedChannels)
{
    EnvelopeFollower follower;
    follower.setup (fs, 0.0f, false, 0.0f, 0.0f, 1.0f, 200.0f, 5000.0f);
    DetectorBiquad hpL, lpL, hpR, lpR;
    hpL.setHighPass (fs, 200.0f, 0.707f);
    hpR.setHighPass (fs, 200.0f, 0.707f);
    lpL.setLowPass (fs, 5000.0f, 0.707f);
    lpR.setLowPass (fs, 5000.0f, 0.707f);
    unsigned seed = 3;
    for (int n = 0; n < 500; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        const float l = (float) (seed >> 8) / (float) (1u << 23) - 1.0f;
        const float r = 0.5f * std::sin (0.05f * (float) n);
        follower.process (l, r);
        EXPECT_EQ (follower.getFilteredLeft(), lpL.process (hpL.process (l)));
        EXPECT_EQ (follower.getFilteredRight(), lpR.process (hpR.process (r)));
    }
}

TEST (EnvelopeFollower, ResetSilencesFiltersAndEnvelope)
{
    auto follower = makeFollower (0.0f, false);
    run (follower, 1.0f, 1000);
    follower.reset();
    EXPECT_EQ (follower.getEnvelope(), 0.0f);
    EXPECT_EQ (follower.getFilteredLeft(), 0.0f);
    EXPECT_EQ (follower.process (0.0f, 0.0f), 0.0f);
    EXPECT_EQ (follower.getFilteredRight(), 0.0f);
}

TEST (EnvelopeFollower, StaysFiniteAcrossTheParameterRanges)
{
    for (const float rate : { 22050.0f, 44100.0f, 96000.0f, 192000.0f })
        for (const float amount : { 0.0f, 1.0f })
        {
            EnvelopeFollower follower;
            follower.setup (rate, amount, amount > 0.5f, amount, amount, amount, amount > 0.5f ? 20000.0f : 20.0f,
                            amount > 0.5f ? 20.0f : 20000.0f);
            for (int n = 0; n < 20000; ++n)
            {
                const float x = (n / 1000) % 2 == 0 ? std::sin (0.01f * (float) n) : 0.0f;
                ASSERT_TRUE (std::isfinite (follower.process (x, -x))) << rate << " " << amount;
            }
        }
}

} // namespace
