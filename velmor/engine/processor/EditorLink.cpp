/*
 * Forwards the editor's reads and changes to the processor's parts. Settings and flags go to the
 * shared settings objects, patterns and the sequencer go to the editing unit, and display data
 * comes from the feed that the audio side fills. Operations that span several parts go through the
 * FrameCalls functions. Some setters also raise parametersDirty or call applyTension, so that the
 * audio side or the drawn patterns follow the change. Everything here holds references to the
 * units and the feed, so those objects must outlive the link.
 */
#include "velmor/engine/processor/EditorLink.h"

#include <utility>

namespace
{
// The edit mode that choosePaintTool compares against getEditMode.
constexpr int paintPatternEditMode = 2;
} // namespace

// Units and the feed are held as references and are not copied, while the frame's functions are
// moved in.
EditorLink::EditorLink (Units linkedUnits, EditorFeed& published, FrameCalls frameCalls)
    : units (linkedUnits), feed (published), frame (std::move (frameCalls))
{
}

void EditorLink::announceChange()
{
    units.changes.sendChangeMessage();
}

//============================================================================== window and preferences

float EditorLink::scale() const
{
    return units.userSettings.uiScale.load();
}

void EditorLink::setScale (float scale)
{
    // UserSettings::setScale receives the palette, as the save in saveSettings does.
    units.userSettings.setScale (scale, units.patterns.palette());
}

juce::Point<int> EditorLink::windowSize() const
{
    return { units.userSettings.editorWidth, units.userSettings.editorHeight };
}

void EditorLink::setWindowSize (int width, int height)
{
    // Plain fields, not atomics: only the message thread touches them. They reach the disk when
    // the settings are saved.
    units.userSettings.editorWidth = width;
    units.userSettings.editorHeight = height;
}

juce::String EditorLink::responseFolder() const
{
    return units.userSettings.irDirectory;
}

void EditorLink::setResponseFolder (const juce::String& path)
{
    units.userSettings.irDirectory = path;
}

void EditorLink::saveSettings()
{
    units.userSettings.save (units.patterns.palette());
}

//============================================================================== panels and notices

bool EditorLink::panelOpen (Panel panel) const
{
    // The enum's three values index the three entries of panels. This state stays on the editor
    // side; the audio side never reads it.
    return panels[(size_t) panel];
}

void EditorLink::setPanelOpen (Panel panel, bool open)
{
    panels[(size_t) panel] = open;
}

int EditorLink::eqPanel() const
{
    return feed.eqPanel.load();
}

void EditorLink::setEqPanel (int panel)
{
    // The audio side reads this once per block in feedAnalysers, and any nonzero value makes it
    // fill the EQ ring.
    feed.eqPanel = panel;
}

bool EditorLink::bandsPanelShown() const
{
    return feed.showBandsPanel.load();
}

void EditorLink::setBandsPanelShown (bool shown)
{
    // When this is false, feedAnalysers zeroes the bands ring each block instead of feeding it.
    feed.showBandsPanel = shown;
}

bool EditorLink::latencyChanged() const
{
    return units.latency.changedWhilePlaying();
}

//============================================================================== stored flags

bool EditorLink::alwaysPlaying() const
{
    return units.alwaysPlaying.shown();
}

void EditorLink::setAlwaysPlaying (bool on)
{
    // Only a request: the audio side decides at its next block, so alwaysPlaying may still report
    // the old value right after this call.
    units.alwaysPlaying.request (on);
}

bool EditorLink::dualSmooth() const
{
    return units.settings.dualSmooth.load();
}

void EditorLink::setDualSmooth (bool on)
{
    units.settings.dualSmooth = on;
    // Storing the flag alone changes nothing audible. The dirty flag asks the audio side for the
    // parameter refresh in which the smoothing is re-derived.
    units.parametersDirty = true;
}

bool EditorLink::dualTension() const
{
    return units.settings.dualTension.load();
}

void EditorLink::setDualTension (bool on)
{
    units.settings.dualTension = on;
    // Unlike the smoothing flag, this takes effect at once through the processor's call, with no
    // parameter refresh.
    frame.applyTension();
}

int EditorLink::patternChannel() const
{
    return units.settings.triggerChn.load();
}

void EditorLink::setPatternChannel (int channel)
{
    units.settings.triggerChn = channel;
}

int EditorLink::retriggerChannel() const
{
    return units.settings.midiTriggerChn.load();
}

void EditorLink::setRetriggerChannel (int channel)
{
    units.settings.midiTriggerChn = channel;
}

bool EditorLink::triggerUsesSidechain() const
{
    return units.settings.useSidechain.load();
}

void EditorLink::setTriggerUsesSidechain (bool on)
{
    units.settings.useSidechain = on;
}

bool EditorLink::ignoresHitsWhilePlaying() const
{
    return units.settings.audioIgnoreHitsWhilePlaying.load();
}

void EditorLink::setIgnoresHitsWhilePlaying (bool on)
{
    units.settings.audioIgnoreHitsWhilePlaying = on;
}

int EditorLink::outputController() const
{
    return units.settings.outputCC.load();
}

void EditorLink::setOutputController (int code)
{
    units.settings.outputCC = code;
}

int EditorLink::outputControllerChannel() const
{
    return units.settings.outputCCChan.load();
}

void EditorLink::setOutputControllerChannel (int channel)
{
    units.settings.outputCCChan = channel;
}

bool EditorLink::bipolarController() const
{
    return units.settings.bipolarCC.load();
}

void EditorLink::setBipolarController (bool on)
{
    units.settings.bipolarCC = on;
}

int EditorLink::hitNoteOutput() const
{
    return units.settings.outputATMIDI.load();
}

void EditorLink::setHitNoteOutput (int code)
{
    units.settings.outputATMIDI = code;
}

bool EditorLink::outputCV() const
{
    return units.settings.outputCV.load();
}

void EditorLink::setOutputCV (bool on)
{
    units.settings.outputCV = on;
}

bool EditorLink::followerUsesSidechain (bool send) const
{
    // true picks the send follower's flag, false the other follower's.
    return (send ? units.settings.sendenvSidechain : units.settings.revenvSidechain).load();
}

void EditorLink::setFollowerUsesSidechain (bool send, bool on)
{
    (send ? units.settings.sendenvSidechain : units.settings.revenvSidechain) = on;
}

bool EditorLink::followerAutoRelease (bool send) const
{
    return (send ? units.settings.sendenvAutoRel : units.settings.revenvAutoRel).load();
}

void EditorLink::setFollowerAutoRelease (bool send, bool on)
{
    (send ? units.settings.sendenvAutoRel : units.settings.revenvAutoRel) = on;
    // The follower reads auto-release only during a parameter refresh, hence the dirty flag.
    units.parametersDirty = true;
}

int EditorLink::pointMode() const
{
    return units.settings.pointMode.load();
}

void EditorLink::setPointMode (int mode)
{
    units.settings.pointMode = mode;
}

void EditorLink::loadProgram (int index)
{
    frame.loadProgram (index);
}

void EditorLink::importPatterns()
{
    units.editing.importPatterns();
}

void EditorLink::exportPatterns()
{
    units.editing.exportPatterns();
}

//============================================================================== monitors

Monitor EditorLink::monitor() const
{
    return units.monitor.shown();
}

void EditorLink::toggleMonitor (Monitor choice)
{
    // Example: if monitor A is shown, choosing A requests none, and choosing B requests B, which
    // replaces A.
    units.monitor.request (monitor() == choice ? Monitor::none : choice);
}

//============================================================================== patterns and editing

Pattern& EditorLink::shownPattern()
{
    return units.editing.shownPattern();
}

Pattern& EditorLink::counterpartPattern()
{
    return units.editing.counterpartPattern();
}

int EditorLink::currentPatternIndex() const
{
    // A 0-based index, while choosePattern and pendingPatternNumber use 1-based numbers.
    return units.patterns.current (PatternPlayer::reverb).index;
}

int EditorLink::pendingPatternNumber() const
{
    return units.patterns.pendingNumber();
}

void EditorLink::choosePattern (int patternNumber)
{
    // Left to the processor, which applies the switch at once or at the next "patsync" boundary.
    frame.queuePatternChange (patternNumber);
}

bool EditorLink::showingSend() const
{
    return units.editing.isShowingSend();
}

void EditorLink::showSendPatternAsync (bool send)
{
    units.editing.showSendPatternAsync (send);
}

int EditorLink::editMode() const
{
    return units.editing.getEditMode();
}

int EditorLink::previousEditMode() const
{
    return units.editing.getPreviousEditMode();
}

void EditorLink::setEditModeAsync (int mode)
{
    units.editing.setUIModeAsync (mode);
}

void EditorLink::toggleSequencerModeAsync()
{
    units.editing.toggleSequencerModeAsync();
}

void EditorLink::togglePaintPatternEditAsync()
{
    units.editing.togglePaintPatternEditAsync();
}

bool EditorLink::paintPaletteShown() const
{
    return units.editing.isPaintPaletteShown();
}

void EditorLink::setPaintPaletteShown (bool shown)
{
    units.editing.setPaintPaletteShown (shown);
}

bool EditorLink::sequencerControlsShown() const
{
    return units.editing.areSequencerControlsShown();
}

Pattern& EditorLink::paintPattern (int paletteIndex)
{
    return units.patterns.paintPattern (paletteIndex);
}

const Pattern& EditorLink::bankPattern (int index) const
{
    return units.patterns.bankPattern (index);
}

int EditorLink::paintTool() const
{
    return units.settings.paintTool.load();
}

void EditorLink::choosePaintTool (int paletteIndex)
{
    units.settings.paintTool = paletteIndex;
    // Only in paint edit mode does the editor switch to the chosen paint pattern. Example:
    // paletteIndex 3 shows pattern paintIndexBase + 3.
    if (units.editing.getEditMode() == paintPatternEditMode)
        units.editing.showPatternInEditor (Pattern::paintIndexBase + paletteIndex);
}

int EditorLink::paintPage() const
{
    return units.settings.paintPage.load();
}

void EditorLink::setPaintPage (int page)
{
    units.settings.paintPage = page;
}

bool EditorLink::seqStepFollowsGrid() const
{
    // Stored as an int, so any nonzero value counts as following.
    return units.settings.linkSeqToGrid.load() != 0;
}

void EditorLink::setSeqStepFollowsGrid (bool follows)
{
    units.settings.linkSeqToGrid = follows ? 1 : 0;
}

void EditorLink::recordEdit (Pattern& pattern, std::vector<PatternPoint> pointsBeforeEdit)
{
    // The earlier points are moved into the editing unit, which compares them with the pattern's
    // present points to build the undo step.
    units.editing.setPatternPoints (pattern, std::move (pointsBeforeEdit));
}

void EditorLink::commitEdit (Pattern& pattern)
{
    units.editing.commitPatternEdit (pattern);
}

BankMark EditorLink::markBank() const
{
    return units.editing.markBank();
}

bool EditorLink::isStillBank (BankMark mark) const
{
    return units.editing.isStillBank (mark);
}

void EditorLink::markPatternsEdited()
{
    units.editing.markPatternsEdited();
}

void EditorLink::restorePaintPatterns()
{
    units.patterns.restorePaintPatterns();
    // Restoring paint patterns is the one pattern change here that broadcasts, so that every open
    // window redraws from the restored palette.
    announceChange();
}

int EditorLink::gridCells()
{
    return units.editing.getGridCells();
}

int EditorLink::sequencerStepCells()
{
    return units.editing.getSequencerStepCells();
}

double EditorLink::cycleBeats() const
{
    return frame.cycleBeats();
}

bool EditorLink::snapOn()
{
    return units.editing.isSnapOn();
}

//============================================================================== step sequencer

const Sequencer& EditorLink::sequencer() const
{
    // as_const selects the const getSequencer, so this read path cannot reach the mutating one.
    return std::as_const (units.editing).getSequencer();
}

void EditorLink::sequencerMouseDown (const SequencerMouseEvent& e)
{
    units.editing.getSequencer().mouseDown (e);
}

void EditorLink::sequencerMouseDrag (const SequencerMouseEvent& e)
{
    units.editing.getSequencer().mouseDrag (e);
}

void EditorLink::sequencerMouseUp (const SequencerMouseEvent& e)
{
    units.editing.getSequencer().mouseUp (e);
}

void EditorLink::sequencerMouseMove (const SequencerMouseEvent& e)
{
    units.editing.getSequencer().mouseMove (e);
}

void EditorLink::setSequencerBounds (juce::Rectangle<int> bounds)
{
    // The sequencer takes its bounds as four integers, not as a rectangle.
    units.editing.getSequencer().setBounds (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
}

void EditorLink::setSequencerTool (SequencerTool tool)
{
    units.editing.getSequencer().setTool (tool);
}

void EditorLink::setSequencerShape (CellShape shape)
{
    units.editing.getSequencer().setShape (shape);
}

void EditorLink::resetSequencerToolValues()
{
    auto& sequencer = units.editing.getSequencer();
    // Resets only the tool currently selected in the sequencer.
    sequencer.resetToolValues (sequencer.getTool());
}

void EditorLink::randomizeSequencerTool (double min, double max)
{
    units.editing.getSequencer().randomizeTool (min, max);
}

void EditorLink::randomizeSequencerCells (double min, double max)
{
    units.editing.getSequencer().randomizeAll (min, max);
}

void EditorLink::clearSequencerCells()
{
    units.editing.getSequencer().clearCells();
}

void EditorLink::applySequencer()
{
    units.editing.getSequencer().commit();
}

void EditorLink::undoSequencer()
{
    units.editing.getSequencer().undo();
}

void EditorLink::redoSequencer()
{
    units.editing.getSequencer().redo();
}

void EditorLink::doubleSequencerCells()
{
    units.editing.getSequencer().doubleCells();
}

void EditorLink::rotateSequencerCells (bool later)
{
    auto& sequencer = units.editing.getSequencer();
    // "Later" moves cells right, "earlier" moves them left.
    if (later)
        sequencer.rotateRight();
    else
        sequencer.rotateLeft();
}

//============================================================================== published by the audio side

const EditorLink::Columns& EditorLink::inputPeaks() const
{
    return feed.inputPeaks;
}

const EditorLink::Columns& EditorLink::outputPeaks() const
{
    return feed.outputPeaks;
}

double EditorLink::envelopePhase() const
{
    return feed.editorPhase.load();
}

double EditorLink::envelopeLevel() const
{
    return feed.editorLevel.load();
}

bool EditorLink::envelopeRunning() const
{
    return feed.envelopeRunning.load();
}

const EditorLink::Columns& EditorLink::triggerDisplay() const
{
    return feed.triggerDisplay;
}

float EditorLink::triggerDisplayPosition() const
{
    // A relaxed read: the position may be a block ahead of or behind the columns read next to it.
    return feed.triggerDisplayPos.load (std::memory_order_relaxed);
}

const EditorLink::AnalyserRing& EditorLink::analyserRing (Analyser analyser) const
{
    // Any value other than eq selects the bands analyser.
    return analyser == Analyser::eq ? feed.analyserRing : feed.bandsAnalyserRing;
}

juce::uint64 EditorLink::analyserWriteCount (Analyser analyser) const
{
    // The count grows without wrapping. Comparing it with the count from the previous take tells
    // how many ring samples are new, up to the ring size.
    return (analyser == Analyser::eq ? feed.analyserWriteCount : feed.bandsAnalyserWriteCount).load (std::memory_order_relaxed);
}

bool EditorLink::takeAnalyserReady (Analyser analyser)
{
    // The exchange acquires, which pairs with the audio side's release store. It also clears the
    // flag, so a second take returns false until the audio side writes the ring again.
    return (analyser == Analyser::eq ? feed.analyserNewData : feed.bandsAnalyserNewData).exchange (false);
}

void EditorLink::setPatternDisplayColumns (int columns)
{
    // Any int may be stored; the audio side clamps the width to 1..1920 when it reads it.
    feed.patternDisplayColumns = columns;
}

void EditorLink::setTriggerDisplayColumns (int columns)
{
    feed.triggerDisplayColumns = columns;
}

double EditorLink::beatsPerSecond() const
{
    return units.transport.beatsPerSecond.load();
}

double EditorLink::barSeconds() const
{
    return units.transport.barSeconds.load();
}

//============================================================================== response

std::shared_ptr<const ImpulseResponse::Processed> EditorLink::response() const
{
    // The shared pointer keeps the processed response alive for as long as the editor holds it.
    return units.engines.processedResponse();
}

void EditorLink::chooseResponseFile (const juce::String& path)
{
    // The file is loaded by the processor at its next block, not here.
    frame.setIRFile (path);
}

juce::String EditorLink::responseFile() const
{
    return units.settings.irFile.get();
}
