#include "tarnel/engine/OversampledStage.h"

#include "tarnel/engine/TailLength.h"

#include <array>

namespace
{
// The allpass coefficients the framework designs for one 2x stage of half-band polyphase IIR
// filters without maximum quality: up, the longer of the two branches (transition 0.06,
// -70 dB); down, likewise (transition 0.075, -60 dB). Each section is a one-pole allpass of
// the host rate with its pole at minus its coefficient; a branch rings through its sections
// one after the other.
constexpr std::array<double, 3> upBranch { 0.074723, 0.488018, 0.899166 };
constexpr std::array<double, 2> downBranch { 0.326969, 0.859627 };
// The down-sampler holds one sample more, and the integer latency adds a fractional delay of
// 0.618 to 1.618 samples: a sample and an allpass whose coefficient, (1 - d) / (1 + d), is at
// most 0.236 in magnitude.
constexpr double extraDelaySamples = 2.0;
constexpr double fractionalAllpass = 0.236068;
} // namespace

OversampledStage::OversampledStage()
    : oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, true)
{
}

void OversampledStage::prepare (double sampleRate, int maxBlock)
{
    oversampler.initProcessing ((size_t) maxBlock);
    oversampler.reset();
    crusher.prepare (factor * sampleRate);
    distortion.prepare (factor * sampleRate);
    crushed.setSize (2, factor * maxBlock);
    idle = true;
}

void OversampledStage::setParameters (const Distortion::Settings& saturation, bool crushUpsample, float crushRate, float crushBits)
{
    distortion.setParameters (saturation);
    crusher.setParameters (crushUpsample, crushRate, crushBits);
}

void OversampledStage::process (float* left, float* right, int n, bool crush, float saturation)
{
    if (idle)
    {
        oversampler.reset();
        idle = false;
    }

    float* channels[] { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
    auto up = oversampler.processSamplesUp (block);
    const int upSamples = (int) up.getNumSamples();
    float* upLeft = up.getChannelPointer (0);
    float* upRight = up.getChannelPointer (1);

    if (crush)
        crusher.process (upLeft, upRight, upSamples);
    if (saturation > 0.0f)
    {
        // (1 - d) crushed + d saturated(crushed)
        float* upChannels[] { upLeft, upRight };
        for (int c = 0; c < 2; ++c)
            crushed.copyFrom (c, 0, upChannels[c], upSamples);
        distortion.process (upLeft, upRight, upSamples);
        for (int c = 0; c < 2; ++c)
        {
            juce::FloatVectorOperations::multiply (upChannels[c], saturation, upSamples);
            juce::FloatVectorOperations::addWithMultiply (upChannels[c], crushed.getReadPointer (c), 1.0f - saturation, upSamples);
        }
    }

    oversampler.processSamplesDown (block);
}

double OversampledStage::oversamplerTailSamples()
{
    double samples = extraDelaySamples + taillength::stepsToFloor (fractionalAllpass);
    for (const double a : upBranch)
        samples += taillength::stepsToFloor (a);
    for (const double a : downBranch)
        samples += taillength::stepsToFloor (a);
    return samples;
}

double OversampledStage::tailSamples (double sampleRate, bool crush, bool crushUpsample, float crushRate, float crushBits,
                                      bool saturate, const Distortion::Settings& saturation, double level)
{
    // The crusher and the saturation run at the oversampled rate, one after the other.
    const double rate = factor * sampleRate;
    const double inside = (crush ? BitCrusher::tailSamples (crushUpsample, crushRate, crushBits, rate, level) : 0.0)
                        + (saturate ? Distortion::tailSamples (saturation, rate) : 0.0);
    return oversamplerTailSamples() + inside / factor;
}

void OversampledStage::clear()
{
    oversampler.reset();
    crusher.reset();
    distortion.clearLevelDetector();
}
