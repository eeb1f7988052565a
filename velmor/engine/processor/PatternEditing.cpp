/*
 * Drives the pattern editor on the message side. It chooses the shown pattern (viewPattern) and
 * the other role's pattern (otherPattern) for each edit mode. It opens and closes the sequencer
 * around changes of mode and role, and turns edits into undo steps and level-sync requests. It
 * also runs the bank import and export dialogs and hands the sequencer's cells across a restore.
 * build must run before any mode or role call, because they use the sequencer it creates. The
 * Async variants post to the message thread and do nothing if this object is gone by then.
 */
#include "velmor/engine/processor/PatternEditing.h"

#include "velmor/engine/CellShape.h"
#include "velmor/engine/PatternBankFile.h"
#include "velmor/engine/PatternTexts.h"

#include <array>

namespace
{

// Divisions of the cycle for each "grid" and "seqstep" value.
constexpr std::array<int, 9> gridCells { 4, 8, 16, 32, 64, 6, 12, 24, 48 };

bool isMessageThread()
{
    // Without a message manager the caller is the only thread that reaches this state.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}

// Looked up once, so grid, seqstep and snap are later read without a search by ID.
const std::atomic<float>& rawParameter (juce::AudioProcessorValueTreeState& parameters, const char* parameterID)
{
    auto* pointer = parameters.getRawParameterValue (parameterID);
    jassert (pointer != nullptr);
    return *pointer;
}

} // namespace

PatternEditing::PatternEditing (PatternSlots& slots, LevelSync& sync, SessionSettings& sessionSettings,
                                juce::AudioProcessorValueTreeState& tree, std::atomic<bool>& dirty,
                                juce::ChangeBroadcaster& changeBroadcaster)
    : patterns (slots),
      levelSync (sync),
      settings (sessionSettings),
      parameters (tree),
      parametersDirty (dirty),
      changes (changeBroadcaster),
      grid (rawParameter (tree, "grid")),
      sequencerStep (rawParameter (tree, "seqstep")),
      snap (rawParameter (tree, "snap"))
{
}

PatternEditing::~PatternEditing() = default;

void PatternEditing::build()
{
    // The sequencer gets a reference to this editing object, so it is created here, after
    // construction has finished.
    sequencer = std::make_unique<Sequencer> (*this);
    viewPattern = currentPattern (false);
    otherPattern = currentPattern (true);
}

Pattern* PatternEditing::currentPattern (bool send) const
{
    return &patterns.current (send ? PatternPlayer::send : PatternPlayer::reverb);
}

//============================================================================== modes and the shown pattern
void PatternEditing::setUIMode (int mode)
{
    // Modes 2 and 3 keep an open sequencer; every other mode closes it before the view changes.
    if (mode != 3 && mode != 2 && sequencer->isActive())
        sequencer->close();

    const auto send = showingSend.load();
    // Uses the role shown when the call began.
    auto showCurrentPatterns = [this, send]
    {
        viewPattern = currentPattern (send);
        otherPattern = currentPattern (! send);
    };

    switch (mode)
    {
        case 0:
            showCurrentPatterns();
            showPaintPalette = false;
            showSequencerControls = false;
            break;
        case 1:
            showCurrentPatterns();
            showPaintPalette = true;
            showSequencerControls = false;
            break;
        case 2:
            // Mode 2 shows the paint pattern of the current paint tool and leaves otherPattern as
            // it was.
            viewPattern = &patterns.paintPattern (settings.paintTool.load());
            showPaintPalette = true;
            showSequencerControls = false;
            break;
        case 3:
            // Entering mode 3 while the sequencer is already open closes it first, so it is always
            // opened afresh.
            if (sequencer->isActive())
                sequencer->close();
            sequencer->open();
            showCurrentPatterns();
            // The paint palette appears in sequencer mode only while the sequencer's cell shape is
            // a paint pattern.
            showPaintPalette = sequencer->getShape() == CellShape::PaintPattern;
            showSequencerControls = true;
            break;
        default:
            break;
    }

    // Kept so that togglePaintPatternEditAsync can return from mode 2 to the mode before it.
    previousEditMode = editMode;
    editMode = mode;
    changes.sendChangeMessage();
}

void PatternEditing::setUIModeAsync (int mode)
{
    // The weak reference turns the posted call into nothing if this object is destroyed before the
    // message thread runs it.
    juce::MessageManager::callAsync ([editing = juce::WeakReference<PatternEditing> (this), mode]
    {
        if (editing != nullptr)
            editing->setUIMode (mode);
    });
}

void PatternEditing::togglePaintPatternEditAsync()
{
    // Example: from mode 3 this opens mode 2, and from mode 2 it returns to mode 3.
    setUIModeAsync (editMode == 2 ? previousEditMode : 2);
}

void PatternEditing::toggleSequencerModeAsync()
{
    // Leaving mode 3 always goes to mode 0, not to the mode before it.
    setUIModeAsync (editMode == 3 ? 0 : 3);
}

void PatternEditing::showSendPattern (bool showSend)
{
    // Asking for the role already shown sends no change message.
    if (showSend == showingSend)
        return;
    // An open sequencer is closed while the shown role changes and opened again once both pointers
    // are set.
    const auto sequencerWasOpen = sequencer->isActive();
    if (sequencerWasOpen)
        sequencer->close();
    showingSend = showSend;
    // In mode 2 both pointers stay as they are until that mode is left.
    if (editMode != 2)
    {
        viewPattern = currentPattern (showSend);
        otherPattern = currentPattern (! showSend);
    }
    if (sequencerWasOpen)
        sequencer->open();
    changes.sendChangeMessage();
}

void PatternEditing::showSendPatternAsync (bool showSend)
{
    juce::MessageManager::callAsync ([editing = juce::WeakReference<PatternEditing> (this), showSend]
    {
        if (editing != nullptr)
            editing->showSendPattern (showSend);
    });
}

void PatternEditing::showPatternInEditor (int patternIndex)
{
    // Example: index 3 shows reverb bank pattern 3, and 102 shows paint pattern 2. Any other index
    // keeps the view but still sends a change message.
    if (patternIndex >= 0 && patternIndex < PatternSlots::numBankPatterns)
        viewPattern = patterns.reverbBank()[(size_t) patternIndex].get();
    else if (patternIndex >= 100 && patternIndex < 100 + PatternSlots::numPaintPatterns)
        viewPattern = patterns.palette()[(size_t) patternIndex - 100].get();
    changes.sendChangeMessage();
}

void PatternEditing::followCurrentPatterns()
{
    // A paint pattern is shown only while it is edited (edit mode 2): the view stays on it,
    // so that the user's next edit lands there; leaving that mode shows the new patterns.
    const auto send = showingSend.load();
    if (viewPattern.load()->index < Pattern::paintIndexBase)
        viewPattern = currentPattern (send);
    otherPattern = currentPattern (! send);
}

void PatternEditing::closeSequencer()
{
    if (sequencer->isActive())
        sequencer->close();
}

void PatternEditing::abandonSequencer()
{
    // Mode 0 follows whether or not the sequencer was open, so the current patterns are shown
    // again.
    if (sequencer->isActive())
        sequencer->abandon();
    setUIMode (0);
}

//============================================================================== edits
void PatternEditing::setPatternPoints (Pattern& pattern, std::vector<PatternPoint> pointsBeforeEdit)
{
    // The undo step holds the points before the edit; the pattern keeps its current ones.
    if (pattern.pushUndoStep (std::move (pointsBeforeEdit)))
    {
        // Both roles are marked because the pattern's role is not looked up here. When
        // pushUndoStep returns false, nothing is marked or announced.
        markPatternsEdited();
        changes.sendChangeMessage();
    }
}

void PatternEditing::commitPatternEdit (Pattern& pattern)
{
    // Unlike setPatternPoints, this marks both roles and announces the edit every time.
    pattern.createUndoPoint();
    markPatternsEdited();
    changes.sendChangeMessage();
}

void PatternEditing::markPatternEdited (PatternPlayer::Role role)
{
    patterns.settleLevelRequests();
    levelSync.markChanged (role);
    // Only the role passed in is marked for the next refresh, while the dirty flag is raised as in
    // markPatternsEdited.
    parametersDirty = true;
}

void PatternEditing::markPatternsEdited()
{
    patterns.settleLevelRequests();
    levelSync.markBoth();
    parametersDirty = true;
}

int PatternEditing::gridCellsForIndex (int index)
{
    // Out-of-range indices clamp to the ends. Example: -1 gives 4, 12 gives 48, and index 5 gives
    // 6.
    return gridCells[(size_t) juce::jlimit (0, (int) gridCells.size() - 1, index)];
}

int PatternEditing::getGridCells()
{
    // The float is truncated toward zero, so a value of 2.9 picks index 2, which is 16 cells.
    return gridCellsForIndex ((int) grid.load (std::memory_order_relaxed));
}

int PatternEditing::getSequencerStepCells()
{
    return gridCellsForIndex ((int) sequencerStep.load (std::memory_order_relaxed));
}

bool PatternEditing::isSnapOn()
{
    // Snap counts as on only at exactly 1.0.
    return snap.load (std::memory_order_relaxed) == 1.0f;
}

//============================================================================== pattern bank dialogs
void PatternEditing::exportPatterns()
{
    // The sequencer is closed before the dialog, and the return to mode 0 is posted after it.
    closeSequencer();
    showExportPatternsDialog (patternFileChooser, patternMessageBox, patterns.reverbBank(), patterns.sendBank());
    setUIModeAsync (0);
}

void PatternEditing::importPatterns()
{
    closeSequencer();

    // The tensions come from the current setting and parameters at the moment of the import.
    PatternTensionSettings tensions;
    tensions.dualTension = settings.dualTension;
    tensions.tensionRelease = parameters.getRawParameterValue ("tensionrel")->load();
    tensions.tensionAttack = parameters.getRawParameterValue ("tensionatk")->load();
    tensions.tension = parameters.getRawParameterValue ("tension")->load();
    showImportPatternsDialog (patternFileChooser, patterns.reverbBank(), patterns.sendBank(), tensions);
    setUIModeAsync (0);
}

//============================================================================== restores
bool PatternEditing::restoreEditorState()
{
    // The undo histories and the sequencer's cells are the message thread's. Until it takes
    // them, a state read takes the restored cells from restoredCells.
    if (! isMessageThread())
        return false;

    // No step leads back to what the restore replaced: not of the patterns, nor of the cells
    // that the sequencer would draw into a restored pattern.
    for (int i = 0; i < PatternSlots::numBankPatterns; ++i)
    {
        // Both banks have the same number of slots, and each slot's history is cleared.
        patterns.reverbBank()[(size_t) i]->clearHistory();
        patterns.sendBank()[(size_t) i]->clearHistory();
    }
    sequencer->clearHistory();
    // Cells stored by a restore on another thread reach the sequencer here, after its history was
    // cleared.
    applyRestoredCells();
    return true;
}

// Off the message thread nothing is posted, and false tells the caller so.
bool PatternEditing::resetEditModeSoon()
{
    if (! isMessageThread())
        return false;
    setUIModeAsync (0);
    return true;
}

void PatternEditing::storeRestoredCells (std::vector<SequencerCell> cells)
{
    // A later restore before the message thread applies them replaces the earlier cells, so only
    // the newest are kept.
    const std::lock_guard<std::mutex> lock (restoredCellsLock);
    restoredCells = std::move (cells);
}

void PatternEditing::applyRestoredCells()
{
    const std::lock_guard<std::mutex> lock (restoredCellsLock);
    if (restoredCells.has_value())
    {
        // Reset after the move, so a second apply or a state read finds nothing left waiting.
        sequencer->setCells (std::move (*restoredCells));
        restoredCells.reset();
    }
}

juce::String PatternEditing::getCellsText()
{
    // On the message thread, cells still waiting are handed over first, so the text includes them.
    if (isMessageThread())
    {
        applyRestoredCells();
        return cellsToText (sequencer->getCells());
    }

    {
        // Off the message thread, cells still waiting are read under the lock and never handed to
        // the sequencer from here.
        const std::lock_guard<std::mutex> lock (restoredCellsLock);
        if (restoredCells.has_value())
            return cellsToText (*restoredCells);
    }

    // The cells change on the message thread only, and every change publishes their text:
    // no need to ask that thread, which may be busy (or waiting for this very call).
    return sequencer->getCellsText();
}
