/*
 * Tests OutputMixer's equal-power dry/wet gains, the per-sample level and mid/side width applied
 * to the wet buffer, the sum of gained dry and wet, and the copying of a mono input into the dry
 * buffer. Tests that touch buffers call prepare with the block length first. They then fill wet()
 * or the output directly before running the mixer step under test.
 */
#include "velmor/engine/processor/OutputMixer.h"

#include <gtest/gtest.h>

namespace
{

// Equal power: dry = cos (mix * pi / 2), wet = sin (mix * pi / 2).
TEST (OutputMixer, DryWetGainsFollowTheEqualPowerLaw)
{
    struct Case
    {
        float mix, dry, wet;
    };
    OutputMixer mixer;
    // At mix 0.25 the angle is pi/8, so dry is cos = 0.92388 and wet is sin = 0.38268. The 1e-5
    // tolerance covers the five-digit rounding.
    for (const auto& c : { Case { 0.0f, 1.0f, 0.0f }, Case { 0.25f, 0.92388f, 0.38268f }, Case { 0.5f, 0.70711f, 0.70711f },
                           Case { 1.0f, 0.0f, 1.0f } })
    {
        mixer.setDryWet (c.mix);
        EXPECT_NEAR (mixer.dryGain(), c.dry, 1e-5f) << c.mix;
        EXPECT_NEAR (mixer.wetGain(), c.wet, 1e-5f) << c.mix;
    }
}

// A wet sample of 1 on the left and 0 on the right: mid 0.5, side 0.5. Width w gives
// left (0.5 + 0.5 w) / (w + 1) and right (0.5 - 0.5 w) / (w + 1), times the level.
TEST (OutputMixer, LevelAndWidth)
{
    struct Case
    {
        float level, width, left, right;
    };
    // Width 2 traced: left (0.5 + 1) / 3 = 0.5, right (0.5 - 1) / 3 = -1/6. With width 1 all the
    // side goes left, so right is 0.
    for (const auto& c : { Case { 1.0f, 0.0f, 0.5f, 0.5f }, Case { 1.0f, 1.0f, 0.5f, 0.0f },
                           Case { 1.0f, 2.0f, 0.5f, -1.0f / 6.0f }, Case { 0.5f, 1.0f, 0.25f, 0.0f } })
    {
        OutputMixer mixer;
        mixer.prepare (4);
        mixer.clearWet();
        mixer.wet().setSample (0, 2, 1.0f);
        // One level per sample, for the four samples given to prepare.
        const float levels[] { c.level, c.level, c.level, c.level };
        mixer.applyLevelAndWidth (levels, c.width, 4);
        EXPECT_NEAR (mixer.wet().getSample (0, 2), c.left, 1e-6f) << c.level << " " << c.width;
        EXPECT_NEAR (mixer.wet().getSample (1, 2), c.right, 1e-6f) << c.level << " " << c.width;
        // Sample 1 was only cleared, so it must stay zero after level and width.
        EXPECT_EQ (mixer.wet().getSample (0, 1), 0.0f);
    }
}

// Dry 1 at mix 0.25 plus wet 1: 0.92388 + 0.38268 on both channels.
TEST (OutputMixer, MixAddsTheWetAtItsGain)
{
    OutputMixer mixer;
    mixer.prepare (2);
    mixer.setDryWet (0.25f);
    juce::AudioBuffer<float> output (2, 2);
    for (int channel = 0; channel < 2; ++channel)
        for (int k = 0; k < 2; ++k)
        {
            output.setSample (channel, k, 1.0f);
            mixer.wet().setSample (channel, k, 1.0f);
        }
    // The expected sum has the dry gain on the output and the wet gain on the wet samples, so the
    // gains are applied before the add.
    mixer.applyGains (output, 2, 2);
    mixer.addToOutput (output, 2, 2, 2, false);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR (output.getSample (channel, 1), 0.92388f + 0.38268f, 1e-5f) << channel;
}

TEST (OutputMixer, CopyDryDoublesAMonoInput)
{
    OutputMixer mixer;
    mixer.prepare (2);
    juce::AudioBuffer<float> input (1, 2);
    input.setSample (0, 0, 0.25f);
    input.setSample (0, 1, -0.5f);
    // With a single input channel, dry channel 1 must hold the same samples as channel 0.
    mixer.copyDry (input, 1, 2);
    EXPECT_EQ (mixer.dry().getSample (1, 0), 0.25f);
    EXPECT_EQ (mixer.dry().getSample (1, 1), -0.5f);
}

} // namespace
