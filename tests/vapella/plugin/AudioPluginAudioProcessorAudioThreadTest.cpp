#include "vapella/AudioPluginAudioProcessor.h"
#include "vapella/FactoryPresets.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// The host's automation as the VST3 wrapper delivers it on the audio thread: a new value,
// then the listeners told.
void automate (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

class AudioThreadOfEachPreset : public ::testing::TestWithParam<int> {};

TEST_P (AudioThreadOfEachPreset, TakesNoMemoryAndNoLockWhileEveryParameterIsAutomated)
{
    // Every parameter moves to a random value before every block, and now and then the
    // host bypasses a few blocks. Memory is counted over the automation and the block,
    // locks over the block alone: the framework's listener lists take their own lock when
    // a parameter notifies.
    const auto preset = GetParam();
    AudioPluginAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.loadPreset (vapella::factoryPresets[(size_t) (preset - 1)]);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (preset);
    auto& parameters = processor.getParameters();
    size_t allocations = 0, locks = 0;

    auto runBlock = [&] (int block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);

        allocation_test::ScopedAllocationCounter counter;

        for (auto* parameter : parameters)
            automate (*parameter, random.nextFloat());

        const auto locksBefore = counter.locks();

        if (block % 50 >= 47)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        allocations += counter.count();
        locks += counter.locks() - locksBefore;
    };

    // The message queue gives each thread that queues its own producer, allocated on that
    // thread's first message: the audio thread's happens here.
    runBlock (0);

    allocations = locks = 0;
    for (int block = 1; block <= 200; ++block)
        runBlock (block);

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
}

INSTANTIATE_TEST_SUITE_P (Vapella, AudioThreadOfEachPreset, ::testing::Range (1, vapella::factoryPresetCount + 1),
                          [] (const auto& info) { return "Preset" + std::to_string (info.param); });

} // namespace
