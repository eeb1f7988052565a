#pragma once

#include "velmor/engine/Pattern.h"
#include "velmor/engine/Sequencer.h"
#include "velmor/engine/SequencerCell.h"
#include "velmor/engine/SequencerHost.h"
#include "velmor/engine/processor/LevelSync.h"
#include "velmor/engine/processor/PatternSlots.h"
#include "velmor/engine/processor/SessionSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Pattern editing as the editor drives it: the edit mode (0 pattern, 1 pattern with the paint
// palette, 2 a paint pattern, 3 the sequencer), which pattern is shown and which beside it,
// the sequencer and its host, undo recording of edits, the pattern bank dialogs, and the
// sequencer cells of a restore until the message thread takes them over.
//
// Threads: the message thread only, except
// - showingSend: writer the message thread; the audio side reads it (the level it shows).
// - restoredCells (under restoredCellsLock): a restore on any thread stores them; the message
//   thread takes them; a state read on another thread meanwhile reads them.
// - getCellsText: any thread (a state read).
// - The sequencer's isActive: the audio side reads it at a switch (Sequencer).
// viewPattern and otherPattern have one writer, the message thread: after a switch on the audio
// thread they follow the new current patterns when that thread calls followCurrentPatterns.
class PatternEditing : public SequencerHost
{
public:
    // parametersDirty: the processor's flag that asks the audio side for a parameter refresh.
    PatternEditing (PatternSlots& patterns, LevelSync& levelSync, SessionSettings& settings,
                    juce::AudioProcessorValueTreeState& parameters, std::atomic<bool>& parametersDirty,
                    juce::ChangeBroadcaster& changes);
    ~PatternEditing() override;

    // The sequencer and the shown patterns; after the patterns are built.
    void build();

    void setUIMode (int mode);
    void setUIModeAsync (int mode);
    void togglePaintPatternEditAsync();
    void toggleSequencerModeAsync();
    void showSendPattern (bool showSend);
    void showSendPatternAsync (bool showSend);
    // A bank pattern (0..11) or paint pattern (100..131) shown for editing.
    void showPatternInEditor (int patternIndex);
    // The shown patterns follow the current ones after a switch on the audio thread.
    void followCurrentPatterns();
    // The switch made another pattern current: the one the sequencer rendered into gets its
    // points back, as closing before the switch would have given them; the edit mode resets.
    void abandonSequencer();

    void commitPatternEdit (Pattern& pattern);
    // Edits the engine must take up: the role's level (or both) follows its pattern at the
    // next refresh. First the level requests the audio side has left are settled: left for
    // the timer, one would rescale the points after the levels followed them.
    void markPatternEdited (PatternPlayer::Role role);
    void markPatternsEdited();

    // Closing the sequencer first, and resetting the edit mode after.
    void exportPatterns();
    void importPatterns();

    // After a restore: the undo histories (the patterns' and the sequencer's) go and the
    // restored cells come in. False, with nothing done,
    // off the message thread: the caller leaves it to that thread.
    bool restoreEditorState();
    // The edit mode goes back to 0 soon; false, with nothing done, off the message thread.
    bool resetEditModeSoon();
    void storeRestoredCells (std::vector<SequencerCell> cells);
    juce::String getCellsText();

    // Divisions of the cycle that a "grid" or "seqstep" value stands for (limited to 0..8).
    static int gridCellsForIndex (int index);

    // SequencerHost
    Pattern& getCurrentReverbPattern() override { return patterns.current (PatternPlayer::reverb); }
    Pattern& getCurrentSendPattern() override { return patterns.current (PatternPlayer::send); }
    bool isShowingSend() const override { return showingSend.load(); }
    uint32_t getBankGeneration() const override { return patterns.replacements(); }
    bool isBankBeingReplaced() const override { return patterns.isReplacing(); }
    Pattern& getPaintPattern (int paletteIndex) override { return patterns.paintPattern (paletteIndex); }
    int getPaintTool() const override { return settings.paintTool.load(); }
    int getGridCells() override;
    int getSequencerStepCells() override;
    bool isSnapOn() override;
    // Record an edit of pattern for undo and have the engine take it up: after the edit, with
    // the points from before it (nothing when they equal the present ones). The caller passes
    // the pattern it edited: the shown pattern may follow a switch in between.
    void setPatternPoints (Pattern& pattern, std::vector<PatternPoint> pointsBeforeEdit) override;
    void postChangeMessage() override { changes.sendChangeMessage(); }

    int getEditMode() const noexcept { return editMode; }
    int getPreviousEditMode() const noexcept { return previousEditMode; }
    bool isPaintPaletteShown() const noexcept { return showPaintPalette; }
    // The editor's palette button shows or hides the palette in any mode.
    void setPaintPaletteShown (bool shown) noexcept { showPaintPalette = shown; }
    bool areSequencerControlsShown() const noexcept { return showSequencerControls; }
    // The pattern the editor shows and edits, and the one it draws faintly behind it.
    Pattern& shownPattern() const noexcept { return *viewPattern.load(); }
    Pattern& counterpartPattern() const noexcept { return *otherPattern.load(); }
    Sequencer& getSequencer() noexcept { return *sequencer; }
    const Sequencer& getSequencer() const noexcept { return *sequencer; }
    bool isSequencerOpen() const noexcept { return sequencer->isActive(); }
    void closeSequencer();

private:
    void applyRestoredCells();
    Pattern* currentPattern (bool send) const;

    int editMode = 0;
    int previousEditMode = 0;
    bool showPaintPalette = false;
    bool showSequencerControls = false;
    std::atomic<bool> showingSend { false };
    std::atomic<Pattern*> viewPattern { nullptr }, otherPattern { nullptr };
    std::unique_ptr<Sequencer> sequencer;

    PatternSlots& patterns;
    LevelSync& levelSync;
    SessionSettings& settings;
    juce::AudioProcessorValueTreeState& parameters;
    std::atomic<bool>& parametersDirty;
    juce::ChangeBroadcaster& changes;
    const std::atomic<float>& grid;
    const std::atomic<float>& sequencerStep;
    const std::atomic<float>& snap;

    // Dialog of the pattern bank export and import and the export's result box.
    std::unique_ptr<juce::FileChooser> patternFileChooser;
    std::unique_ptr<juce::AlertWindow> patternMessageBox;

    std::mutex restoredCellsLock;
    std::optional<std::vector<SequencerCell>> restoredCells;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PatternEditing)
    JUCE_DECLARE_NON_COPYABLE (PatternEditing)
};
