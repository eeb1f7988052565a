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

    // The cells' text (PatternTexts' cell form) as render or publishCells left it; any thread.
    juce::String getCellsText() const;
    // Publishes the text of the cells for getCellsText, after they changed without a render.
    void publishCells();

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

    void randomize (SequencerTool randomTool, double min, double max);
    void resetToolValues (SequencerTool resetTool);
    void doubleCells();
    void rotateLeft();
    void rotateRight();

    void clearRange (double a, double b, bool removeAll);
    std::vector<size_t> getCellsInRange (double a, double b, bool overlapping) const;
    int addCell (double a, double b);
    int findCellAt (double x) const;
    int findCellWithin (double a, double b) const;
    juce::Rectangle<double> getStepBounds (int column);

    void drawCells (juce::Graphics& g) const;
    void drawHover (juce::Graphics& g);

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

private:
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
    // The bank replacements counted when it opened, and whether one was under way then.
    uint32_t openedGeneration = 0;
    bool openedDuringReplacement = false;

    const std::vector<PatternPoint> emptyShape, rampShape, triangleShape, fullShape, sineShape;
};

juce::Colour getToolColour (SequencerTool tool);
