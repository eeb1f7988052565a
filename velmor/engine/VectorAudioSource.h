#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Two float vectors read as a two-channel audio source, so the framework's resampler can
// pull a response through it. The vectors are borrowed and must outlive the source; past
// their end it yields silence.
class VectorAudioSource : public juce::AudioSource
{
public:
    VectorAudioSource (const std::vector<float>& left, const std::vector<float>& right);

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    const std::vector<float>& left;
    const std::vector<float>& right;
    int length = 0;
    int position = 0;
};
