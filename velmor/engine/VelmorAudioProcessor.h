#pragma once

#include "common/concurrency/MessageThreadRequests.h"
#include "common/dsp/CutFilter.h"
#include "common/dsp/DetectorBiquad.h"
#include "common/dsp/SVF.h"
#include "velmor/engine/BandSplitter.h"
#include "velmor/engine/EnvelopeFollower.h"
#include "velmor/engine/IRFilePath.h"
#include "velmor/engine/IRLoadJob.h"
#include "velmor/engine/ImpulseResponse.h"
#include "velmor/engine/Pattern.h"
#include "velmor/engine/PatternBankPublisher.h"
#include "velmor/engine/PatternPlayer.h"
#include "velmor/engine/PatternTexts.h"
#include "velmor/engine/Sequencer.h"
#include "velmor/engine/SequencerHost.h"
#include "velmor/engine/TransientDetector.h"
#include "velmor/engine/TrueStereoConvolver.h"
#include "velmor/engine/processor/EnvelopeClock.h"
#include "velmor/engine/processor/EnvelopeLevels.h"
#include "velmor/engine/processor/LatencyReport.h"
#include "velmor/engine/processor/Monitor.h"
#include "velmor/engine/processor/OutputMixer.h"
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

// Band lists compare equal when they match in length and type and differ by at most 1e-6
// in frequency, Q and gain.
bool eqBandsEqual (const std::vector<EQBand>& a, const std::vector<EQBand>& b);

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
                             public juce::AudioProcessorValueTreeState::Listener,
                             public SequencerHost
{
public:
    enum TriggerMode { triggerSync = 0, triggerMidi = 1, triggerAudio = 2, triggerFree = 3 };

    static constexpr int numBankPatterns = 12;
    static constexpr int numPaintPatterns = paintPatternsPerPalette;
    static constexpr int displayColumnCount = 1920;
    // A trigger display column that saw a hit holds the hit's level plus this mark.
    static constexpr float triggerDisplayHitMark = 10.0f;
    static constexpr int analyserRingSize = 8192;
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
    void exportPatterns();
    void importPatterns();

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
    void setUIMode (int mode);
    void setUIModeAsync (int mode);
    void togglePaintPatternEditAsync();
    void toggleSequencerModeAsync();
    void showSendPattern (bool showSend);
    void showSendPatternAsync (bool showSend);
    void showPatternInEditor (int patternIndex);
    Pattern& getPatternByIndex (int paletteIndex);
    // Record an edit of pattern for undo and have the engine take it up: setPatternPoints
    // after the edit, with the points from before it (nothing when they equal the present
    // ones); commitPatternEdit before the edit, with the present points. The caller passes the
    // pattern it edited: a pattern switch may retarget viewPattern in between.
    void setPatternPoints (Pattern& pattern, std::vector<PatternPoint> pointsBeforeEdit) override;
    void commitPatternEdit (Pattern& pattern);
    void restorePaintPatterns();
    int getGridCells() override;
    // Beats of one pattern cycle for the present "sync" choice, as the next parameter update
    // takes it; any thread.
    double getCycleBeats() const;
    int getSequencerStepCells() override;
    // Divisions of the cycle that a "grid" or "seqstep" value stands for (limited to 0..8).
    static int gridCellsForIndex (int index);
    void setUIScale (float scale);
    void setIRFile (const juce::String& path);
    juce::String getIRFile() const;
    int getPredelaySyncSamples() const;

    // SequencerHost
    Pattern& getCurrentReverbPattern() override { return *reverbPattern.load(); }
    Pattern& getCurrentSendPattern() override { return *sendPattern.load(); }
    bool isShowingSend() const override { return showingSend.load(); }
    Pattern& getPaintPattern (int paletteIndex) override { return getPatternByIndex (paletteIndex); }
    int getPaintTool() const override { return paintTool.load(); }
    bool isSnapOn() override;
    void postChangeMessage() override { sendChangeMessage(); }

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
    int editMode = 0;
    int previousEditMode = 0;
    bool showPaintPalette = false;
    bool showSequencerControls = false;
    std::atomic<bool> showingSend { false };
    std::atomic<int> eqPanel { 0 };
    std::atomic<bool> showBandsPanel { false };
    bool audioPanelOpen = false, envelopePanelOpen = false, browserOpen = false;
    std::atomic<int> patternDisplayColumns { 1 }, triggerDisplayColumns { 1 };

    //============================================================================== patterns
    PatternBank reverbPatterns { makeBank (Pattern::reverbIndexBase) }, sendPatterns { makeBank (Pattern::sendIndexBase) };
    PaintPalette paintPatterns;
    std::atomic<Pattern*> reverbPattern { nullptr }, sendPattern { nullptr };
    // Writer: the message thread only; after a switch on the audio thread they follow the new
    // current patterns when the message thread handles the switch (followCurrentPatterns).
    std::atomic<Pattern*> viewPattern { nullptr }, otherPattern { nullptr };
    std::unique_ptr<Sequencer> sequencer;
    std::atomic<int> pendingPattern { 0 };

    // Dialog of the pattern bank export and import and the export's result box.
    std::unique_ptr<juce::FileChooser> patternFileChooser;
    std::unique_ptr<juce::AlertWindow> patternMessageBox;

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
    UserSettings userSettings;
    // Temporary names of the editor's preferences while their callers move to userSettings.
    std::atomic<float>& uiScale = userSettings.uiScale;
    int& editorWidth = userSettings.editorWidth;
    int& editorHeight = userSettings.editorHeight;
    juce::String& irDirectory = userSettings.irDirectory;
    PluginStateDocument stateDocument { parameters, sessionSettings, reverbPatterns, sendPatterns };
    juce::ApplicationProperties& settings = userSettings.settings;

    //============================================================================== published for the editor
    std::array<std::atomic<float>, displayColumnCount> inputPeaks {}, outputPeaks {}, triggerDisplay {};
    std::atomic<float> triggerDisplayPos { 0.0f };
    std::array<std::atomic<float>, analyserRingSize> analyserRing {}, bandsAnalyserRing {};
    std::atomic<juce::uint64> analyserWriteCount { 0 }, bandsAnalyserWriteCount { 0 };
    std::atomic<bool> analyserNewData { false }, bandsAnalyserNewData { false };
    std::atomic<bool> envelopeRunning { false };
    std::atomic<double> editorPhase { 0.0 }, editorLevel { 0.0 };
    Transport transport;
    // Temporary names of the tempo values while their callers move to transport.
    std::atomic<double>& beatsPerSecond = transport.beatsPerSecond;
    std::atomic<double>& barSeconds = transport.barSeconds;

    //============================================================================== cross-thread flags
    std::atomic<bool> parametersDirty { false };
    std::atomic<bool> reverbPatternChanged { false }, sendPatternChanged { false };
    std::atomic<bool>& clearTailsPending = engines.clearTailsPending;

private:
    friend class VelmorAudioProcessorTestAccess;

    struct NoteEvent
    {
        int offset, isNoteOn, note, velocity, channel;
    };

    struct PendingMidi
    {
        juce::MidiMessage message;
        int countdown;
    };

    // Values read once at the start of a block.
    struct BlockValues
    {
        bool trueStereo = true;
        int trigger = triggerSync, sync = 9, algo = 0, predelaySync = 0, splitSlope = 0;
        float min = 0, max = 1, rate = 1, phase = 0, lowCut = 20, highCut = 20000, threshold = 0.5f;
        float sensitivity = 0.25f, revOffset = 0, sendOffset = 0, revEnvAmount = 0, sendEnvAmount = 0;
        float dryWet = 0.25f, width = 1, irLowCut = 240, irHighCut = 20000, predelay = 0;
        bool revEnvOn = false, sendEnvOn = false, predelayUseSync = false;
        bool reverbEnvMonitor = false, sendEnvMonitor = false, audioTriggerMonitor = false;
        bool monitoring() const { return reverbEnvMonitor || sendEnvMonitor || audioTriggerMonitor; }
    };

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

    static PatternBank makeBank (int firstIndex);

    float value (std::atomic<float>* parameter) const { return parameter->load (std::memory_order_relaxed); }
    std::atomic<float>* raw (const juce::String& parameterID) const;
    static void setParameterNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue);

    void readBlockValues();
    void readPlayHead();
    void updatePositions();
    void processMidiAtBlockStart (juce::MidiBuffer& midi, int numSamples);
    void runDetectionPass (juce::AudioBuffer<float>& buffer, int mainIn, int sidechainIn, int numSamples);
    void runEnvelopeFollowerPass (juce::AudioBuffer<float>& buffer, int mainIn, int sidechainIn, int numSamples);
    void runEnvelopePass (juce::MidiBuffer& midi, int numSamples);
    void switchToPendingPattern();
    GlobalTension globalTension() const;
    double levelAt (PatternPlayer::Role role, double x, double min, double max, double offset, const GlobalTension& tension);
    void sendHitNotes (juce::MidiBuffer& midi, int sample, int numSamples);
    void delayMainSignal (juce::AudioBuffer<float>& buffer, int mainIn, int numSamples);
    void resetPlaybackState();
    void resizeTriggerDelayLines();
    int triggerLatencySamples() const;
    float triggerDisplayStepFor (int columns) const;
    void mixOutput (juce::AudioBuffer<float>& buffer, int mainIn, int numSamples, bool monitoring, bool splitting);
    void feedAnalysers (const juce::AudioBuffer<float>& buffer, int mainIn, int numSamples);
    void fillEQBands (bool decayEQ, std::vector<EQBand>& bands) const;
    void readShaping (ImpulseResponse::Shaping& shaping) const;
    // Returns false when, not allowed to wait, it found the response's values held by another thread.
    bool updateIRShaping (ImpulseResponse::Shaping& scratch, bool mayWait);
    void clearBandSplitter();
    void handleRequests (uint32_t requests);
    void applyRequestedLevels();
    void applyRequestedLatency();
    void resetEditModeSoon();
    void followCurrentPatterns();

    // State restores.
    void markPatternEdit();
    void restoreEditorState();
    void applyRestoredCells();
    juce::String getCellsText();

    JUCE_DECLARE_WEAK_REFERENCEABLE (VelmorAudioProcessor)

    RequestedValue<bool> alwaysPlaying { false };
    RequestedValue<Monitor> monitor { Monitor::none };

    // Declared after the banks, which they point into.
    PatternBankPublisher patternBank { reverbPatterns, sendPatterns };
    PatternPlayer patternPlayer { patternBank };

    // Cells of a restore on another thread until the message thread takes them over; a
    // state read on another thread meanwhile stores these.
    std::mutex restoredCellsLock;
    std::optional<std::vector<SequencerCell>> restoredCells;

    //============================================================================== engine state
    IRFilePath& irFile = sessionSettings.irFile;
    IRLoadJob irLoadJob;
    juce::ThreadPool irLoadPool { 1 };
    bool prepared = false;
    double sampleRate = 44100.0;
    int preparedBlockSize = 0;

    TransientDetector leftDetector, rightDetector;
    EnvelopeFollower reverbEnvelope, sendEnvelope;
    std::array<DetectorBiquad, 2> triggerHighPass, triggerLowPass;
    SendPath sendPath;
    OutputMixer mixer;

    EnvelopeLevels envelopeLevels;
    // Temporary names while their callers move to the units.
    const std::vector<float>& reverbLevels = envelopeLevels.reverbLevels();
    const std::vector<float>& sendLevels = envelopeLevels.sendLevels();
    const std::vector<float>& blockPhases = envelopeLevels.displayPhases();
    std::vector<float> reverbEnvValues, sendEnvValues;
    std::vector<NoteEvent> midiNoteEvents;
    std::vector<PendingMidi> pendingMidiOut;

    //============================================================================== block state
    BlockValues block;
    int lastPatternDisplayColumn = 0;
    float triggerDisplayStep = 0.0f;
    int lastTriggerDisplayColumn = 0;

    //============================================================================== transport and envelope
    std::atomic<bool>& wasPlaying = transport.wasPlaying;
    std::atomic<juce::int64>& samplePosition = transport.samplePosition;
    std::atomic<int>& samplesPerBeat = transport.samplesPerBeat;
    // Temporary names of the last sample's levels while the level controller moves to its unit.
    double& reverbLevel = envelopeLevels.reverbLevel;
    double& sendLevel = envelopeLevels.sendLevel;
    EnvelopeClock envelopeClock;
    std::atomic<juce::int64> patternSwitchCountdown { 0 };
    bool retriggerAfterSwitch = false;
    int clearTailsCooldown = 0;

    //============================================================================== parameter application
    LatencyReport latencyReport;
    // Temporary name while the trigger lines move to their unit.
    const int& activeLatency = latencyReport.active();
    double lastTension = -10.0, lastTensionAttack = -10.0, lastTensionRelease = -10.0;
    double lastReverbValue = 0.0, lastSendValue = 0.0;
    int reverbHoldBlocks = 0, sendHoldBlocks = 0;

    //============================================================================== audio trigger
    int audioTriggerCountdown = -1;
    float hitLevel = 0.0f;
    std::vector<float> lookAheadLeft, lookAheadRight, monitorLeft, monitorRight;
    int lookAheadWritePos = 0, monitorWritePos = 0;

    //============================================================================== parameter values
    // Looked up once, so that the audio thread never searches the tree by name.
    struct EQBandParameters
    {
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* frequency = nullptr;
        std::atomic<float>* q = nullptr;
        std::atomic<float>* gain = nullptr;
        std::atomic<float>* bypass = nullptr;
    };

    struct FollowerParameters
    {
        std::atomic<float>* threshold = nullptr;
        std::atomic<float>* attack = nullptr;
        std::atomic<float>* hold = nullptr;
        std::atomic<float>* release = nullptr;
        std::atomic<float>* lowCut = nullptr;
        std::atomic<float>* highCut = nullptr;
    };

    std::array<std::array<EQBandParameters, 4>, 2> eqBandParameters {};
    FollowerParameters reverbFollowerParameters, sendFollowerParameters;
    juce::RangedAudioParameter* reverbParameter = nullptr;
    juce::RangedAudioParameter* sendParameter = nullptr;
    juce::RangedAudioParameter* trimLeftParameter = nullptr;
    ImpulseResponse::Shaping scratchShaping;
    std::atomic<float>* pTrueStereo = nullptr;
    std::atomic<float>* pPattern = nullptr;
    std::atomic<float>* pPatSync = nullptr;
    std::atomic<float>* pTrigger = nullptr;
    std::atomic<float>* pSync = nullptr;
    std::atomic<float>* pRate = nullptr;
    std::atomic<float>* pPhase = nullptr;
    std::atomic<float>* pMin = nullptr;
    std::atomic<float>* pMax = nullptr;
    std::atomic<float>* pSmooth = nullptr;
    std::atomic<float>* pAttack = nullptr;
    std::atomic<float>* pRelease = nullptr;
    std::atomic<float>* pTension = nullptr;
    std::atomic<float>* pTensionAttack = nullptr;
    std::atomic<float>* pTensionRelease = nullptr;
    std::atomic<float>* pSplitLow = nullptr;
    std::atomic<float>* pSplitHigh = nullptr;
    std::atomic<float>* pSplitSlope = nullptr;
    std::atomic<float>* pSnap = nullptr;
    std::atomic<float>* pGrid = nullptr;
    std::atomic<float>* pSeqStep = nullptr;
    std::atomic<float>* pReverb = nullptr;
    std::atomic<float>* pSend = nullptr;
    std::atomic<float>* pSendOffset = nullptr;
    std::atomic<float>* pRevOffset = nullptr;
    std::atomic<float>* pPredelay = nullptr;
    std::atomic<float>* pPredelaySync = nullptr;
    std::atomic<float>* pPredelayUseSync = nullptr;
    std::atomic<float>* pWidth = nullptr;
    std::atomic<float>* pIRDecayRate = nullptr;
    std::atomic<float>* pIRAttack = nullptr;
    std::atomic<float>* pIRDecay = nullptr;
    std::atomic<float>* pIRTrimLeft = nullptr;
    std::atomic<float>* pIRTrimRight = nullptr;
    std::atomic<float>* pIRStretch = nullptr;
    std::atomic<float>* pIRGain = nullptr;
    std::atomic<float>* pIRReverse = nullptr;
    std::atomic<float>* pIRLowCut = nullptr;
    std::atomic<float>* pIRHighCut = nullptr;
    std::atomic<float>* pIRLowCutSlope = nullptr;
    std::atomic<float>* pIRHighCutSlope = nullptr;
    std::atomic<float>* pDryWet = nullptr;
    std::atomic<float>* pAlgo = nullptr;
    std::atomic<float>* pThreshold = nullptr;
    std::atomic<float>* pSense = nullptr;
    std::atomic<float>* pLowCut = nullptr;
    std::atomic<float>* pHighCut = nullptr;
    std::atomic<float>* pOffset = nullptr;
    std::atomic<float>* pSendEnvOn = nullptr;
    std::atomic<float>* pSendEnvAmount = nullptr;
    std::atomic<float>* pRevEnvOn = nullptr;
    std::atomic<float>* pRevEnvAmount = nullptr;

    // Last: its timer starts when everything it handles exists.
    MessageThreadRequests messageThreadRequests { [this] (uint32_t requests) { handleRequests (requests); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorAudioProcessor)
};
