#pragma once

#include "velmor/engine/VelmorAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "tests/common/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

namespace juce
{
// The framework's own message pump step; the tests run posted messages with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace statetest
{

// The tests run on the message thread; this runs what was posted to it so far.
inline void dispatchMessages()
{
    juce::MessageManager::getInstance();
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

using ScopedEnvironment = testsupport::ScopedEnvironment;

// A fresh folder of its own for one test, with XDG_CONFIG_HOME pointing into it, so that
// every processor the test builds reads and writes its own settings file.
class ScopedConfigHome
{
public:
    ScopedConfigHome()
        : folder (uniqueFolder()),
          environment ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8())
    {
        folder.createDirectory();
    }

    ~ScopedConfigHome() { folder.deleteRecursively(); }

    juce::File settingsFile() const { return folder.getChildFile ("Velmor/Velmor.settings"); }
    juce::File impulsesFolder() const { return folder.getChildFile ("Velmor/impulses"); }

    const juce::File folder;

private:
    // Test processes run side by side: the name carries the process id besides a count.
    static juce::File uniqueFolder()
    {
        static int count = 0;
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("velmor-state-" + juce::String ((int) getpid()) + "-" + juce::String (++count));
    }

    ScopedEnvironment environment;
};

inline void setParameter (VelmorAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float getParameter (VelmorAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline juce::MemoryBlock getState (VelmorAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

inline void setState (VelmorAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

constexpr double testSampleRate = 48000.0;
constexpr int testBlockSize = 256;

// Prepares the processor and runs silent blocks until a requested impulse-response reload
// has been loaded and crossfaded in, then prepares again so that every filter and level
// starts from rest.
inline void settle (VelmorAudioProcessor& processor)
{
    processor.prepareToPlay (testSampleRate, testBlockSize);
    juce::AudioBuffer<float> block (processor.getTotalNumInputChannels(), testBlockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4000 && (processor.irReloadRequested || processor.irState != EngineSwap::idle); ++i)
    {
        block.clear();
        midi.clear();
        processor.processBlock (block, midi);
        dispatchMessages();
        if (processor.irState == EngineSwap::loading)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_FALSE (processor.irReloadRequested);
    ASSERT_EQ (processor.irState.load(), EngineSwap::idle);
    processor.prepareToPlay (testSampleRate, testBlockSize);
}

// Noise through the main input (and the same noise, halved, through the sidechain).
inline juce::AudioBuffer<float> render (VelmorAudioProcessor& processor, int numBlocks, int seed)
{
    const auto channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<float> output (2, numBlocks * testBlockSize);
    juce::AudioBuffer<float> block (channels, testBlockSize);
    juce::MidiBuffer midi;
    juce::Random random (seed);
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < testBlockSize; ++i)
        {
            const auto left = random.nextFloat() - 0.5f, right = random.nextFloat() - 0.5f;
            block.setSample (0, i, left);
            block.setSample (1, i, right);
            for (int c = 2; c < channels; ++c)
                block.setSample (c, i, 0.5f * (c == 2 ? left : right));
        }
        midi.clear();
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, b * testBlockSize, block, c, 0, testBlockSize);
    }
    return output;
}

inline bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;
    return true;
}

// A short stereo response of decaying noise, written once per test into the given folder.
inline juce::File writeImpulseFile (const juce::File& folder, const juce::String& name)
{
    constexpr int length = 4096;
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, (random.nextFloat() - 0.5f) * std::exp (-6.0f * (float) i / (float) length));

    auto file = folder.getChildFile (name);
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), testSampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    return file;
}

} // namespace statetest
