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

// A mix whose halves partly cancel (0.6 of a noise, and -0.1 of it shifted onto it) gives back
// less than they carry (0.25 of 0.37) and passes bit for bit: each sample adds to the credit
// more than it spends.
TEST (MixEnergyBound, AMixThatGivesBackLessPassesAsItIs)
{
    auto bound = prepared (1.0f);
    const auto x = noise (96000, 3);
    for (const float x0 : x)
        ASSERT_EQ (bound.process (x0, 0.6f * x0, 0.5f * x0, true), 0.5f * x0);
}

// DC whose halves meet in phase (dry 0.353553 and shifted 0.353553, 0.25 between them, give
// 0.707107 at mix 0.5) is cut to what its halves carry, less what keeps the reserve r filled
// against the credit's fade: the credit c, added to before each sample and fading over the
// memory M, settles where the cut gives back h (1 + (c / W - r) W s) a sample, h = 0.25 what
// the halves carry, W = h M the energy over the memory and s = 1 / 960 the spending step
// (20 ms): c / W = r / (1 + 1 / (M s)) = 0.008 / 1.04 = 0.0076923, h 0.9923077, 0.5 sqrt
// (0.9923077) = 0.498073; counted sample by sample (the credit fades once more before it is
// spent), 0.498080.
TEST (MixEnergyBound, InPhaseHalvesAreCutToWhatTheyCarry)
{
    auto bound = prepared (1.0f);
    float out = 0.0f;
    for (int n = 0; n < (int) (2.0 * sampleRate); ++n)
        out = bound.process (0.5f, 0.3535534f, 0.7071068f, true);
    EXPECT_NEAR (out, 0.498080, 5e-6);
}

// Over every stretch from the start the bound gives back no more energy than the halves carry,
// nor, over its memory, than what entered them, but for what it may overdraw while its gain
// glides down, at most four glides (4 240 samples) of the mix's power at the most it may raise
// it by (2). A mix whose halves largely meet in phase (0.7 of a noise and 0.7 of it shifted
// onto it, with 0.3 of another noise: mean power (1.96 + 0.09) / 3 = 0.683, while the halves
// carry (0.49 + 0.58) / 3 = 0.357 and 1 / 3 entered) is cut to what entered, with the most
// make-up allowed.
TEST (MixEnergyBound, NeverGivesBackMoreThanEntered)
{
    auto bound = prepared (1.414214f);
    const auto x = noise (96000, 3), y = noise (96000, 4);
    double entered = 0.0, given = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const float dry = 0.7f * x[n], wet = 0.7f * x[n] + 0.3f * y[n];
        const float out = bound.process (x[n], dry, dry + wet, true);
        entered += (double) x[n] * x[n];
        given += (double) out * out;
        ASSERT_LE (given, entered * 1.001 + 4.0 * 240.0 * 2.0 * 0.683) << n;
    }
    EXPECT_GT (given, 0.95 * entered);
    EXPECT_LE (given, entered * 1.001);
}

// A shifted half that gives back more than entered it (1.2 times a noise, its dry half 0.1 of
// it: 1.45 times what entered between them, 1.69 in the mix) is held to what entered, as a
// dry one is: the bound counts what the halves carry as no more than that.
TEST (MixEnergyBound, AShiftedHalfGivingBackMoreThanEnteredIsHeldToIt)
{
    auto bound = prepared (1.0f);
    const auto x = noise (96000, 6);
    double entered = 0.0, given = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const float out = bound.process (x[n], 0.1f * x[n], 1.3f * x[n], true);
        if (n >= x.size() / 2)
        {
            entered += (double) x[n] * x[n];
            given += (double) out * out;
        }
    }
    EXPECT_NEAR (given / entered, 1.0, 0.02);
}

// A mix whose halves cancel in part (0.6 of a noise and -0.1 of it: 0.25 of the 0.37 they
// carry) is made up as far as it may be: with 2 allowed, to what they carry, less what keeps the
// credit settled at 20 r / 11 (the make-up leans on it 10 times its share beyond 2 r),
// sqrt (0.37 (1 - 20 0.008 / 11)) = 0.603836 of the noise; with 1.2 allowed, to 1.2 0.5 = 0.6
// of it.
TEST (MixEnergyBound, AMixThatFallsShortIsMadeUpAsFarAsAllowed)
{
    const struct
    {
        float largest;
        double ratio;
    } cases[] = { { 2.0f, 0.603836 }, { 1.2f, 0.6 } };
    const auto x = noise ((int) (4.0 * sampleRate), 5);
    for (const auto& c : cases)
    {
        auto bound = prepared (c.largest);
        std::vector<float> out (x.size());
        for (size_t n = 0; n < x.size(); ++n)
            out[n] = bound.process (x[n], 0.6f * x[n], 0.5f * x[n], true);
        const size_t lastSecond = x.size() - (size_t) sampleRate;
        EXPECT_NEAR (rms (out, lastSecond) / rms (x, lastSecond), c.ratio, 0.002) << c.largest;
    }
}

// A bound that starts to run while the halves have been meeting in phase (a 220 Hz tone, dry and
// shifted halves of 0.353553 each, 0.707107 between them) glides from passing them to what they
// carry and back once it stops, the
// gain (out over mixed, where the tone is not near 0) moving by less than 1 % a sample: down to
// 0.707107 sqrt (0.9923077) = 0.704382, as for DC (InPhaseHalvesAreCutToWhatTheyCarry),
// dipping no further than 5 % below what they carry on the way, and back to 1.
TEST (MixEnergyBound, StartingAndStoppingGlides)
{
    auto bound = prepared (1.0f);
    const int second = (int) sampleRate;
    double gain = 1.0, lowest = 1.0, largestMove = 0.0, bounded = 0.0;
    for (int n = 0; n < 3 * second; ++n)
    {
        const float dry = 0.3535534f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * n / sampleRate);
        const float mixed = 2.0f * dry;
        const float out = bound.process (1.4142135f * dry, dry, mixed, n >= second && n < 2 * second);
        if (std::abs (mixed) < 0.05f)
            continue;
        const double before = gain;
        gain = out / mixed;
        largestMove = std::max (largestMove, std::abs (gain - before));
        lowest = std::min (lowest, gain);
        if (n < 2 * second)
            bounded = gain;
    }
    EXPECT_LT (largestMove, 0.01);
    EXPECT_NEAR (bounded, 0.704382, 1e-3);
    EXPECT_GT (lowest, 0.95 * 0.707107);
    EXPECT_EQ (gain, 1.0);
}

// Counting without bounding leaves the mix as it is; reset empties the credit.
TEST (MixEnergyBound, CountsWithoutBoundingAndStartsEmpty)
{
    auto bound = prepared (1.414214f);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (bound.process (0.5f, 0.5f, 0.1f, false), 0.1f);
    EXPECT_GT (bound.getCredit(), 0.0);
    bound.reset();
    EXPECT_EQ (bound.getCredit(), 0.0);
    EXPECT_EQ (bound.getCarriedEnergy(), 0.0);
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
