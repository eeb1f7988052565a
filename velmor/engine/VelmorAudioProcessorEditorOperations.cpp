/*
 * Drives the editor's view and edit state: the edit mode (0 plain view, 1 with the paint palette,
 * 2 editing a paint pattern, 3 the sequencer), whether the send or the reverb pattern is in front,
 * and the recording of pattern edits. setUIMode sets viewPattern, otherPattern and the palette and
 * sequencer-control flags, then stores the old mode so a paint-edit toggle can return to it. The
 * Async variants post the call through a weak reference, so a processor deleted first is skipped.
 * Edits end in markPatternEdit, which flags both patterns and the parameters as changed and
 * notifies listeners.
 */
#include "velmor/engine/VelmorAudioProcessor.h"

namespace
{

// Divisions of the cycle for each "grid" and "seqstep" value.
constexpr std::array<int, 9> gridCells { 4, 8, 16, 32, 64, 6, 12, 24, 48 };

} // namespace

void VelmorAudioProcessor::setUIMode (int mode)
{
    // Modes 2 and 3 leave an active sequencer alone here; mode 3 restarts it below.
    if (mode != 3 && mode != 2 && sequencer->isActive())
        sequencer->close();

    // Read once, so both assignments in the lambda see the same side even if showingSend changes
    // meanwhile.
    const auto send = showingSend.load();
    auto showCurrentPatterns = [this, send]
    {
        viewPattern = send ? sendPattern.load() : reverbPattern.load();
        otherPattern = send ? reverbPattern.load() : sendPattern.load();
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
            // The paint tool index is clamped, e.g. tool 9 with 6 paint patterns shows pattern 5;
            // otherPattern keeps its last value.
            viewPattern = paintPatterns[(size_t) juce::jlimit (0, numPaintPatterns - 1, paintTool.load())].get();
            showPaintPalette = true;
            showSequencerControls = false;
            break;
        case 3:
            // Closing first makes open() start afresh even if the sequencer was already running.
            if (sequencer->isActive())
                sequencer->close();
            sequencer->open();
            showCurrentPatterns();
            // The palette appears in sequencer mode only when its cells are drawn with paint
            // patterns.
            showPaintPalette = sequencer->shape == CellShape::PaintPattern;
            showSequencerControls = true;
            break;
        // An unknown mode changes no view but is still stored as editMode and announced below.
        default:
            break;
    }

    // previousEditMode is where togglePaintPatternEditAsync returns when leaving mode 2.
    previousEditMode = editMode;
    editMode = mode;
    sendChangeMessage();
}

void VelmorAudioProcessor::setUIModeAsync (int mode)
{
    // If the processor is gone when the message runs, the weak reference is null and the call is
    // dropped.
    juce::MessageManager::callAsync ([processor = juce::WeakReference<VelmorAudioProcessor> (this), mode]
    {
        if (processor != nullptr)
            processor->setUIMode (mode);
    });
}

void VelmorAudioProcessor::togglePaintPatternEditAsync()
{
    // The target is picked when the toggle is asked for, not when it runs: from mode 2 back to the
    // earlier mode, from any other mode into 2.
    setUIModeAsync (editMode == 2 ? previousEditMode : 2);
}

void VelmorAudioProcessor::toggleSequencerModeAsync()
{
    // Leaving the sequencer always goes to mode 0, not to the mode before it.
    setUIModeAsync (editMode == 3 ? 0 : 3);
}

void VelmorAudioProcessor::showSendPattern (bool showSend)
{
    // An unchanged side does nothing, so the sequencer is not reopened and no change message is
    // sent.
    if (showSend == showingSend)
        return;
    // The sequencer is closed while the shown patterns change and reopened only if it was open
    // before.
    const auto sequencerWasOpen = sequencer->isActive();
    if (sequencerWasOpen)
        sequencer->close();
    showingSend = showSend;
    // In paint-edit mode the view stays on the paint pattern; only showingSend changes.
    if (editMode != 2)
    {
        viewPattern = showSend ? sendPattern.load() : reverbPattern.load();
        otherPattern = showSend ? reverbPattern.load() : sendPattern.load();
    }
    if (sequencerWasOpen)
        sequencer->open();
    sendChangeMessage();
}

void VelmorAudioProcessor::followCurrentPatterns()
{
    // A paint pattern is shown only while it is edited (edit mode 2): the view stays on it,
    // so that the user's next edit lands there; leaving that mode shows the new patterns.
    const auto send = showingSend.load();
    if (viewPattern.load()->index < Pattern::paintIndexBase)
        viewPattern = send ? sendPattern.load() : reverbPattern.load();
    otherPattern = send ? reverbPattern.load() : sendPattern.load();
}

void VelmorAudioProcessor::showSendPatternAsync (bool showSend)
{
    juce::MessageManager::callAsync ([processor = juce::WeakReference<VelmorAudioProcessor> (this), showSend]
    {
        if (processor != nullptr)
            processor->showSendPattern (showSend);
    });
}

void VelmorAudioProcessor::showPatternInEditor (int patternIndex)
{
    // 0..numBankPatterns-1 picks a reverb bank pattern and 100 upward a paint pattern, e.g. 102
    // shows paintPatterns[2]; any other index keeps the view but still sends a change message.
    if (patternIndex >= 0 && patternIndex < numBankPatterns)
        viewPattern = reverbPatterns[(size_t) patternIndex].get();
    else if (patternIndex >= 100 && patternIndex < 100 + numPaintPatterns)
        viewPattern = paintPatterns[(size_t) patternIndex - 100].get();
    sendChangeMessage();
}

Pattern& VelmorAudioProcessor::getPatternByIndex (int paletteIndex)
{
    // The index is clamped, so an out-of-range palette index returns the first or last paint
    // pattern.
    return *paintPatterns[(size_t) juce::jlimit (0, numPaintPatterns - 1, paletteIndex)];
}

// The undo step is pushed only when pushUndoStep reports one, and only then are the edit flags
// set.
void VelmorAudioProcessor::setPatternPoints (Pattern& pattern, std::vector<PatternPoint> pointsBeforeEdit)
{
    // The undo step holds the points before the edit; the pattern keeps its current ones.
    if (pattern.pushUndoStep (std::move (pointsBeforeEdit)))
        markPatternEdit();
}

void VelmorAudioProcessor::commitPatternEdit (Pattern& pattern)
{
    pattern.createUndoPoint();
    markPatternEdit();
}

void VelmorAudioProcessor::markPatternEdit()
{
    // Both flags are set whichever pattern was edited.
    reverbPatternChanged = true;
    sendPatternChanged = true;
    parametersDirty = true;
    sendChangeMessage();
}

void VelmorAudioProcessor::restorePaintPatterns()
{
    const auto& texts = getDefaultPaintPatterns();
    // Only as many patterns as there are default texts are reset; any extra paint pattern keeps
    // its points.
    for (size_t i = 0; i < (size_t) texts.size() && i < paintPatterns.size(); ++i)
    {
        auto& pattern = *paintPatterns[i];
        pattern.clear();
        // The history is cleared as well, so an undo cannot bring back the replaced points.
        pattern.clearHistory();
        for (const auto& point : parsePatternPoints (texts[(int) i]))
            pattern.insertPoint (point.x, point.y, point.tension, point.type, true, false);
        // Segments are built once, after all points are in.
        pattern.buildSegments();
    }
    sendChangeMessage();
}

int VelmorAudioProcessor::gridCellsForIndex (int index)
{
    // Out-of-range values are clamped to the table ends; e.g. the default value 2 gives 16 cells
    // and 8 gives 48.
    return gridCells[(size_t) juce::jlimit (0, (int) gridCells.size() - 1, index)];
}

int VelmorAudioProcessor::getGridCells()
{
    return gridCellsForIndex ((int) value (pGrid));
}

int VelmorAudioProcessor::getSequencerStepCells()
{
    return gridCellsForIndex ((int) value (pSeqStep));
}

bool VelmorAudioProcessor::isSnapOn()
{
    // An exact compare: the snap parameter holds 0 or 1.
    return value (pSnap) == 1.0f;
}

void VelmorAudioProcessor::setUIScale (float scale)
{
    userSettings.setScale (scale, paintPatterns);
}

void VelmorAudioProcessor::setIRFile (const juce::String& path)
{
    irFile.set (path);
    // The new file is not loaded here; the reload flag asks for it.
    irReloadRequested = true;
}

juce::String VelmorAudioProcessor::getIRFile() const
{
    return irFile.get();
}
