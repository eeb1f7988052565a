#include "common/dsp/EQBand.h"
#include "common/dsp/Random15.h"
#include "common/dsp/TarnelSVF.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

std::vector<float> randomSamples (size_t length, uint32_t seed)
{
    Random15 random (seed);
    std::vector<float> out (length);
    for (auto& x : out)
        x = (float) (2.0 * random.nextUnit() - 1.0);
    return out;
}

bool bitIdentical (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

const EQBand everyTypeWithASetter[] {
    { SVF::LowPass, 800.0f, 0.707f, 1.0f },
    { SVF::BandPass, 1200.0f, 2.0f, 1.0f },
    { SVF::HighPass, 300.0f, 0.9f, 1.0f },
    { SVF::LowShelf, 200.0f, 0.707f, 3.0f },
    { SVF::HighShelf, 5000.0f, 1.0f, 0.3f },
    { SVF::Peak, 1000.0f, 2.0f, 2.0f },
    { SVF::Peak, 1000.0f, 2.0f, 0.5f },
    { SVF::OnePoleHighPass, 150.0f, 0.707f, 1.0f },
    { SVF::OnePoleLowPass, 3000.0f, 0.707f, 1.0f },
};

TEST (TarnelSVF, ProcessSampleIsProcessBlockWithoutARamp)
{
    // With the filter's own settings passed, processBlock runs the fixed coefficients: the
    // per-sample path must produce the very same floats.
    const auto input = randomSamples (400, 3);
    for (const auto& band : everyTypeWithASetter)
    {
        tarnel::SVF perSample, perBlock;
        perSample.setFromBand (band, 48000.0f);
        perBlock.setFromBand (band, 48000.0f);
        auto block = input;
        perBlock.processBlock (block.data(), (int) block.size(), (int) block.size(), band.frequency, band.q, band.gain);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (perSample.processSample (input[i]), block[i]) << "type " << band.type << " sample " << i;
    }
}

TEST (TarnelSVF, OffPassesTheInputBitIdentical)
{
    tarnel::SVF filter;
    filter.setFromBand ({ SVF::Off, 1000.0f, 0.707f, 4.0f }, 48000.0f);
    for (const float x : { 0.1f, -0.7f, 1e-30f, -0.0f, 12345.678f })
        EXPECT_TRUE (bitIdentical (filter.processSample (x), x)) << x;
}

TEST (TarnelSVF, LowPassAtTenHertzSettlesOnAConstantInput)
{
    // Poles at 10 Hz with damping 1/q = 1.414, so zeta = 0.707: the error decays as
    // exp(-zeta * 2 pi 10 t) = exp(-44.4 t). After 8000 samples at 44.1 kHz (0.181 s) that is
    // exp(-8.05) = 3.2e-4, times an overshoot factor of about 1.4: below 1e-3.
    tarnel::SVF filter;
    filter.setLowPass (44100.0f, 10.0f, 0.707f);
    float y = 0.0f;
    for (int i = 0; i < 8000; ++i)
        y = filter.processSample (1.0f);
    EXPECT_NEAR (y, 1.0f, 1e-3f);
}

TEST (TarnelSVF, SetFromBandKeepsTheIntegratorStates)
{
    const auto input = randomSamples (300, 9);
    tarnel::SVF filter;
    filter.setFromBand ({ SVF::Peak, 1000.0f, 1.0f, 2.0f }, 48000.0f);
    for (size_t i = 0; i < 200; ++i)
        filter.processSample (input[i]);

    // Expected: the same states under the coefficients of a fresh low shelf.
    const EQBand shelf { SVF::LowShelf, 300.0f, 0.707f, 0.5f };
    tarnel::SVF expected = filter;
    tarnel::SVF fresh;
    fresh.setFromBand (shelf, 48000.0f);
    expected.copySettingsFrom (fresh);

    // The shared filter's own setFromBand starts from silence instead.
    ::SVF restarted = filter;
    restarted.setFromBand (shelf, 48000.0f);

    filter.setFromBand (shelf, 48000.0f);
    EXPECT_EQ (filter.getType(), SVF::LowShelf);
    bool differsFromRestart = false;
    for (size_t i = 200; i < input.size(); ++i)
    {
        const float y = filter.processSample (input[i]);
        ASSERT_EQ (y, expected.processSample (input[i])) << i;
        differsFromRestart = differsFromRestart || y != restarted.processSample (input[i]);
    }
    EXPECT_TRUE (differsFromRestart);
}

TEST (TarnelSVF, NotchAndUnknownBandsTurnTheFilterOff)
{
    for (const int type : { (int) SVF::Notch, (int) SVF::Off, 10, -1 })
    {
        tarnel::SVF filter;
        filter.setLowPass (48000.0f, 100.0f, 0.707f);
        filter.setFromBand ({ (SVF::EQType) type, 1000.0f, 1.0f, 2.0f }, 48000.0f);
        EXPECT_EQ (filter.getType(), SVF::Off) << type;
        EXPECT_TRUE (bitIdentical (filter.processSample (0.37f), 0.37f)) << type;
    }
}

TEST (TarnelSVF, CopiedSettingsRunOnTheReceiversOwnStates)
{
    // Left and right filters of one band: the same coefficients, each with its own history.
    tarnel::SVF left, right;
    left.setFromBand ({ SVF::HighShelf, 4000.0f, 1.0f, 2.0f }, 44100.0f);
    right.copySettingsFrom (left);
    EXPECT_EQ (right.getType(), SVF::HighShelf);
    EXPECT_EQ (right.getFrequency(), 4000.0f);
    EXPECT_EQ (right.getGain(), 2.0f);
    EXPECT_EQ (right.getMagnitude (1000.0f), left.getMagnitude (1000.0f));

    left.processSample (1.0f);
    tarnel::SVF other;
    other.setFromBand ({ SVF::Peak, 500.0f, 2.0f, 0.5f }, 44100.0f);
    right.copySettingsFrom (left);
    left.copySettingsFrom (other);
    right.copySettingsFrom (other);
    // Right never saw the impulse, so silence in gives silence out; left still rings.
    EXPECT_EQ (right.processSample (0.0f), 0.0f);
    EXPECT_NE (left.processSample (0.0f), 0.0f);
}

} // namespace
