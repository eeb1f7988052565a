#include "tarnel/engine/BitCrusher.h"
#include "tarnel/engine/ButterworthLowpass.h"

#include "common/dsp/SineResponse.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
constexpr double crusherRate = 96000.0; // twice a 48 kHz host

struct SettingCase
{
    float rateAmount, bitsAmount;
    int factor;
    float bits;
};

// factor = round(rate * 31) + 1, halves away from zero; bits = 24 - 23 * amount.
const SettingCase settingCases[] {
    { 0.0f, 0.0f, 1, 24.0f },       { 1.0f, 0.0f, 32, 24.0f },   { 0.5f, 0.0f, 17, 24.0f }, // 15.5 -> 16
    { 0.1f, 0.0f, 4, 24.0f },       { 2.0f / 31.0f, 0.5f, 3, 12.5f }, { 0.0f, 1.0f, 1, 1.0f },
    { 0.0f, 22.0f / 23.0f, 1, 2.0f },
};

// Frames between the backward jumps of a held ramp. Between captures the output ramps from
// the previous held value to the new one and ends on it; the frame after a capture falls back
// to the previous value plus 2/factor of the step, the only backward move of a rising input.
std::vector<int> captureSpacings (BitCrusher& crusher, std::vector<float>& leftOut, std::vector<float>& rightOut)
{
    const int length = 3000;
    leftOut.assign ((size_t) length, 0.0f);
    rightOut.assign ((size_t) length, 0.0f);
    std::vector<int> spacings;
    int lastJump = -1;
    float previous = 0.0f;
    for (int n = 0; n < length; ++n)
    {
        // A slow ramp: the 1 Hz DC blocker and the anti-alias filter pass it as a ramp.
        float left = 1e-4f * (float) n, right = left;
        crusher.processSample (left, right);
        leftOut[(size_t) n] = left;
        rightOut[(size_t) n] = right;
        // The filters' transient is over long before frame 1000.
        if (n > 1000 && left < previous)
        {
            if (lastJump >= 0)
                spacings.push_back (n - lastJump);
            lastJump = n;
        }
        previous = left;
    }
    return spacings;
}
} // namespace

TEST (BitCrusher, SettingsGiveTheRateDivisorAndTheGateThreshold)
{
    for (const auto& c : settingCases)
    {
        BitCrusher crusher;
        crusher.prepare (crusherRate);
        crusher.setParameters (false, c.rateAmount, c.bitsAmount);
        EXPECT_EQ (crusher.getFactor(), c.factor) << c.rateAmount;
        EXPECT_FLOAT_EQ (crusher.getBits(), c.bits) << c.bitsAmount;
        EXPECT_FLOAT_EQ (crusher.getThreshold(), std::pow (2.0f, -c.bits));
        EXPECT_EQ (crusher.isBypassed(), c.factor == 1 && c.bits == 24.0f);
    }
}

// The gate's level for the tail: 2^-bits below 24 bits, 0 at 24 (no gate). Bits amount 0.5
// gives 12.5 bits, 1 gives 1 bit; 0.1 gives 21.7 bits, 2^-21.7 = 2.93528e-7.
TEST (BitCrusher, GateLevelIsThatOfTheBitsAsSet)
{
    const struct
    {
        float bitsAmount;
        double level;
    } cases[] = { { 0.0f, 0.0 }, { 0.1f, 2.93528e-7 }, { 0.5f, 1.72633e-4 }, { 1.0f, 0.5 } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (BitCrusher::gateLevel (c.bitsAmount), c.level, c.level * 1e-4) << c.bitsAmount;
        BitCrusher crusher;
        crusher.prepare (crusherRate);
        crusher.setParameters (false, 0.0f, c.bitsAmount);
        if (c.level > 0.0)
            EXPECT_FLOAT_EQ ((float) BitCrusher::gateLevel (c.bitsAmount), crusher.getThreshold()) << c.bitsAmount;
    }
}

// A new value is held every `factor` frames, on both channels at once: the counter steps once
// per frame, so identical channels stay identical.
TEST (BitCrusher, HoldsEachCaptureForFactorFramesOnBothChannels)
{
    for (const auto& c : settingCases)
    {
        if (c.factor < 3)
            continue;
        for (const bool upsample : { false, true })
        {
            BitCrusher crusher;
            crusher.prepare (crusherRate);
            crusher.setParameters (upsample, c.rateAmount, 0.0f);
            std::vector<float> left, right;
            const auto spacings = captureSpacings (crusher, left, right);
            if (! upsample)
            {
                ASSERT_FALSE (spacings.empty());
                for (const int spacing : spacings)
                    EXPECT_EQ (spacing, c.factor) << "factor " << c.factor;
            }
            EXPECT_EQ (left, right) << "factor " << c.factor << (upsample ? " upsampled" : "");
        }
    }
}

// Below 24 bits samples under 2^-bits are silenced. The DC blocker passes a first sample
// unchanged, so one fresh frame shows the gate alone.
TEST (BitCrusher, GateSilencesSamplesBelowTheThreshold)
{
    struct Case
    {
        float bitsAmount, input, expected;
    };
    const float twelveAndAHalf = std::pow (2.0f, -12.5f); // 1.7263e-4
    const Case cases[] { { 1.0f, 0.49f, 0.0f },    { 1.0f, 0.5f, 0.5f },  { 1.0f, -0.49f, 0.0f },
                         { 1.0f, -0.7f, -0.7f },   { 22.0f / 23.0f, 0.24f, 0.0f }, { 22.0f / 23.0f, 0.26f, 0.26f },
                         { 0.5f, 0.9f * twelveAndAHalf, 0.0f }, { 0.5f, 1.1f * twelveAndAHalf, 1.1f * twelveAndAHalf },
                         { 0.0f, 1e-7f, 1e-7f } };
    for (const auto& c : cases)
    {
        BitCrusher crusher;
        crusher.prepare (crusherRate);
        crusher.setParameters (true, 0.0f, c.bitsAmount);
        float left = c.input, right = c.input;
        crusher.process (&left, &right, 1);
        EXPECT_FLOAT_EQ (left, c.expected) << c.bitsAmount << ", " << c.input;
        EXPECT_FLOAT_EQ (right, c.expected);
    }
}

TEST (BitCrusher, BypassedSettingsLeaveTheBlockUntouched)
{
    BitCrusher crusher;
    crusher.prepare (crusherRate);
    crusher.setParameters (true, 0.0f, 0.0f);
    std::vector<float> left { 0.5f, -0.25f, 0.125f, 1.0f }, right { -1.0f, 0.0f, 0.75f, 1e-9f };
    const auto leftIn = left, rightIn = right;
    crusher.process (left.data(), right.data(), (int) left.size());
    EXPECT_EQ (left, leftIn);
    EXPECT_EQ (right, rightIn);
}

// 8th-order Butterworth: unity at DC, -3.01 dB at the cutoff, -48.2 dB an octave above
// (|H|^2 = 1 / (1 + (f/fc)^16) in the analogue prototype; the prewarping keeps the cutoff
// exact and pulls the octave point slightly lower).
TEST (ButterworthLowpass, ResponseAtDcCutoffAndAnOctaveUp)
{
    struct Case
    {
        float requested, sampleRate, cutoff;
    };
    // The crusher's 1500 Hz at 96 kHz; a request above 20 kHz is clamped to 20 kHz.
    const Case cases[] { { 1500.0f, 96000.0f, 1500.0f }, { 30000.0f, 96000.0f, 20000.0f }, { 5000.0f, 44100.0f, 5000.0f } };
    for (const auto& c : cases)
    {
        ButterworthLowpass a, b;
        a.setCutoff (c.requested, c.sampleRate);
        b.setCutoff (c.requested, c.sampleRate);
        const auto gainDb = [&] (double frequency)
        {
            a.reset();
            b.reset();
            const auto step = [&] (float x, float y) { return std::pair<float, float> (a.processSample (x), b.processSample (y)); };
            return testing_support::decibels (testing_support::sineMagnitude (step, c.sampleRate, frequency, 0.2));
        };
        EXPECT_NEAR (gainDb (0.0), 0.0, 0.01);
        EXPECT_NEAR (gainDb (c.cutoff), -3.0103, 0.02) << c.requested;
        if (2.0 * c.cutoff < 0.45 * c.sampleRate)
            EXPECT_LT (gainDb (2.0 * c.cutoff), -48.0);
    }
}

// At 96 kHz. The DC blocker, a pole at c = exp(-2 pi / 96000), gives back what a full-scale
// signal without an offset leaves below its corner, at most 2 sqrt(1 - c) = 0.016180: it takes
// 96000 ln (0.016180 / 1e-4) / (2 pi) = 77713.83 samples to fall to 80 dB below full scale (1.9
// more with the pole in single precision, as the blocker holds it). A rate divisor of 32
// filters at 1500 Hz: K = tan(pi 1500 / 96000), and section i has its poles at a radius of
// sqrt((1 + K^2 - d) / (1 + K^2 + d)), d = 2 K sin((2i + 1) pi / 16): 0.981057, 0.946950,
// 0.921567 and 0.908072, ringing 481.60 + 168.97 + 112.76 + 95.51 = 858.84 samples. Each of
// the two hold stages keeps a value 32 frames after its filter: 77713.83 + 2 (858.84 + 32). A
// ring that reaches the output at a tenth falls 20 dB less: 96000 ln (0.0016180 / 1e-4) / (2 pi)
// = 42532.71 (1.17 more in single precision).
TEST (BitCrusher, TailFigure)
{
    EXPECT_NEAR (ButterworthLowpass::tailSamples (1500.0f, 96000.0f), 858.84, 0.05);
    EXPECT_EQ (BitCrusher::tailSamples (true, 0.0f, 0.0f, 96000.0), 0.0) << "bypassed";
    EXPECT_NEAR (BitCrusher::tailSamples (true, 0.0f, 0.5f, 96000.0), 77713.83 + 1.9, 0.05);
    EXPECT_NEAR (BitCrusher::tailSamples (true, 1.0f, 0.0f, 96000.0), 77713.83 + 1.9 + 2 * (858.84 + 32), 0.2);
    EXPECT_NEAR (BitCrusher::tailSamples (false, 1.0f, 0.0f, 96000.0), 77713.83 + 1.9 + 858.84 + 32, 0.2);
    EXPECT_NEAR (BitCrusher::tailSamples (true, 0.0f, 0.5f, 96000.0, 0.1), 42532.71 + 1.17, 0.05);
    // The blocker's gain at the top of the band, 2 / (1 + exp(-2 pi / 96000)).
    EXPECT_NEAR (BitCrusher::largestGain (96000.0), 1.0000327, 1e-7);
}

// What a crusher holds a signal back by: at a rate divisor of 32 at 96 kHz each Butterworth
// section s^2 + k s + 1, k = 2 sin((2i + 1) pi / 16), delays by at most k (1 + x) / ((1 - x)^2
// + k^2 x) at x = sqrt(4 - k^2) - 1 (x = 0 for k^2 >= 3): 5.176041, 1.982368, 1.683737 and
// 1.961571, each stretched by (1 + g^2) / (2 g), g = tan(pi 1500 / 96000): 110.2227 samples;
// each hold stage keeps its value 32 frames more. The DC blocker is left to its ring-down.
TEST (BitCrusher, LongestLag)
{
    EXPECT_NEAR (ButterworthLowpass::longestLag (1500.0f, 96000.0f), 110.2227, 0.01);
    EXPECT_EQ (BitCrusher::longestLag (true, 0.0f, 96000.0), 0.0) << "no rate reduction";
    EXPECT_NEAR (BitCrusher::longestLag (false, 1.0f, 96000.0), 110.2227 + 32, 0.01);
    EXPECT_NEAR (BitCrusher::longestLag (true, 1.0f, 96000.0), 2 * (110.2227 + 32), 0.02);
}
