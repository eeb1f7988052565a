#pragma once

#include "vapella/FactoryPresets.h"
#include "vapella/ParameterIndex.h"
#include "vapella/ReverbController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wsign-conversion"
#endif
#include <concurrentqueue.h>
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

#include <array>
#include <atomic>
#include <mutex>

// Vapella's plug-in object as the host drives it. Parameter listeners never touch the
// reverb: a change becomes a message that the audio thread takes at the start of its next
// block, and the network is then given the parameter's value as it stands at that moment.
class AudioPluginAudioProcessor : public juce::AudioProcessor,
                                  private juce::AudioProcessorValueTreeState::Listener,
                                  private juce::AsyncUpdater
{
public:
    // A parameter index whose value changed. The value itself is read when the message is
    // taken, so a message that arrives late or twice can never apply a stale value.
    struct Message
    {
        int32_t index = 0;
    };

    // The editor's remembered size (0 x 0 when none) and the preset number its preset box shows.
    struct UiState
    {
        int width = 0;
        int height = 0;
        int presetId = 1;
    };

    // Sizes outside these bounds from a saved state are pulled inside them: the smallest is
    // the editor's minimum on a 1920 x 1080 display, the largest keeps a damaged state from
    // asking for a window no graphics context can hold.
    static constexpr int minimumEditorWidth = 510;
    static constexpr int minimumEditorHeight = 281;
    static constexpr int maximumEditorWidth = 16384;
    static constexpr int maximumEditorHeight = 16384;

    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override { return "Vapella"; }

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Sets every parameter to the given normalised values, in index order, notifying the host.
    void loadPreset (vapella::PresetValues values);

    // Editor state under a sequence counter: any thread may read a consistent snapshot;
    // writers (never the audio thread) serialise on a lock.
    UiState getUiState() const;
    void setUiSize (int width, int height);
    void setUiPresetId (int presetId);

    juce::AudioProcessorValueTreeState& getValueTreeState() { return parameters; }

    // The network's view of the parameters, for inspection while no block is processed.
    const vapella::ReverbController& getReverb() const { return reverb; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    void applyPendingParameters();
    void applyParameter (int index);

    template <typename Write>
    void writeUiState (Write&& write);

    juce::AudioProcessorValueTreeState parameters;
    juce::HashMap<juce::String, int> parameterIndices;
    std::array<juce::RangedAudioParameter*, vapella::parameterCount> parameterObjects {};
    std::array<std::atomic<float>*, vapella::parameterCount> parameterValues {};

    std::mutex uiWriterLock;
    std::atomic<int32_t> uiSequence { 0 };
    std::atomic<int32_t> uiWidth { 0 };
    std::atomic<int32_t> uiHeight { 0 };
    std::atomic<int32_t> uiPresetId { 1 };

    std::atomic<double> preparedSampleRate { 0.0 };

    vapella::ReverbController reverb;
    bool bypassCleared = false;

    // One flag per index: set while a message for it is on its way, so the queue holds at most
    // one message per parameter whatever the host does while blocks are bypassed.
    std::array<std::atomic<bool>, vapella::parameterCount> messagePending {};
    // Set when a message could not be queued: the next block re-reads every parameter.
    std::atomic<bool> resyncAllParameters { true };
    moodycamel::ConcurrentQueue<Message> messageQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
