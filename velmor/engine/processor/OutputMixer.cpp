/*
 * Runs the output half of a block on four two-channel buffers sized in prepare. copyDry saves the
 * input, and split leaves the middle band in the host buffer and puts the low and high bands
 * aside. The caller then fills the wet buffer, and applyLevelAndWidth shapes it. applyGains scales
 * the dry and wet signals, and addToOutput sums them back into the host buffer. With a mono input,
 * split reads the dry copy and writes into the wet buffer, so copyDry must come before split and
 * the wet signal after it.
 */
#include "velmor/engine/processor/OutputMixer.h"

#include <cmath>

namespace
{

// π/2 as a float, so a mix of 0 gives cos 1 and sin 0 (all dry), and a mix of 1 gives all wet.
constexpr float halfPi = 1.5707964f;

} // namespace

void OutputMixer::prepare (int blockSize)
{
    dryBuffer.setSize (2, blockSize);
    lowBandBuffer.setSize (2, blockSize);
    highBandBuffer.setSize (2, blockSize);
    wetBuffer.setSize (2, blockSize);
}

void OutputMixer::setDryWet (float dryWet)
{
    // lastDryWet starts at -1, so a first call with any other mix computes the gains.
    if (dryWet != lastDryWet)
    {
        lastDryWet = dryWet;
        // Example: a mix of 0.5 gives cos and sin of π/4, both about 0.707, so the summed power
        // stays 1.
        dryGainValue = std::cos (dryWet * halfPi);
        wetGainValue = std::sin (dryWet * halfPi);
    }
}

void OutputMixer::setUpSplitter (float sampleRate, float lowHz, float highHz, int slope)
{
    bandSplitter.setup (sampleRate, lowHz, highHz, slope);
}

void OutputMixer::clearSplitter (float sampleRate, float lowHz, float highHz, int slope)
{
    // A fresh splitter has silent states; setting it up again restores the coefficients.
    bandSplitter = BandSplitter();
    bandSplitter.setup (sampleRate, lowHz, highHz, slope);
}

void OutputMixer::copyDry (const juce::AudioBuffer<float>& buffer, int mainIn, int numSamples)
{
    dryBuffer.copyFrom (0, 0, buffer, 0, 0, numSamples);
    // A mono input (mainIn 1 or less) is copied into both channels.
    dryBuffer.copyFrom (1, 0, buffer, mainIn > 1 ? 1 : 0, 0, numSamples);
}

void OutputMixer::split (juce::AudioBuffer<float>& buffer, int mainIn, int slope, int numSamples)
{
    // A mono input is split from its copy so that the two channels never share an array.
    auto* left = buffer.getWritePointer (0);
    // A mono input has no channel 1, so the splitter reads channel 1 from the dry copy and writes
    // that side's middle band into the wet buffer's channel 1, which is scratch until the wet
    // signal replaces it.
    auto* right = mainIn > 1 ? buffer.getWritePointer (1) : dryBuffer.getWritePointer (1);
    auto* midRight = mainIn > 1 ? right : wetBuffer.getWritePointer (1);
    bandSplitter.process (slope, left, right, lowBandBuffer.getWritePointer (0), lowBandBuffer.getWritePointer (1), left,
                          midRight, highBandBuffer.getWritePointer (0), highBandBuffer.getWritePointer (1), numSamples);
}

void OutputMixer::applyLevelAndWidth (const float* reverbLevels, float width, int numSamples)
{
    // Example: width 1 keeps left and right, halved. Width 0 puts the mid signal in both channels
    // at gain 1. Width 2 gives mid ± 2·side at one third.
    const auto gain = 1.0f / (width + 1.0f);
    auto* wetL = wetBuffer.getWritePointer (0);
    auto* wetR = wetBuffer.getWritePointer (1);
    for (int k = 0; k < numSamples; ++k)
    {
        const auto left = reverbLevels[k] * wetL[k];
        const auto right = reverbLevels[k] * wetR[k];
        const auto mid = (left + right) * 0.5f;
        const auto side = (left - right) * 0.5f;
        wetL[k] = (mid + side * width) * gain;
        wetR[k] = (mid - side * width) * gain;
    }
}

void OutputMixer::applyGains (juce::AudioBuffer<float>& buffer, int numOutputs, int numSamples)
{
    for (int channel = 0; channel < numOutputs; ++channel)
        buffer.applyGain (channel, 0, numSamples, dryGainValue);
    // The wet buffer is scaled on both channels whatever the output count.
    wetBuffer.applyGain (0, numSamples, wetGainValue);
}

void OutputMixer::addToOutput (juce::AudioBuffer<float>& buffer, int mainIn, int numOutputs, int numSamples,
                               bool splitting)
{
    buffer.addFrom (0, 0, wetBuffer, 0, 0, numSamples);
    if (numOutputs > 1)
        buffer.addFrom (1, 0, wetBuffer, 1, 0, numSamples);
    if (splitting)
    {
        // The low and high bands never pass through applyGains, so with splitting only the middle
        // band is crossfaded against the wet signal.
        buffer.addFrom (0, 0, lowBandBuffer, 0, 0, numSamples);
        buffer.addFrom (0, 0, highBandBuffer, 0, 0, numSamples);
        // With a mono input, the bands are added back to channel 0 only.
        if (mainIn > 1)
        {
            buffer.addFrom (1, 0, lowBandBuffer, 1, 0, numSamples);
            buffer.addFrom (1, 0, highBandBuffer, 1, 0, numSamples);
        }
    }
}
