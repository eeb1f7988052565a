#pragma once

#include "velmor/engine/ImpulseResponse.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <thread>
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

// Runs work on a thread of its own while another thread holds the response's shaping values,
// and says whether work ended within two seconds, before they were free again. When this
// returns they are free and work has ended.
inline bool endsWhileTheShapingIsHeld (const ImpulseResponse& response, const std::function<void()>& work)
{
    std::atomic<bool> holding { false }, release { false }, done { false };
    std::thread holder ([&]
    {
        response.readShaping ([&] (const auto&)
        {
            holding = true;
            while (! release)
                std::this_thread::yield();
        });
    });
    while (! holding)
        std::this_thread::yield();

    std::thread worker ([&]
    {
        work();
        done = true;
    });
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (! done && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();
    const auto endedWhileHeld = done.load();
    release = true;
    holder.join();
    worker.join();
    return endedWhileHeld;
}

} // namespace irtest
