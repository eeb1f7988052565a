#pragma once

#include "velmor/engine/VelmorAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "common/plugin/StateDocument.h"
#include "tests/common/ScopedEnvironment.h"
#include "tests/harness/WaitUntil.h"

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

using editortest::waitUntil;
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

inline std::unique_ptr<juce::XmlElement> readDocument (const juce::MemoryBlock& state)
{
    return statedocument::parseBinaryOrText (state.getData(), (int) state.getSize());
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

// Prepares the processor and runs silent blocks, each followed by the reload job, until a
// requested impulse-response reload has been loaded and crossfaded in, then prepares again so
// that every filter and level starts from rest. A reload shows as a new response version; once
// none has come for longer than a reload's cooldown (0.25 s) and crossfade (50 ms), nothing is
// waiting and nothing is fading.
inline void settle (VelmorAudioProcessor& processor)
{
    constexpr int quietSamplesNeeded = (int) (testSampleRate * 0.25) + (int) (testSampleRate * 0.05) + 2 * testBlockSize;
    processor.prepareToPlay (testSampleRate, testBlockSize);
    const auto& link = processor.editorLink();
    juce::AudioBuffer<float> block (processor.getTotalNumInputChannels(), testBlockSize);
    juce::MidiBuffer midi;
    auto version = link.response()->version;
    int quietSamples = 0;
    for (int i = 0; i < 4000 && quietSamples < quietSamplesNeeded; ++i)
    {
        block.clear();
        midi.clear();
        processor.processBlock (block, midi);
        processor.runIRLoadJob();
        dispatchMessages();
        const auto now = link.response()->version;
        quietSamples = now == version ? quietSamples + testBlockSize : 0;
        version = now;
    }
    ASSERT_GE (quietSamples, quietSamplesNeeded) << "reloads kept coming";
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
