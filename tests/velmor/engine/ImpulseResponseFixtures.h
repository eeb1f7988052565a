#pragma once

#include "velmor/engine/ImpulseResponse.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace irtest
{

using Channels = std::vector<std::vector<float>>;

// A fresh folder per test, removed afterwards; the tests write their tiny response files here.
class ResponseFolder
{
public:
    ResponseFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("ImpulseResponseTest-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~ResponseFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& get() const { return folder; }

    // 32-bit float WAV, so every sample reads back exactly.
    juce::String writeWav (const juce::String& name, const Channels& channels, double sampleRate) const
    {
        const auto target = file (name);
        target.deleteFile();
        auto stream = target.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned) channels.size(), 32, {}, 0));
        EXPECT_NE (writer, nullptr);
        stream.release();
        std::vector<const float*> pointers;
        for (const auto& channel : channels)
            pointers.push_back (channel.data());
        if (! channels.empty() && ! channels[0].empty())
            writer->writeFromFloatArrays (pointers.data(), (int) channels.size(), (int) channels[0].size());
        return target.getFullPathName();
    }

private:
    juce::File folder;
};

inline std::vector<float> constant (int length, float value)
{
    return std::vector<float> ((size_t) length, value);
}

// Channels whose samples tell them apart: channel c holds 0.01 * (c + 1) throughout. Small
// enough that the energy stays below 1, so no normalisation touches them.
inline Channels numberedChannels (int numChannels, int length)
{
    Channels channels;
    for (int c = 0; c < numChannels; ++c)
        channels.push_back (constant (length, 0.01f * (float) (c + 1)));
    return channels;
}

// Shaping that leaves a response as loaded: no fades, no trims, unit gain.
inline ImpulseResponse::Shaping neutralShaping()
{
    ImpulseResponse::Shaping shaping;
    shaping.decay = 0.0f;
    return shaping;
}

inline void expectAll (const std::vector<float>& channel, float value, const char* what)
{
    ASSERT_FALSE (channel.empty()) << what;
    for (size_t i = 0; i < channel.size(); ++i)
        ASSERT_FLOAT_EQ (channel[i], value) << what << " at " << i;
}

} // namespace irtest
