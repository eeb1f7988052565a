#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <initializer_list>

namespace testsupport
{

// Uniform noise in -0.5..0.5, the same for the same seed.
inline juce::AudioBuffer<float> noise (int channels, int length, int seed)
{
    juce::AudioBuffer<float> audio (channels, length);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, random.nextFloat() - 0.5f);
    return audio;
}

// Stereo silence with a burst of `level` from `at` on for burstLength samples (cut at the end):
// a step a transient detector fires on at its first sample.
inline juce::AudioBuffer<float> burst (int length, int at, float level = 0.9f, int burstLength = 200)
{
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c) + at, level, juce::jmin (burstLength, length - at));
    return audio;
}

inline void process (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

struct MainLayoutCase
{
    juce::AudioChannelSet input, output;
    bool accepted;
};

// Each main input and output pair, other buses as they are, accepted or refused as the case says.
inline void expectMainLayouts (juce::AudioProcessor& processor, std::initializer_list<MainLayoutCase> cases)
{
    for (const auto& c : cases)
    {
        auto layout = processor.getBusesLayout();
        layout.getChannelSet (true, 0) = c.input;
        layout.getChannelSet (false, 0) = c.output;
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

} // namespace testsupport
