#pragma once

#include "velmor/engine/CellShape.h"
#include "velmor/engine/Pattern.h"
#include "velmor/engine/SequencerCell.h"
#include "velmor/engine/SequencerHost.h"
#include "velmor/engine/SequencerTool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The part of a mouse event the sequencer reads; built implicitly from the editor's events.
struct SequencerMouseEvent
{
    SequencerMouseEvent (double xPixels, double yPixels, bool rightButton = false, bool shift = false)
        : x (xPixels), y (yPixels), isRightButton (rightButton), isShift (shift) {}

    SequencerMouseEvent (const juce::MouseEvent& e) // NOLINT: implicit on purpose
        : SequencerMouseEvent (e.position.x, e.position.y, e.mods.isRightButtonDown(), e.mods.isShiftDown()) {}

    double x, y;
    bool isRightButton, isShift;
};

// Step editor laid over the current reverb or send pattern: cells painted on the grid render
// into the pattern's points while the sequencer is open. open saves the pattern's points,
// commit keeps the rendering as an undoable edit, close puts the saved points back.
//
// Threads: everything runs on the message thread except close, which a state restore may
// run on the host's thread, and getCellsText, which a state read runs on any thread. savedLock
// keeps close apart from open, commit, render's write into the target and the state writer's
// read of the saved points. Every edit of the cells ends in render, which publishes their
// text, so a state read on another thread takes the latest cells without asking the
// message thread. A restore on another thread may replace the bank while the sequencer is
// open: from then on the edit writes nothing into the pattern it opened, commits nothing and
// no longer stands for it in a saved state.
class Sequencer
{
public:
    static constexpr size_t maxUndoSteps = 100; // one more is kept: the check runs before the push

    explicit Sequencer (SequencerHost& owner);

    void open();
    void close();
    // Closes after the pattern it opened stopped being the target (a pattern switch): that
    // pattern gets its saved points back, as close would have given them before the switch.
    void abandon();
    void commit();
    void render();
    std::vector<PatternPoint> buildCellPoints (const SequencerCell& cell);
    Pattern& getTargetPattern();

    bool isActive() const { return active.load(); }

    // The cells' text (PatternTexts' cell form) as the last change of the cells left it; any thread.
    juce::String getCellsText() const;

    // The points the state stores for a pattern: the saved points while it is open here,
    // else its own points. Safe against a close on another thread.
    std::vector<PatternPoint> getStatePoints (const Pattern& pattern) const;

    void setBounds (int newLeft, int newTop, int newWidth, int newHeight);
    void mouseDown (const SequencerMouseEvent& e);
    void mouseDrag (const SequencerMouseEvent& e);
    void mouseUp (const SequencerMouseEvent& e);
    void mouseMove (const SequencerMouseEvent& e);
    void edit (const SequencerMouseEvent& e, bool dragging);
    bool isSnapActive (const SequencerMouseEvent& e);

    void createUndoPoint (std::vector<SequencerCell> previousCells);
    void undo();
    void redo();
    // Forgets both histories: a restore replaced the cells they lead back from.
    void clearHistory();
    const std::vector<std::vector<SequencerCell>>& getUndoSteps() const { return undoStack; }
    const std::vector<std::vector<SequencerCell>>& getRedoSteps() const { return redoStack; }

    // The cells, sorted by x1.
    const std::vector<SequencerCell>& getCells() const { return cells; }
    // Replaces the cells as they are (a restore), without a history step or a rendering.
    void setCells (std::vector<SequencerCell> newCells);
    // The editor's "Clear": no cells, as one history step, rendered.
    void clearCells();
    SequencerTool getTool() const { return tool; }
    void setTool (SequencerTool newTool) { tool = newTool; }
    // The shape new cells take.
    CellShape getShape() const { return shape; }
    void setShape (CellShape newShape) { shape = newShape; }
    // The points of the last rendering of the cells.
    std::vector<PatternPoint> getRenderedPoints() const { return result.getPointsCopy(); }

    void randomize (SequencerTool randomTool, double min, double max);
    // randomize with the current tool, as one history step.
    void randomizeTool (double min, double max);
    // Tops and bottoms from the full extent, then random tops, bottoms, tensions and flips,
    // as one history step.
    void randomizeAll (double min, double max);
    void resetToolValues (SequencerTool resetTool);
    void doubleCells();
    void rotateLeft();
    void rotateRight();

    void clearRange (double a, double b, bool removeAll);
    std::vector<size_t> getCellsInRange (double a, double b, bool overlapping) const;
    int addCell (double a, double b);
    int findCellAt (double x) const;
    int findCellWithin (double a, double b) const;
    juce::Rectangle<double> getStepBounds (int column) const;

    void drawCells (juce::Graphics& g) const;
    void drawHover (juce::Graphics& g) const;

private:
    std::vector<SequencerCell> cells; // sorted by x1
    bool editTop = true;
    SequencerTool tool = SequencerTool::Paint;
    CellShape shape = CellShape::RampDown;
    std::vector<std::vector<SequencerCell>> undoStack, redoStack;
    bool flipPaintValue = false;
    int mouseX = 0, mouseY = 0;
    std::vector<SequencerCell> beforeEdit;
    Pattern result { Pattern::scratchIndex };
    Pattern scratch { Pattern::scratchIndex };
    int left = 0, top = 0, width = 0, height = 0;

    // Publishes the text of the cells for getCellsText, after a change of them.
    void publishCells();
    bool targetIsOpened();
    // savedLock held.
    void putSavedPointsBack();
    void writeOpened (std::vector<PatternPoint> points);
    bool onOpenedBank() const;
    void restoreCells (std::vector<std::vector<SequencerCell>>& from,
                       std::vector<std::vector<SequencerCell>>& to);
    void rotateCells (double delta);
    bool hasView() const { return width > 0 && height > 0; }

    SequencerHost& host;
    std::atomic<bool> active { false };
    // Replaced whole (std::atomic_store) by the message thread, read by any thread.
    std::shared_ptr<const juce::String> cellsText;
    mutable std::mutex savedLock;
    int savedIndex = -1;
    Pattern* opened = nullptr;
    std::vector<PatternPoint> savedPoints;
    BankMark openedOn;
    // The bank the open gesture's press began on: a restore since replaced the cells it edited.
    BankMark pressedOn;

    const std::vector<PatternPoint> emptyShape, rampShape, triangleShape, fullShape, sineShape;
};

juce::Colour getToolColour (SequencerTool tool);
