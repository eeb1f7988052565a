#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class PresetManager;

// Tarnel's plug-in object as the host drives it: a stereo delay with a chain of effects.
// It owns the parameter tree, the preset manager, the settings store and the state the
// editor reads and writes.
//
// Threads: the message thread constructs, destroys, prepares, saves and restores state,
// loads presets and makes every editor call; the host's audio thread runs processBlock.
// Parameter listeners run on whichever thread changed the value and only raise
// parametersChanged, which processBlock takes once per block. What the audio thread hands to
// the editor (levels, the analyser ring) and the settings it caches for the editor's menus
// are atomics with the audio thread as their only writer.
class TarnelAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorParameter::Listener,
                             public juce::ChangeBroadcaster
{
public:
    static constexpr int analyserRingSize = 8192;

    TarnelAudioProcessor();
    ~TarnelAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override { return "Tarnel"; }

    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return false; }

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // The factory presets are not host programs: the editor offers them.
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    //==============================================================================
    // Replaces the parameters and the preset name from a state document. False, with nothing
    // changed, when the document holds no parameter tree that names a parameter.
    bool loadStateDocument (const juce::XmlElement& document);

    // Pulls the parameter values into what the block reads; at the start of a block after a
    // change, and when preparing.
    void applyParameters();

    // The settings file: the editor's scale and its spectrum switch.
    void loadSettings();
    void saveSettings();
    void setUIScale (float scale);

    //============================================================================== parameters
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<bool> parametersChanged { false };
    // Set while a state replaces the parameter tree: parameter listeners that mirror one
    // parameter into another stay out of the load.
    std::atomic<bool> stateLoading { false };

    std::unique_ptr<PresetManager> presetManager;

    //============================================================================== editor-facing state (message thread)
    float uiScale = 1.0f;
    bool drawSpectrum = true;
    juce::String currentPresetName { "-- Init --" };
    int leftTab = 0;   // 0 Mix, 1 Pan, 2 Pattern
    int eqPage = 0;    // 0 input EQ, 1 feedback EQ
    int rightTab = 0;  // 0 Equalizer, 1 Saturation, 2 Tape, 3 LoFi, 4 Phaser

    //============================================================================== cached settings the editor's menus tick
    std::atomic<int> distPrePath { 0 }; // "dist_pre_path": 0 Pre, 1 Feedback
    std::atomic<int> eqPath { 0 };      // "eq_path": 0 Input, 1 Output
    std::atomic<bool> diffLegacy { false };

    //============================================================================== transport and rate
    std::atomic<double> sampleRate { 44100.0 };
    // 60 / the last tempo the host reported within reason; the editor's echo view reads it.
    std::atomic<double> secondsPerBeat { 0.1 };
    bool isPlaying = false;      // audio thread only
    double timeInSeconds = 0.0;  // audio thread only

    //============================================================================== published by the audio thread
    // The ring holds the mono sum of the output, oldest overwritten first. The audio thread
    // writes a block's entries and the index, then releases analyserReady; the editor takes
    // the flag with an acquiring exchange before it reads. A read that overlaps the next
    // block may mix old and new entries, which a display accepts.
    std::array<std::atomic<float>, analyserRingSize> analyserRing {};
    std::atomic<std::uint64_t> analyserWriteIndex { 0 };
    std::atomic<bool> analyserReady { false };
    std::atomic<float> outputLevelLeft { 0.0f };
    std::atomic<float> outputLevelRight { 0.0f };
    std::atomic<float> duckAmount { 0.0f };

    juce::ApplicationProperties settings;

private:
    void readTransport();
    void publishOutput (const juce::AudioBuffer<float>& buffer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnelAudioProcessor)
};

// The tail a host should let ring out after the input stops, from the delay engine's figures
// of its last block: tailSamples the longest line in use, maxGain the larger feedback gain,
// tapSamples the extra input tap ("Tap" mode, else 0), all at sampleRate. The repeats are
// followed until they have fallen by 80 dB, at most 60 seconds.
double delayTailSeconds (int tailSamples, float maxGain, int tapSamples, double sampleRate);
