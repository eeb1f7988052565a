/*
 * Plays two borrowed vectors as channels 0 and 1 of an audio source. Each block copies from a
 * shared read position, then advances it by the block length. Other channels, and samples past the
 * shorter vector, become zeros. prepareToPlay() rewinds to the start.
 */
#include "velmor/engine/VectorAudioSource.h"

#include <algorithm>

VectorAudioSource::VectorAudioSource (const std::vector<float>& leftSamples, const std::vector<float>& rightSamples)
    : left (leftSamples),
      right (rightSamples),
      length ((int) std::min (leftSamples.size(), rightSamples.size()))
{
}

void VectorAudioSource::prepareToPlay (int, double)
{
    position = 0;
}

void VectorAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;
    // With length 1000, position 900 and 256 requested, 100 are copied and 156 zeroed. Once past
    // the end, this is 0.
    const auto available = juce::jlimit (0, info.numSamples, length - position);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* out = buffer.getWritePointer (channel, info.startSample);
        const auto* source = channel == 0 ? left.data() : channel == 1 ? right.data() : nullptr;
        const auto copied = source != nullptr ? available : 0;
        if (copied > 0)
            std::copy (source + position, source + position + copied, out);
        std::fill (out + copied, out + info.numSamples, 0.0f);
    }
    // This advances by the full request, not just the copied part.
    position += info.numSamples;
}
