#pragma once

#include "velmor/engine/ImpulseResponse.h"
#include "velmor/engine/Pattern.h"
#include "velmor/engine/PatternPoint.h"
#include "velmor/engine/Sequencer.h"
#include "velmor/engine/processor/EditorFeed.h"
#include "velmor/engine/processor/EngineParameters.h"
#include "velmor/engine/processor/LatencyReport.h"
#include "velmor/engine/processor/Monitor.h"
#include "velmor/engine/processor/PatternEditing.h"
#include "velmor/engine/processor/PatternSlots.h"
#include "velmor/engine/processor/RequestedValue.h"
#include "velmor/engine/processor/ReverbEngines.h"
#include "velmor/engine/processor/SessionSettings.h"
#include "velmor/engine/processor/Transport.h"
#include "velmor/engine/processor/UserSettings.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Everything Velmor's editor reads and changes of the processor besides the parameter tree:
// the window's preferences and panels, the stored flags, the monitors, the patterns and their
// editing, what the audio side publishes for the displays, and the impulse response. Each
// change names what it means (a monitor toggle, a flag that needs a parameter refresh, an
// edited pattern), so the editor never writes an engine flag itself. It hands over values and
// asks; of the units it hands out only what the editor edits by the model's own operations
// (the shown, counterpart and paint patterns) or reads (the sequencer, a bank pattern).
//
// Threads: message thread only, except seqStepFollowsGrid (any thread: a relaxed read of the
// stored flag, for parameter listeners the host's automation calls). What the audio side reads of it is either an atomic whose one
// writer is this side (stored flags, display sizes, panels) or a request the audio side takes
// (always playing, the monitor, the changed and dirty flags); what it shows of the audio side
// is read from atomics the audio side alone writes.
class EditorLink
{
public:
    static constexpr int displayColumnCount = EditorFeed::displayColumnCount;
    using Columns = EditorFeed::Columns;
    using AnalyserRing = EditorFeed::AnalyserRing;

    // What only the processor itself does: a program is a state restore, a pattern switch and a
    // file choice reach several of its parts, and the cycle length is its own table.
    struct FrameCalls
    {
        std::function<void (int)> loadProgram;
        std::function<void (int)> queuePatternChange;
        std::function<void (const juce::String&)> setIRFile;
        std::function<double()> cycleBeats;
        std::function<void()> applyTension;
    };

    struct Units
    {
        SessionSettings& settings;
        UserSettings& userSettings;
        PatternSlots& patterns;
        PatternEditing& editing;
        LevelSync& levelSync;
        ReverbEngines& engines;
        Transport& transport;
        LatencyReport& latency;
        const EngineParameters& parameterSet;
        RequestedValue<bool>& alwaysPlaying;
        RequestedValue<Monitor>& monitor;
        // The processor's request for a parameter refresh; the audio side takes it.
        std::atomic<bool>& parametersDirty;
        juce::ChangeBroadcaster& changes;
    };

    EditorLink (Units units, EditorFeed& feed, FrameCalls frame);

    // Asks every open window to bring its controls into line (the processor's change message).
    void announceChange();

    //============================================================================== window and preferences
    float scale() const;
    // Takes the scale and saves the settings file.
    void setScale (float scale);
    juce::Point<int> windowSize() const;
    void setWindowSize (int width, int height);
    juce::String responseFolder() const;
    void setResponseFolder (const juce::String& path);
    void saveSettings();

    //============================================================================== panels and notices
    enum class Panel
    {
        audio,
        envelope,
        browser
    };
    bool panelOpen (Panel panel) const;
    void setPanelOpen (Panel panel, bool open);
    // 0 none, 1 post EQ, 2 decay EQ; the audio side fills the EQ analyser while one is shown.
    int eqPanel() const;
    void setEqPanel (int panel);
    bool bandsPanelShown() const;
    void setBandsPanelShown (bool shown);
    // The reported latency changed while the host played; shown until playback stops.
    bool latencyChanged() const;

    //============================================================================== stored flags
    bool alwaysPlaying() const;
    // A request: the audio side applies it at its next block (and in Sync mode overrules it).
    void setAlwaysPlaying (bool on);
    bool dualSmooth() const;
    // The smoothing is re-derived at the next parameter refresh.
    void setDualSmooth (bool on);
    bool dualTension() const;
    // The patterns are drawn with the tensions that now apply.
    void setDualTension (bool on);
    // MIDI channel codes: -1 off, 0..15 channels 1..16, 16 any.
    int patternChannel() const;
    void setPatternChannel (int channel);
    int retriggerChannel() const;
    void setRetriggerChannel (int channel);
    bool triggerUsesSidechain() const;
    void setTriggerUsesSidechain (bool on);
    bool ignoresHitsWhilePlaying() const;
    void setIgnoresHitsWhilePlaying (bool on);
    // MIDI output codes: 0 off, n controller or note n - 1.
    int outputController() const;
    void setOutputController (int code);
    int outputControllerChannel() const;
    void setOutputControllerChannel (int channel);
    bool bipolarController() const;
    void setBipolarController (bool on);
    int hitNoteOutput() const;
    void setHitNoteOutput (int code);
    bool outputCV() const;
    void setOutputCV (bool on);
    bool followerUsesSidechain (bool send) const;
    void setFollowerUsesSidechain (bool send, bool on);
    bool followerAutoRelease (bool send) const;
    // The follower takes it at the next parameter refresh.
    void setFollowerAutoRelease (bool send, bool on);
    int pointMode() const;
    void setPointMode (int mode);
    void loadProgram (int index);
    void importPatterns();
    void exportPatterns();

    //============================================================================== monitors
    Monitor monitor() const;
    // Switches the choice on, and so the one that was on off, or off when it is on.
    void toggleMonitor (Monitor choice);

    //============================================================================== patterns and editing
    Pattern& shownPattern();
    Pattern& counterpartPattern();
    // The current reverb pattern, 0..11.
    int currentPatternIndex() const;
    // Pattern number 1..12 waiting for its switch; 0 none.
    int pendingPatternNumber() const;
    // Pattern number 1..12 becomes current, at once or at the next "patsync" boundary.
    void choosePattern (int patternNumber);
    bool showingSend() const;
    void showSendPatternAsync (bool send);
    int editMode() const;
    int previousEditMode() const;
    void setEditModeAsync (int mode);
    void toggleSequencerModeAsync();
    void togglePaintPatternEditAsync();
    bool paintPaletteShown() const;
    void setPaintPaletteShown (bool shown);
    bool sequencerControlsShown() const;
    Pattern& paintPattern (int paletteIndex);
    // A pattern of either bank by its index, to read: 0..11 reverb, 12..23 send (limited to that
    // range). The editor edits only the patterns it shows.
    const Pattern& bankPattern (int index) const;
    int paintTool() const;
    // While a paint pattern is edited, the chosen one is shown in its place.
    void choosePaintTool (int paletteIndex);
    int paintPage() const;
    void setPaintPage (int page);
    // "seqstep" follows "grid" (each grid selector copies its own change into the other).
    bool seqStepFollowsGrid() const;
    void setSeqStepFollowsGrid (bool follows);
    // After an edit of pattern, with its points from before: one undo step (none when nothing
    // changed), and the engine takes the pattern up.
    void recordEdit (Pattern& pattern, std::vector<PatternPoint> pointsBeforeEdit);
    // Before an edit of pattern: its present points become an undo step.
    void commitEdit (Pattern& pattern);
    // The bank patterns as they stand, and whether a restore has replaced them since.
    BankMark markBank() const;
    bool isStillBank (BankMark mark) const;
    // The shown patterns changed without an undo step (undo, redo, a drag): both levels follow
    // their patterns at the next parameter refresh.
    void markPatternsEdited();
    void restorePaintPatterns();
    int gridCells();
    int sequencerStepCells();
    double cycleBeats() const;
    bool snapOn();

    //============================================================================== step sequencer
    // What the editor reads of the sequencer and draws with it: cells, tool, shape, history.
    const Sequencer& sequencer() const;
    // The pattern view's pointer in sequencer mode, and the rectangle it edits and draws in.
    void sequencerMouseDown (const SequencerMouseEvent& e);
    void sequencerMouseDrag (const SequencerMouseEvent& e);
    void sequencerMouseUp (const SequencerMouseEvent& e);
    void sequencerMouseMove (const SequencerMouseEvent& e);
    void setSequencerBounds (juce::Rectangle<int> bounds);
    void setSequencerTool (SequencerTool tool);
    void setSequencerShape (CellShape shape);
    // The current tool's attribute of every cell back to its start, as one history step.
    void resetSequencerToolValues();
    // Random values for the current tool's attribute, or for every attribute, between min and
    // max: one history step each.
    void randomizeSequencerTool (double min, double max);
    void randomizeSequencerCells (double min, double max);
    void clearSequencerCells();
    // "Apply": the rendering becomes an undoable edit of the pattern it renders into.
    void applySequencer();
    void undoSequencer();
    void redoSequencer();
    void doubleSequencerCells();
    // Every cell one grid column later, or earlier.
    void rotateSequencerCells (bool later);

    //============================================================================== published by the audio side
    enum class Analyser
    {
        eq,
        bands
    };
    const Columns& inputPeaks() const;
    const Columns& outputPeaks() const;
    double envelopePhase() const;
    double envelopeLevel() const;
    bool envelopeRunning() const;
    const Columns& triggerDisplay() const;
    float triggerDisplayPosition() const;
    const AnalyserRing& analyserRing (Analyser analyser) const;
    juce::uint64 analyserWriteCount (Analyser analyser) const;
    // Whether the audio side wrote the ring since the last take; the display takes it.
    bool takeAnalyserReady (Analyser analyser);
    // Columns of level history the audio side fills for the pattern view and the trigger display.
    void setPatternDisplayColumns (int columns);
    void setTriggerDisplayColumns (int columns);
    double beatsPerSecond() const;
    double barSeconds() const;

    //============================================================================== response
    std::shared_ptr<const ImpulseResponse::Processed> response() const;
    // Loads the file at the next block (the embedded response when it cannot be read).
    void chooseResponseFile (const juce::String& path);
    juce::String responseFile() const;

private:
    Units units;
    EditorFeed& feed;
    FrameCalls frame;
    std::array<bool, 3> panels {};

    JUCE_DECLARE_NON_COPYABLE (EditorLink)
};
