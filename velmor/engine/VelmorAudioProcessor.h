#pragma once

#include "common/concurrency/MessageThreadRequests.h"
#include "common/dsp/CutFilter.h"
#include "common/dsp/SVF.h"
#include "velmor/engine/BandSplitter.h"
#include "velmor/engine/IRFilePath.h"
#include "velmor/engine/IRLoadJob.h"
#include "velmor/engine/ImpulseResponse.h"
#include "velmor/engine/Pattern.h"
#include "velmor/engine/PatternBankPublisher.h"
#include "velmor/engine/PatternPlayer.h"
#include "velmor/engine/PatternTexts.h"
#include "velmor/engine/Sequencer.h"
#include "velmor/engine/TrueStereoConvolver.h"
#include "velmor/engine/processor/AudioTrigger.h"
#include "velmor/engine/processor/EditorFeed.h"
#include "velmor/engine/processor/EditorLink.h"
#include "velmor/engine/processor/EngineParameters.h"
#include "velmor/engine/processor/EnvelopeClock.h"
#include "velmor/engine/processor/EnvelopeFollowers.h"
#include "velmor/engine/processor/EnvelopeLevels.h"
#include "velmor/engine/processor/LatencyReport.h"
#include "velmor/engine/processor/LevelSync.h"
#include "velmor/engine/processor/MidiIo.h"
#include "velmor/engine/processor/Monitor.h"
#include "velmor/engine/processor/OutputMixer.h"
#include "velmor/engine/processor/PatternEditing.h"
#include "velmor/engine/processor/PatternSlots.h"
#include "velmor/engine/processor/PluginStateDocument.h"
#include "velmor/engine/processor/RequestedValue.h"
#include "velmor/engine/processor/ReverbEngines.h"
#include "velmor/engine/processor/SendPath.h"
#include "velmor/engine/processor/SessionSettings.h"
#include "velmor/engine/processor/Transport.h"
#include "velmor/engine/processor/UserSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Default frequency of EQ band i (0-based) of both EQs: 40 Hz times 250^(i/3).
float eqBandDefaultFrequency (int bandIndex);

// Velmor's plug-in object. It owns the parameter tree, both convolution engines, the
// impulse response and its reload pool, the patterns and the sequencer, and the state the
// editor reads and writes.
//
// Threads: the host's audio thread runs processBlock (and the parameter listeners for host
// automation); the message thread constructs, destroys, prepares and makes every editor call;
// the pool worker runs the impulse-response reload job; the engines' eight convolver threads
// compute the long tails. Members the editor and the audio thread share are atomics with a
// single writer each; the patterns reach the audio thread as published curves (PatternPlayer);
// the impulse-response path is copied under a small lock that nobody holds while doing
// anything slow, and the shaping values travel through the response's own lock-guarded copy.
// The audio thread and the pool worker reach the message thread only by raising requests
// that a timer there handles (MessageThreadRequests); the destructor closes them first.
class VelmorAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorParameter::Listener,
                             public juce::ChangeBroadcaster,
                             public juce::AudioProcessorValueTreeState::Listener
{
public:
    enum TriggerMode { triggerSync = 0, triggerMidi = 1, triggerAudio = 2, triggerFree = 3 };

    static constexpr int numBankPatterns = PatternSlots::numBankPatterns;
    static constexpr int numPaintPatterns = PatternSlots::numPaintPatterns;
    static constexpr int displayColumnCount = EditorFeed::displayColumnCount;
    // A trigger display column that saw a hit holds the hit's level plus this mark.
    static constexpr float triggerDisplayHitMark = AudioTrigger::hitMark;
    static constexpr int analyserRingSize = EditorFeed::analyserRingSize;
    static constexpr int midiChannelAny = SessionSettings::midiChannelAny;

    // defaultResponse: the encoded response played when no file is chosen or a file fails.
    explicit VelmorAudioProcessor (ImpulseResponse::DefaultData defaultResponse = ImpulseResponse::embeddedDefault());
    ~VelmorAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override { return "Velmor"; }

    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool supportsDoublePrecisionProcessing() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //============================================================================== state, programs, settings
    void loadProgram (int index);
    void exportPatterns() { editing.exportPatterns(); }
    void importPatterns() { editing.importPatterns(); }

    //==============================================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //============================================================================== parameters
    std::vector<EQBand> buildEQBands (bool decayEQ) const;
    void updateParameters();
    void applyTension();
    void applyReverbLevel();
    void applySendLevel();
    void markReverbPatternChanged();
    void markSendPatternChanged();
    void updateIRShaping();

    //============================================================================== envelope
    void queuePatternChange (int patternNumber);
    void resetEnvelopePhase (bool restart);
    double reverbLevelAt (double x, double min, double max, double offset);
    double sendLevelAt (double x, double min, double max, double offset);
    void clearDisplayPeaks();
    void retriggerEnvelope();

    //============================================================================== editor
    void setUIMode (int mode) { editing.setUIMode (mode); }
    void setUIModeAsync (int mode) { editing.setUIModeAsync (mode); }
    void togglePaintPatternEditAsync() { editing.togglePaintPatternEditAsync(); }
    void toggleSequencerModeAsync() { editing.toggleSequencerModeAsync(); }
    void showSendPattern (bool showSend) { editing.showSendPattern (showSend); }
    void showSendPatternAsync (bool showSend) { editing.showSendPatternAsync (showSend); }
    void showPatternInEditor (int patternIndex) { editing.showPatternInEditor (patternIndex); }
    Pattern& getPatternByIndex (int paletteIndex);
    // Record an edit of pattern for undo and have the engine take it up: setPatternPoints
    // after the edit, with the points from before it (nothing when they equal the present
    // ones); commitPatternEdit before the edit, with the present points. The caller passes the
    // pattern it edited: a pattern switch may retarget viewPattern in between.
    void setPatternPoints (Pattern& pattern, std::vector<PatternPoint> pointsBeforeEdit)
    {
        editing.setPatternPoints (pattern, std::move (pointsBeforeEdit));
    }
    void commitPatternEdit (Pattern& pattern) { editing.commitPatternEdit (pattern); }
    void restorePaintPatterns();
    int getGridCells() { return editing.getGridCells(); }
    // Beats of one pattern cycle for the present "sync" choice, as the next parameter update
    // takes it; any thread.
    double getCycleBeats() const;
    int getSequencerStepCells() { return editing.getSequencerStepCells(); }
    // Divisions of the cycle that a "grid" or "seqstep" value stands for (limited to 0..8).
    static int gridCellsForIndex (int index) { return PatternEditing::gridCellsForIndex (index); }
    void setUIScale (float scale);
    void setIRFile (const juce::String& path);
    juce::String getIRFile() const;
    int getPredelaySyncSamples() const;

    // Temporary, while their callers move to editing.
    Pattern& getCurrentReverbPattern() { return editing.getCurrentReverbPattern(); }
    Pattern& getCurrentSendPattern() { return editing.getCurrentSendPattern(); }
    bool isShowingSend() const { return editing.isShowingSend(); }
    bool isSnapOn() { return editing.isSnapOn(); }
    void postChangeMessage() { editing.postChangeMessage(); }

    // Settings file: the editor reads it when it opens and writes it when it closes.
    void loadSettings();
    void saveSettings();

    // The reported latency changed while the host was playing; the editor asks for a restart
    // of playback until it stops.
    bool hasLatencyChanged() const noexcept { return latencyReport.changedWhilePlaying(); }

    // Continuous play of triggered cycles and the monitored signal. The editor, state restores
    // and programs ask for them (message side); the audio side applies them at its next block
    // and may overrule them (Sync mode plays continuously anyway; only Audio mode monitors the
    // trigger). The getters give what the editor shows and the state saves.
    void setAlwaysPlaying (bool on) noexcept { alwaysPlaying.request (on); }
    bool isAlwaysPlaying() const noexcept { return alwaysPlaying.shown(); }
    void setMonitor (Monitor choice) noexcept { monitor.request (choice); }
    Monitor getMonitor() const noexcept { return monitor.shown(); }

    // What the editor reads and changes besides the parameter tree; message thread only.
    EditorLink& editorLink() noexcept { return link; }
    const EditorLink& editorLink() const noexcept { return link; }

    //============================================================================== reload job
    void runIRLoadJob();

    // Runs now what the audio thread, the reload job and host threads asked of the message
    // thread (new latency, levels to rescale patterns to, change messages, restored editor
    // state). A timer runs it every few milliseconds; message thread only.
    void handlePendingRequests();

    //==============================================================================
    // User-interface state; the editor reads and writes these on the message thread.
    SessionSettings sessionSettings;
    // Temporary names of the stored flags while their callers move to sessionSettings.
    std::atomic<int>& currentProgram = sessionSettings.currentProgram;
    std::atomic<bool>& dualSmooth = sessionSettings.dualSmooth;
    std::atomic<bool>& dualTension = sessionSettings.dualTension;
    std::atomic<int>& triggerChn = sessionSettings.triggerChn;
    std::atomic<int>& midiTriggerChn = sessionSettings.midiTriggerChn;
    std::atomic<bool>& useSidechain = sessionSettings.useSidechain;
    std::atomic<bool>& audioIgnoreHitsWhilePlaying = sessionSettings.audioIgnoreHitsWhilePlaying;
    std::atomic<int>& outputCC = sessionSettings.outputCC;
    std::atomic<int>& outputCCChan = sessionSettings.outputCCChan;
    std::atomic<int>& outputATMIDI = sessionSettings.outputATMIDI;
    std::atomic<bool>& bipolarCC = sessionSettings.bipolarCC;
    std::atomic<bool>& outputCV = sessionSettings.outputCV;
    std::atomic<int>& paintTool = sessionSettings.paintTool;
    std::atomic<int>& paintPage = sessionSettings.paintPage;
    std::atomic<int>& pointMode = sessionSettings.pointMode;
    std::atomic<int>& linkSeqToGrid = sessionSettings.linkSeqToGrid;
    std::atomic<bool>& revenvSidechain = sessionSettings.revenvSidechain;
    std::atomic<bool>& sendenvSidechain = sessionSettings.sendenvSidechain;
    std::atomic<bool>& revenvAutoRel = sessionSettings.revenvAutoRel;
    std::atomic<bool>& sendenvAutoRel = sessionSettings.sendenvAutoRel;

    //============================================================================== patterns
    PatternSlots patterns;
    // Temporary names of the patterns while their callers move to patterns.
    PatternBank& reverbPatterns = patterns.reverbPatterns;
    PatternBank& sendPatterns = patterns.sendPatterns;
    PaintPalette& paintPatterns = patterns.paintPatterns;
    std::atomic<Pattern*>& reverbPattern = patterns.reverbPattern;
    std::atomic<Pattern*>& sendPattern = patterns.sendPattern;
    std::atomic<int>& pendingPattern = patterns.pendingPattern;

    //============================================================================== engines
    // Declared in construction order: the response and the two engines (whose eight convolver
    // threads start here) come before the parameter tree, the pool after it.
    ReverbEngines engines;
    // Temporary aliases while the callers move to the units.
    std::unique_ptr<ImpulseResponse>& impulseResponse = engines.impulseResponse;
    std::atomic<EngineSwap>& irState = engines.swap;
    std::atomic<bool>& irReloadRequested = engines.reloadRequested;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    EngineParameters parameterSet { parameters };
    UserSettings userSettings;
    // Temporary names of the editor's preferences while their callers move to userSettings.
    std::atomic<float>& uiScale = userSettings.uiScale;
    int& editorWidth = userSettings.editorWidth;
    int& editorHeight = userSettings.editorHeight;
    juce::String& irDirectory = userSettings.irDirectory;
    PluginStateDocument stateDocument { parameters, sessionSettings, reverbPatterns, sendPatterns };
    juce::ApplicationProperties& settings = userSettings.settings;

    //============================================================================== published for the editor
    EditorFeed feed;
    // Temporary names of the feed's fields while the editor moves to its link.
    using DisplayColumns = std::array<std::atomic<float>, displayColumnCount>;
    using AnalyserRing = std::array<std::atomic<float>, analyserRingSize>;
    DisplayColumns& inputPeaks = feed.inputPeaks;
    DisplayColumns& outputPeaks = feed.outputPeaks;
    DisplayColumns& triggerDisplay = feed.triggerDisplay;
    std::atomic<float>& triggerDisplayPos = feed.triggerDisplayPos;
    AnalyserRing& analyserRing = feed.analyserRing;
    AnalyserRing& bandsAnalyserRing = feed.bandsAnalyserRing;
    std::atomic<juce::uint64>& analyserWriteCount = feed.analyserWriteCount;
    std::atomic<juce::uint64>& bandsAnalyserWriteCount = feed.bandsAnalyserWriteCount;
    std::atomic<bool>& analyserNewData = feed.analyserNewData;
    std::atomic<bool>& bandsAnalyserNewData = feed.bandsAnalyserNewData;
    std::atomic<bool>& envelopeRunning = feed.envelopeRunning;
    std::atomic<double>& editorPhase = feed.editorPhase;
    std::atomic<double>& editorLevel = feed.editorLevel;
    std::atomic<int>& eqPanel = feed.eqPanel;
    std::atomic<bool>& showBandsPanel = feed.showBandsPanel;
    std::atomic<int>& patternDisplayColumns = feed.patternDisplayColumns;
    std::atomic<int>& triggerDisplayColumns = feed.triggerDisplayColumns;
    Transport transport;
    // Temporary names of the tempo values while their callers move to transport.
    std::atomic<double>& beatsPerSecond = transport.beatsPerSecond;
    std::atomic<double>& barSeconds = transport.barSeconds;

    //============================================================================== cross-thread flags
    std::atomic<bool> parametersDirty { false };
    LevelSync levelSync;
    std::atomic<bool>& reverbPatternChanged = levelSync.reverbPatternChanged;
    std::atomic<bool>& sendPatternChanged = levelSync.sendPatternChanged;
    // Its sequencer, dialogs and posted jobs go before the parameter tree and the patterns.
    PatternEditing editing { patterns, levelSync, sessionSettings, parameters, parametersDirty, *this };
    // Temporary names of the editing state while its callers move to editing.
    int& editMode = editing.editMode;
    int& previousEditMode = editing.previousEditMode;
    bool& showPaintPalette = editing.showPaintPalette;
    bool& showSequencerControls = editing.showSequencerControls;
    std::atomic<bool>& showingSend = editing.showingSend;
    std::atomic<Pattern*>& viewPattern = editing.viewPattern;
    std::atomic<Pattern*>& otherPattern = editing.otherPattern;
    std::unique_ptr<Sequencer>& sequencer = editing.sequencer;
    std::atomic<bool>& clearTailsPending = engines.clearTailsPending;

private:
    // Bits of what other threads ask of the message thread (handleRequests).
    enum Request : uint32_t
    {
        requestChangeMessage = 1u << 0,
        requestLatency = 1u << 1,
        requestLevels = 1u << 2,
        requestSequencerAbandon = 1u << 3,
        requestEditorState = 1u << 4,
        requestEditModeReset = 1u << 5,
        requestPatternSwitched = 1u << 6
    };

    // Temporary names while the callers move to parameterSet.
    static float value (const std::atomic<float>* parameter) { return EngineParameters::value (parameter); }
    static void setParameterNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue)
    {
        EngineParameters::setParameterNotifyingHost (parameter, plainValue);
    }
    GlobalTension globalTension() const { return parameterSet.globalTension (dualTension.load (std::memory_order_relaxed)); }

    void readPlayHead();
    void updatePositions();
    void runDetectionPass (juce::AudioBuffer<float>& buffer, int mainIn, int sidechainIn, int numSamples);
    void runEnvelopeFollowerPass (juce::AudioBuffer<float>& buffer, int mainIn, int sidechainIn, int numSamples);
    void renderModulation (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mainIn, int sidechainIn,
                           int numSamples);
    void renderEnvelope (juce::MidiBuffer& midi, int numSamples);
    void handleNoteOns (int trigger, int patternChannel, int retriggerChannel);
    void stepAudioTrigger (juce::MidiBuffer& midi, int i, int numSamples, double phase, bool keepPlaying,
                           double parkedPhase);
    void noteClearTailsCrossings (int cooldownSamples);
    void renderReverb (juce::AudioBuffer<float>& buffer, int mainIn, int preDelaySamples, int numSamples);
    void switchToPendingPattern();
    void resetPlaybackState();
    void resizeTriggerDelayLines();
    int triggerLatencySamples() const;
    void mixOutput (juce::AudioBuffer<float>& buffer, int mainIn, int numSamples, bool monitoring, bool splitting);
    // Returns false when, not allowed to wait, it found the response's values held by another thread.
    bool updateIRShaping (ImpulseResponse::Shaping& scratch, bool mayWait);
    void clearBandSplitter();
    void handleRequests (uint32_t requests);
    void applyRequestedLevels();
    void syncPatternLevels();
    void applyRequestedLatency();
    void resetEditModeSoon();
    void restoreEditorState();
    void restoreStoredSettings (const juce::ValueTree& document, int patternNumber, float restoredReverb,
                                float restoredSend);

    RequestedValue<bool> alwaysPlaying { false };
    RequestedValue<Monitor> monitor { Monitor::none };
    EditorLink link { { sessionSettings, userSettings, patterns, editing, levelSync, engines, transport, latencyReport,
                        parameterSet, alwaysPlaying, monitor, parametersDirty, *this },
                      feed,
                      { [this] (int index) { loadProgram (index); },
                        [this] (int patternNumber) { queuePatternChange (patternNumber); },
                        [this] (const juce::String& path) { setIRFile (path); },
                        [this] { return getCycleBeats(); } } };

    PatternBankPublisher& patternBank = patterns.patternBank;
    PatternPlayer& patternPlayer = patterns.patternPlayer;

    //============================================================================== engine state
    IRFilePath& irFile = sessionSettings.irFile;
    IRLoadJob irLoadJob;
    juce::ThreadPool irLoadPool { 1 };
    bool prepared = false;
    double sampleRate = 44100.0;
    int preparedBlockSize = 0;

    EnvelopeFollowers followers;
    SendPath sendPath;
    OutputMixer mixer;

    EnvelopeLevels envelopeLevels;
    // Temporary names while their callers move to the units.
    const std::vector<float>& reverbLevels = envelopeLevels.reverbLevels();
    const std::vector<float>& sendLevels = envelopeLevels.sendLevels();
    const std::vector<float>& blockPhases = envelopeLevels.displayPhases();
    MidiIo midiIo;

    //============================================================================== block state
    BlockValues block;

    //============================================================================== transport and envelope
    std::atomic<bool>& wasPlaying = transport.wasPlaying;
    std::atomic<juce::int64>& samplePosition = transport.samplePosition;
    std::atomic<int>& samplesPerBeat = transport.samplesPerBeat;
    // Temporary names of the last sample's levels while the level controller moves to its unit.
    double& reverbLevel = envelopeLevels.reverbLevel;
    double& sendLevel = envelopeLevels.sendLevel;
    EnvelopeClock envelopeClock;
    bool retriggerAfterSwitch = false;
    int clearTailsCooldown = 0;

    //============================================================================== parameter application
    LatencyReport latencyReport;
    // Temporary name while the trigger lines move to their unit.
    const int& activeLatency = latencyReport.active();

    //============================================================================== audio trigger
    AudioTrigger audioTrigger;

    //============================================================================== parameter values
    // Temporary names of the looked-up parameters while their callers move to parameterSet.
    using FollowerParameters = EngineParameters::FollowerParameters;
    const FollowerParameters& reverbFollowerParameters = parameterSet.reverbFollowerParameters;
    const FollowerParameters& sendFollowerParameters = parameterSet.sendFollowerParameters;
    juce::RangedAudioParameter* const& reverbParameter = parameterSet.reverbParameter;
    juce::RangedAudioParameter* const& sendParameter = parameterSet.sendParameter;
    ImpulseResponse::Shaping scratchShaping;
    std::atomic<float>* const& pTrueStereo = parameterSet.pTrueStereo;
    std::atomic<float>* const& pPattern = parameterSet.pPattern;
    std::atomic<float>* const& pPatSync = parameterSet.pPatSync;
    std::atomic<float>* const& pTrigger = parameterSet.pTrigger;
    std::atomic<float>* const& pSync = parameterSet.pSync;
    std::atomic<float>* const& pRate = parameterSet.pRate;
    std::atomic<float>* const& pPhase = parameterSet.pPhase;
    std::atomic<float>* const& pMin = parameterSet.pMin;
    std::atomic<float>* const& pMax = parameterSet.pMax;
    std::atomic<float>* const& pSmooth = parameterSet.pSmooth;
    std::atomic<float>* const& pAttack = parameterSet.pAttack;
    std::atomic<float>* const& pRelease = parameterSet.pRelease;
    std::atomic<float>* const& pTension = parameterSet.pTension;
    std::atomic<float>* const& pTensionAttack = parameterSet.pTensionAttack;
    std::atomic<float>* const& pTensionRelease = parameterSet.pTensionRelease;
    std::atomic<float>* const& pSplitLow = parameterSet.pSplitLow;
    std::atomic<float>* const& pSplitHigh = parameterSet.pSplitHigh;
    std::atomic<float>* const& pSplitSlope = parameterSet.pSplitSlope;
    std::atomic<float>* const& pSnap = parameterSet.pSnap;
    std::atomic<float>* const& pGrid = parameterSet.pGrid;
    std::atomic<float>* const& pSeqStep = parameterSet.pSeqStep;
    std::atomic<float>* const& pReverb = parameterSet.pReverb;
    std::atomic<float>* const& pSend = parameterSet.pSend;
    std::atomic<float>* const& pSendOffset = parameterSet.pSendOffset;
    std::atomic<float>* const& pRevOffset = parameterSet.pRevOffset;
    std::atomic<float>* const& pPredelay = parameterSet.pPredelay;
    std::atomic<float>* const& pPredelaySync = parameterSet.pPredelaySync;
    std::atomic<float>* const& pPredelayUseSync = parameterSet.pPredelayUseSync;
    std::atomic<float>* const& pWidth = parameterSet.pWidth;
    std::atomic<float>* const& pIRDecayRate = parameterSet.pIRDecayRate;
    std::atomic<float>* const& pIRAttack = parameterSet.pIRAttack;
    std::atomic<float>* const& pIRDecay = parameterSet.pIRDecay;
    std::atomic<float>* const& pIRTrimLeft = parameterSet.pIRTrimLeft;
    std::atomic<float>* const& pIRTrimRight = parameterSet.pIRTrimRight;
    std::atomic<float>* const& pIRStretch = parameterSet.pIRStretch;
    std::atomic<float>* const& pIRGain = parameterSet.pIRGain;
    std::atomic<float>* const& pIRReverse = parameterSet.pIRReverse;
    std::atomic<float>* const& pIRLowCut = parameterSet.pIRLowCut;
    std::atomic<float>* const& pIRHighCut = parameterSet.pIRHighCut;
    std::atomic<float>* const& pIRLowCutSlope = parameterSet.pIRLowCutSlope;
    std::atomic<float>* const& pIRHighCutSlope = parameterSet.pIRHighCutSlope;
    std::atomic<float>* const& pDryWet = parameterSet.pDryWet;
    std::atomic<float>* const& pAlgo = parameterSet.pAlgo;
    std::atomic<float>* const& pThreshold = parameterSet.pThreshold;
    std::atomic<float>* const& pSense = parameterSet.pSense;
    std::atomic<float>* const& pLowCut = parameterSet.pLowCut;
    std::atomic<float>* const& pHighCut = parameterSet.pHighCut;
    std::atomic<float>* const& pOffset = parameterSet.pOffset;
    std::atomic<float>* const& pSendEnvOn = parameterSet.pSendEnvOn;
    std::atomic<float>* const& pSendEnvAmount = parameterSet.pSendEnvAmount;
    std::atomic<float>* const& pRevEnvOn = parameterSet.pRevEnvOn;
    std::atomic<float>* const& pRevEnvAmount = parameterSet.pRevEnvAmount;

    // Last: its timer starts when everything it handles exists.
    MessageThreadRequests messageThreadRequests { [this] (uint32_t requests) { handleRequests (requests); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorAudioProcessor)
};
