#include "tarnel/engine/MixEnergyBound.h"

#include "common/dsp/Random15.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
// Half a second of memory: 0.004 s of reserve is 0.008 of it.
constexpr double memory = 24000.0;
constexpr double reserve = 0.008;

std::vector<float> noise (int length, uint32_t seed)
{
    Random15 random (seed);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = 2.0f * ((float) random.nextUnit() - 0.5f);
    return x;
}

MixEnergyBound prepared (float largestMakeUp)
{
    MixEnergyBound bound;
    bound.prepare (sampleRate);
    bound.setLoop (largestMakeUp, memory);
    return bound;
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t n = from; n < x.size(); ++n)
        sum += (double) x[n] * x[n];
    return std::sqrt (sum / (double) (x.size() - from));
}

// A mix that gives back less than what entered passes bit for bit: each sample adds to the
// credit more than it spends.
TEST (MixEnergyBound, AMixThatGivesBackLessPassesAsItIs)
{
    auto bound = prepared (1.0f);
    const auto x = noise (96000, 3);
    for (const float x0 : x)
        ASSERT_EQ (bound.process (x0, 0.8f * x0, true), 0.8f * x0);
}

// DC whose halves meet in phase (0.5 in, (cos + sin) 0.5 = 0.707107 out at mix 0.5) is cut to
// what entered, less what keeps the reserve filled against the credit's fade: with credit c
// added to before each sample and the cut at in c / (r W) below the reserve r (W = in M, the
// energy over the memory M), the credit settles where it gives back in / (1 + r) a sample,
// 0.5 / sqrt(1.008) = 0.498012.
TEST (MixEnergyBound, InPhaseHalvesAreCutToWhatEntered)
{
    auto bound = prepared (1.0f);
    float out = 0.0f;
    for (int n = 0; n < (int) (2.0 * sampleRate); ++n)
        out = bound.process (0.5f, 0.7071068f, true);
    EXPECT_NEAR (out, 0.5 / std::sqrt (1.0 + reserve), 1e-4);
}

// Over every stretch from the start the bound gives back no more energy than entered: the
// credit never falls below 0 and only fades. A mix that lifts (1.4 times what entered, with 0.3
// of another noise besides) is cut to that, with the most make-up allowed.
TEST (MixEnergyBound, NeverGivesBackMoreThanEntered)
{
    auto bound = prepared (1.414214f);
    const auto x = noise (96000, 3), y = noise (96000, 4);
    double entered = 0.0, given = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const float out = bound.process (x[n], 1.4f * x[n] + 0.3f * y[n], true);
        entered += (double) x[n] * x[n];
        given += (double) out * out;
        ASSERT_LE (given, entered * (1.0 + 1e-9)) << n;
    }
    EXPECT_GT (given, 0.95 * entered);
}

// A mix that gives back a quarter of what entered (half the amplitude) is made up as far as it
// may be: with 2 allowed, to what entered, less what keeps the credit settled at 20 r / 11
// (the make-up leans on it 10 times its share beyond 2 r), sqrt (4 (1 - 20 0.008 / 11)) / 2 =
// 0.992701 of it; with 1.2 allowed, to 0.6 of it.
TEST (MixEnergyBound, AMixThatFallsShortIsMadeUpAsFarAsAllowed)
{
    const struct
    {
        float largest;
        double ratio;
    } cases[] = { { 2.0f, 0.992701 }, { 1.2f, 0.6 } };
    const auto x = noise ((int) (4.0 * sampleRate), 5);
    for (const auto& c : cases)
    {
        auto bound = prepared (c.largest);
        std::vector<float> out (x.size());
        for (size_t n = 0; n < x.size(); ++n)
            out[n] = bound.process (x[n], 0.5f * x[n], true);
        const size_t lastSecond = x.size() - (size_t) sampleRate;
        EXPECT_NEAR (rms (out, lastSecond) / rms (x, lastSecond), c.ratio, 0.002) << c.largest;
    }
}

// Counting without bounding leaves the mix as it is; reset empties the credit.
TEST (MixEnergyBound, CountsWithoutBoundingAndStartsEmpty)
{
    auto bound = prepared (1.414214f);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (bound.process (0.5f, 0.1f, false), 0.1f);
    EXPECT_GT (bound.getCredit(), 0.0);
    bound.reset();
    EXPECT_EQ (bound.getCredit(), 0.0);
    EXPECT_EQ (bound.getWindowEnergy(), 0.0);
}

// The memory is as long as the loop takes to lose all but 1/e of a repeat's energy, within
// 0.1 and 30 s: 30000 samples at 48 kHz keep 30000; 200, 4800 (0.1 s); a loop that holds,
// 1440000 (30 s).
TEST (MixEnergyBound, MemoryFigures)
{
    EXPECT_EQ (MixEnergyBound::memorySamples (30000.0, sampleRate), 30000.0);
    EXPECT_EQ (MixEnergyBound::memorySamples (200.0, sampleRate), 4800.0);
    EXPECT_EQ (MixEnergyBound::memorySamples (std::numeric_limits<double>::infinity(), sampleRate), 1440000.0);
}

} // namespace
