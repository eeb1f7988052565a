#pragma once

#include "common/concurrency/MessageThreadRequests.h"
#include "velmor/engine/ImpulseResponse.h"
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

#include <atomic>
#include <vector>

// Velmor's plug-in object: a frame that builds the units of velmor/engine/processor in a fixed
// order and calls them in a fixed order each block.
// Threads: the host's audio thread runs processBlock and the parameter listeners for host
// automation; the message thread constructs, destroys, prepares and makes every editor call
// (editorLink()); the reload thread runs the reload job, the engines' eight convolver threads the
// long tails. Other threads reach the message thread only by requests a timer there handles.
class VelmorAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorParameter::Listener,
                             public juce::ChangeBroadcaster,
                             public juce::AudioProcessorValueTreeState::Listener
{
public:
    enum TriggerMode { triggerSync = 0, triggerMidi = 1, triggerAudio = 2, triggerFree = 3 };
    static constexpr int numBankPatterns = PatternSlots::numBankPatterns;

    // defaultResponse: the encoded response played when no file is chosen or a file fails.
    explicit VelmorAudioProcessor (ImpulseResponse::DefaultData defaultResponse = ImpulseResponse::embeddedDefault());
    ~VelmorAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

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
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //============================================================================== state, parameters, levels
    void loadProgram (int index);
    void exportPatterns() { editing.exportPatterns(); }
    void importPatterns() { editing.importPatterns(); }
    std::vector<EQBand> buildEQBands (bool decayEQ) const { return parameterSet.buildEQBands (decayEQ); }
    void updateParameters();
    void applyTension() { patterns.applyTension (globalTension()); }
    void applyReverbLevel();
    void applySendLevel();
    void markReverbPatternChanged();
    void markSendPatternChanged();
    void updateIRShaping();
    void queuePatternChange (int patternNumber);
    void resetEnvelopePhase (bool restart);
    double reverbLevelAt (double x, double min, double max, double offset);
    double sendLevelAt (double x, double min, double max, double offset);
    void clearDisplayPeaks() { feed.clearDisplayPeaks(); }
    void retriggerEnvelope();

    //============================================================================== editing
    void setUIMode (int mode) { editing.setUIMode (mode); }
    void setUIModeAsync (int mode) { editing.setUIModeAsync (mode); }
    void togglePaintPatternEditAsync() { editing.togglePaintPatternEditAsync(); }
    void toggleSequencerModeAsync() { editing.toggleSequencerModeAsync(); }
    void showSendPattern (bool showSend) { editing.showSendPattern (showSend); }
    void showSendPatternAsync (bool showSend) { editing.showSendPatternAsync (showSend); }
    void showPatternInEditor (int patternIndex) { editing.showPatternInEditor (patternIndex); }
    Pattern& getPatternByIndex (int paletteIndex) { return patterns.paintPattern (paletteIndex); }
    // The caller passes the pattern it edited: a pattern switch may move the shown one meanwhile.
    void setPatternPoints (Pattern& pattern, std::vector<PatternPoint> pointsBeforeEdit);
    void commitPatternEdit (Pattern& pattern) { editing.commitPatternEdit (pattern); }
    void restorePaintPatterns();
    int getGridCells() { return editing.getGridCells(); }
    int getSequencerStepCells() { return editing.getSequencerStepCells(); }
    // Beats of one cycle for the present "sync" choice, as the next refresh takes it; any thread.
    double getCycleBeats() const;
    void setUIScale (float scale) { userSettings.setScale (scale, patterns.palette()); }
    void setIRFile (const juce::String& path);
    juce::String getIRFile() const { return sessionSettings.irFile.get(); }
    int getPredelaySyncSamples() const;
    // Settings file: the editor reads it when it opens and writes it when it closes.
    void loadSettings() { userSettings.load (patterns.palette(), globalTension()); }
    void saveSettings() { userSettings.save (patterns.palette()); }
    // True from a latency change while the host played until it stops (the editor's notice).
    bool hasLatencyChanged() const noexcept { return latencyReport.changedWhilePlaying(); }
    // Message-side requests the audio side applies (and may overrule) at its next block.
    void setAlwaysPlaying (bool on) noexcept { alwaysPlaying.request (on); }
    bool isAlwaysPlaying() const noexcept { return alwaysPlaying.shown(); }
    void setMonitor (Monitor choice) noexcept { monitor.request (choice); }
    Monitor getMonitor() const noexcept { return monitor.shown(); }

    // What the editor reads and changes besides the parameter tree; message thread only.
    EditorLink& editorLink() noexcept { return link; }
    const EditorLink& editorLink() const noexcept { return link; }
    void runIRLoadJob() { engines.runReloadJob(); }
    // The response record, to read: its published snapshot and its shaping values.
    const ImpulseResponse& impulseResponse() const noexcept { return engines.response(); }
    // Runs now what other threads asked of the message thread; a timer runs it every few ms.
    void handlePendingRequests() { messageThreadRequests.handlePending(); }

private:
    GlobalTension globalTension() const;
    void readPlayHead();
    void renderModulation (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int mainIn, int sidechainIn, int numSamples);
    void renderEnvelope (juce::MidiBuffer& midi, int numSamples);
    void handleNoteOns (int trigger, int patternChannel, int retriggerChannel);
    void stepAudioTrigger (juce::MidiBuffer& midi, int i, int numSamples, double phase, bool keepPlaying, double parkedPhase);
    void renderReverb (juce::AudioBuffer<float>& buffer, int mainIn, int preDelaySamples, int numSamples);
    void mixOutput (juce::AudioBuffer<float>& buffer, int mainIn, int numSamples, bool monitoring, bool splitting);
    void switchToPattern (int number);
    void resetPlaybackState();
    void resizeTriggerDelayLines();
    void handleRequests (uint32_t requests);
    void applyRequestedLatency();
    void restoreEditorState();
    void restoreStoredSettings (const juce::ValueTree& document, int patternNumber, float restoredReverb, float restoredSend);

    // Construction order, destroyed in reverse: the patterns outlive the engines' threads and the
    // sequencer; the engines (their eight convolver threads start here, their reload thread at the
    // end of the constructor) come before the tree; the request timer starts last, when all it
    // handles exists.
    SessionSettings sessionSettings;
    PatternSlots patterns;
    ReverbEngines engines;
    juce::UndoManager undoManager;
public:
    juce::AudioProcessorValueTreeState parameters;
private:
    EngineParameters parameterSet { parameters };
    UserSettings userSettings;
    PluginStateDocument stateDocument { parameters, sessionSettings, patterns.reverbBank(), patterns.sendBank() };
    EditorFeed feed;
    Transport transport;
    // Asks the audio side for a parameter refresh at its next block; any thread raises it.
    std::atomic<bool> parameterRefreshDue { false };
    LevelSync levelSync;
    // Its sequencer, dialogs and posted jobs go before the parameter tree and the patterns.
    PatternEditing editing { patterns, levelSync, sessionSettings, parameters, parameterRefreshDue, *this };
    RequestedValue<bool> alwaysPlaying { false };
    RequestedValue<Monitor> monitor { Monitor::none };
    EditorLink link;
    bool prepared = false;
    double sampleRate = 44100.0;
    int preparedBlockSize = 0;
    EnvelopeFollowers followers;
    SendPath sendPath;
    OutputMixer mixer;
    EnvelopeLevels envelopeLevels;
    MidiIo midiIo;
    BlockValues block;
    EnvelopeClock envelopeClock;
    bool retriggerAfterSwitch = false;
    int clearTailsCooldown = 0; // samples until clear-tails crossings may ask for a reset again
    LatencyReport latencyReport;
    AudioTrigger audioTrigger;
    ImpulseResponse::Shaping scratchShaping;
    MessageThreadRequests messageThreadRequests { [this] (uint32_t requests) { handleRequests (requests); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorAudioProcessor)
};
