#include "tarnel/engine/OversampledStage.h"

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

void OversampledStage::clear()
{
    oversampler.reset();
    crusher.reset();
    distortion.clearLevelDetector();
}
