#pragma once

#include "tarnel/engine/ChainParameters.h"
#include "tarnel/engine/Delay.h"
#include "tarnel/engine/DelayLink.h"
#include "tarnel/engine/DelayParameters.h"
#include "tarnel/engine/DelayWorker.h"
#include "tarnel/engine/DiffuserPair.h"
#include "tarnel/engine/DuckEnvelope.h"
#include "tarnel/engine/FrequencyShifter.h"
#include "tarnel/engine/HostTempo.h"
#include "tarnel/engine/OversampledStage.h"
#include "tarnel/engine/Phaser.h"
#include "tarnel/engine/PitchShifter.h"
#include "tarnel/engine/StereoEq.h"
#include "tarnel/engine/TapeStage.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class PresetManager;

// Tarnel's plug-in object as the host drives it: a stereo delay with a chain of effects.
// It owns the parameter tree, the preset manager, the settings store and the state the
// editor reads and writes.
//
// The chain, per block: input EQ, crusher and saturation (oversampled), diffusion, the delay
// (with its own effects inside the feedback loops), shifter, tape, a second crusher and
// saturation stage, phaser, diffusion, output EQ, ducking by the dry input, then the dry/wet
// mix with pans, width and output gain. The movable stages sit where their path parameters
// put them.
//
// Threads: the message thread constructs, destroys, prepares, saves and restores state,
// loads presets and makes every editor call; the host's audio thread runs processBlock.
// Parameter listeners run on whichever thread changed the value and only raise
// parametersChanged, which processBlock takes once per block; the chain then runs on one
// snapshot of the parameters until the next change. What the audio thread hands to the
// editor (levels, the analyser ring) and the settings it caches for the editor's menus are
// atomics with the audio thread as their only writer. The audio thread allocates nothing,
// locks nothing of ours and posts nothing.
class TarnelAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorParameter::Listener,
                             public juce::ChangeBroadcaster
{
public:
    static constexpr int analyserRingSize = 8192;

    // Each instance's diffuser modulation and tape wow seeded apart from every other's.
    TarnelAudioProcessor();
    // Seeded as given: instances with one seed render alike (tests, renders to compare).
    explicit TarnelAudioProcessor (uint32_t seed);
    ~TarnelAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override { return "Tarnel"; }

    // A rate at which the chain cannot run (not a positive number, so low that a diffuser
    // would hold no sample, or above 384 kHz, where the delay could no longer play its longest
    // times) leaves the processor unprepared: blocks then keep what Mix keeps of the dry input
    // (with its pan and the output gain) and the tail is 0.
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void reset() override { resetDspState(); }
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return false; }

    // How long the output goes on after the input stops, by the settings as set, at the
    // prepared rate: the echoes, and what every stage around the delay and inside its loops
    // holds, rings or lifts. Any thread; takes no lock and no memory.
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

    // A project's state: the parameters, the preset name and the last tempo the plug-in ran at.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The state document's attribute with that tempo in bpm. A preset is a sound, not a
    // project: preset files leave it out and loading a preset leaves the tempo alone.
    static constexpr const char* tempoAttribute = "tempo";

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    //==============================================================================
    // Replaces the parameters and the preset name from a state document, a preset's too; the
    // tempo stays. False, with nothing changed, when the document holds no parameter tree that
    // names a parameter.
    bool loadStateDocument (const juce::XmlElement& document);

    // Pulls the parameter values into what the block reads; at the start of a block after a
    // change, and when preparing.
    void applyParameters();

    // Empties the delay and the modules that ring; at a transport start and on reset(). The
    // tape stage, the shifters, the EQ and the ducking envelope keep their state.
    void resetDspState();

    // The four bands of the input/output EQ, or with decay of the feedback EQ.
    std::array<EQBand, 4> buildEQBands (bool decay) const { return chainParameters.readEqBands (decay); }

    static bool supportsSampleRate (double rate);

    // Audio thread: whether the delay's last block played its times as set, or still waited
    // for longer lines.
    bool delayPlaysTimesAsSet() const noexcept { return delay->playsTimesAsSet(); }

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
    // 60 / the last tempo the plug-in saw within reason (HostTempo); the editor's echo view
    // and the tail read it. Written by the audio thread from the host's transport, and by a
    // project's state restored on the message thread, which the host's next report replaces:
    // whole values, the last written wins.
    std::atomic<double> secondsPerBeat { HostTempo().getSecondsPerBeat() };
    // The host transport as last reported: whether it plays and its position in seconds.
    std::atomic<bool> isPlaying { false };
    std::atomic<double> timeInSeconds { 0.0 };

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
    TarnelAudioProcessor (uint32_t diffuserSeed, uint32_t tapeSeed);

    // Takes the host's tempo, transport and position; true when the transport has just started.
    bool readTransport();
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, bool firstChunk);
    void runDelay (float* left, float* right, int numSamples);
    void shiftPitch (float* left, float* right, int numSamples);
    void duck (const float* dryLeft, const float* dryRight, float* left, float* right, int numSamples);
    void publishOutput (const juce::AudioBuffer<float>& buffer);
    static FeedbackEffects::Settings feedbackEffectsSettings (const ChainSettings& chainSettings, double secondsPerBeat);
    static FeedbackEffects::Routing feedbackRouting (const ChainSettings& chainSettings);
    // The most each stage around the delay lifts any frequency by its settings: the EQ, the
    // crusher and the diffusion; the saturation's by its amount. `output` is the output gain
    // where it is raised, else 1: the most the tail counts full scale at the output as.
    struct StageLifts
    {
        double eq = 1.0, crusher = 1.0, shaper = 1.0, diffusion = 1.0, output = 1.0;
        double saturation (float amount) const { return amount > 0.0f ? (1.0 - amount) + amount * shaper : 1.0; }
    };
    static StageLifts stageLifts (const ChainSettings& chainSettings, const std::array<EQBand, 4>& eqBands, double rate);
    // How long the stages around the delay may go on sounding after its output stops, at
    // the host rate: what each that runs may hold or ring, one after the other.
    static double chainTailSeconds (const ChainSettings& chainSettings, const std::array<EQBand, 4>& eqBands, const StageLifts& lifts,
                                    double rate);
    // The most of a full-scale input that reaches the output by way of the delay (what the
    // stages around it may lift, what the mix passes), and the level of the repeats against
    // the floor that ends them first: 80 dB down at the output, or a crusher's gate. Both at
    // most full scale as a raised output gain lifts it: the tail counts down from there at most.
    struct EchoReach
    {
        double output = 1.0, echoes = 1.0;
        double input = 1.0; // the most the stages before the delay lift a full-scale input
    };
    static EchoReach echoReach (const ChainSettings& chainSettings, const StageLifts& lifts, double rate, double loopLift);
    // The delay's settings from the parameters, the tempo and the loop effects' routing.
    void updateDelaySettings();
    double delayRate (SaturationPath saturation) const;

    // Read on the audio thread, while preparing and by the tail query (plain loads of the tree's
    // values).
    ChainParameters chainParameters { parameters };
    DelayParameters delayParameters { parameters };

    //============================================================================== DSP (audio thread, or while preparing)
    std::unique_ptr<Delay> delay = std::make_unique<Delay>();
    // Allocates and frees the delay's lines off the audio thread: gone before the delay.
    DelayWorker delayWorker { *delay };
    // Listens to the tree and reads the delay: gone before either.
    DelayLink delayLink { parameters, stateLoading, *delay };
    HostTempo tempo;
    StereoEq inputEq;
    OversampledStage preStage, postStage;
    // The delay's own oversampler while the saturation sits in its loop: never shared with the
    // pre stage, which may run in the same block.
    juce::dsp::Oversampling<float> feedbackOversampler;
    DiffuserPair diffuser;
    PitchShifter pitchShifter;
    FrequencyShifter frequencyShifter;
    TapeStage tape;
    Phaser phaser;
    DuckEnvelope duckEnvelope;
    juce::AudioBuffer<float> workBuffer;

    // The parameters as last applied, and what applying them derived.
    ChainSettings chain;
    float pitchRatioDelta = 0.0f;
    double appliedSecondsPerBeat = 0.0;

    // Written while processing is stopped; read by the audio thread and the tail query.
    std::atomic<bool> prepared { false };
    // The next block with samples empties the delay and modules first: after preparing, and
    // after the transport has started.
    bool restartPending = false;
    int maxBlockSize = 0;
    bool feedbackPathRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnelAudioProcessor)
};
