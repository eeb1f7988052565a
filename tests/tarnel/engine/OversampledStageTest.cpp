#include "tarnel/engine/OversampledStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The framework's 2x half-band IIR filters, up and down, ring on the host rate: their longer
// branches' one-pole allpasses (poles at minus 0.074723, 0.488018, 0.899166 up and 0.326969,
// 0.859627 down) take ln 1e-4 / ln |p| = 3.551 + 12.838 + 86.655 and 8.239 + 60.892 samples,
// the down-sampler holds one sample more, and the fractional delay of its integer latency is
// a sample and an allpass of at most 0.236068 (6.380 samples): 180.556 in all. Past that an
// impulse through the oversampler has died away.
TEST (OversampledStage, OversamplerTailFigure)
{
    EXPECT_NEAR (OversampledStage::oversamplerTailSamples(), 180.556, 0.01);

    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, true);
    oversampler.initProcessing (1024);
    std::vector<float> left (1024), right (1024);
    left[0] = right[0] = 1.0f;
    float* channels[] { left.data(), right.data() };
    juce::dsp::AudioBlock<float> block (channels, 2, 1024);
    oversampler.processSamplesUp (block);
    oversampler.processSamplesDown (block);
    for (size_t i = (size_t) std::ceil (OversampledStage::oversamplerTailSamples()); i < left.size(); ++i)
        ASSERT_LT (std::abs (left[i]), 1e-4f) << i;
}

// The down-sampler's peak gain is the sum of the magnitudes of its impulse response: an
// impulse at either phase of the doubled rate, down-sampled.
TEST (OversampledStage, DownsamplerPeakGain)
{
    constexpr int block = 64, blocks = 100;
    double sum = 0.0;
    for (const int phase : { 0, 1 })
    {
        juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, true);
        oversampler.initProcessing (block);
        std::vector<float> left (block), right (block);
        for (int b = 0; b < blocks; ++b)
        {
            float* channels[] { left.data(), right.data() };
            juce::dsp::AudioBlock<float> samples (channels, 2, block);
            auto doubled = oversampler.processSamplesUp (samples);
            for (int i = 0; i < 2 * block; ++i)
                doubled.setSample (0, i, b == 0 && i == phase ? 1.0f : 0.0f);
            oversampler.processSamplesDown (samples);
            for (const float x : left)
                sum += std::abs (x);
        }
    }
    EXPECT_NEAR (sum, OversampledStage::downsamplerPeakGain, 1e-5);
}

// The stage adds what its crusher and saturation ring at twice the host rate, in host
// samples: at 48 kHz a crusher of 12 bits alone, (77713.83 + 1.9) / 2 more (its DC blocker
// at 96 kHz, see BitCrusher.TailFigure); the default saturation 97.05 / 2 (Distortion.TailFigures).
TEST (OversampledStage, TailFigure)
{
    const Distortion::Settings saturation;
    EXPECT_NEAR (OversampledStage::tailSamples (48000.0, true, true, 0.0f, 0.5f, false, saturation), 180.556 + (77713.83 + 1.9) / 2, 0.05);
    EXPECT_NEAR (OversampledStage::tailSamples (48000.0, false, true, 0.0f, 0.5f, true, saturation), 180.556 + 97.05 / 2, 0.01);
    EXPECT_NEAR (OversampledStage::tailSamples (48000.0, true, true, 0.0f, 0.5f, true, saturation), 180.556 + (77713.83 + 1.9 + 97.05) / 2, 0.05);
}
