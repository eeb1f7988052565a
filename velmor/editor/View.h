#pragma once

#include "velmor/editor/PaintTool.h"
#include "velmor/editor/PatternArea.h"
#include "velmor/editor/PointSelection.h"
#include "velmor/engine/PatternPoint.h"
#include "velmor/engine/PatternSegment.h"
#include "velmor/engine/processor/EditorLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

// The pattern editor canvas: draws the edited pattern (the processor's shown pattern) with its
// counterpart, grid, level history and playhead, and turns mouse, wheel and keys into edits
// of its points. By the processor's edit mode the input goes to the view's own point,
// tension, rubber-band and selection-box gestures (points and paint-pattern editing), to the
// paint stamp (paint mode) or to the processor's sequencer (sequencer mode).
//
// Every gesture is one undo step: a press copies the points, the drag edits the pattern in
// place (so the audio thread hears it at once), and the release hands the copy to the
// processor, which records it only when the points changed. A whole-pattern change elsewhere
// (undo, paste, a pattern switch) gives the pattern a new version; input is ignored until the
// timer has seen that version and ended the gestures that referred to the old points. The
// sequencer's renderings of the view's own presses and drags are no change from elsewhere.
//
// A release always ends the gesture its press began, also when the gate drops it or the timer
// has ended the gesture: the pointer comes back, a mirrored box keeps its mirror, the edit made
// in place is recorded, the sequencer takes its release. Only what the release does as a click
// (a band's selection, a deselect, an Alt insert, a stamp, the background menu) needs the
// gesture whole, the gate open and the pattern of the press still shown; so does a
// double-click. A release that never comes is made up for: the next press, the view's end,
// and for the sequencer its close (or the mode leaving it) end the open gesture as the release
// would have. An edit from a key or from elsewhere in the editor ends the open gesture first in
// the same way, so that every undo steps back in time. A restore replaces what a gesture began
// on: its edit records no undo step. A menu's answer lands only on the pattern it was opened
// on, while no switch or restore replaced it.
//
// Message thread only. Points are read as copies and written through the pattern's locked
// edit, always found by id, since any write may re-sort them.
class View : public juce::Component,
             public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 16;
    static constexpr int pointHitPixels = 7;
    static constexpr int tensionHandleHitPixels = 5;
    static constexpr double tensionDragPixelsPerUnit = 500.0;
    static constexpr double neighbourStopPixels = 20.0;
    static constexpr double neighbourGap = 1e-8;
    static constexpr int contextMenuSlopPixels = 3;
    static constexpr int rubberBandMinimumPixels = 4;
    static constexpr size_t playheadTrailLength = 30;

    // Point menu ids: a point type's menu id is its PointMode value + 1.
    static constexpr int clearTailsMenuId = 100;

    enum ContextMenuId { selectAllId = 1, deselectId = 2, clearId = 3, deletePointsId = 4, copyId = 5, pasteId = 6 };

    // A pattern as the view found it, and the bank as it stood then. What a press or a menu
    // began on, it lands on only while that pattern is still shown and no restore replaced it.
    struct PatternMark
    {
        Pattern* pattern = nullptr;
        BankMark bank;
    };

    // What the point menu was opened for; its answer applies only while this still holds.
    struct PointMenuTarget
    {
        int pointIndex = 0;
        int type = 0;
        bool clearTails = false;
        int patternIndex = 0;
        PatternMark openedOn;
    };

    View (EditorLink& link, juce::AudioProcessorValueTreeState& parameters);
    ~View() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    bool isSnapActive (const juce::MouseEvent& e) const;
    uint64_t getPointAt (int x, int y) const;
    uint64_t getTensionHandleAt (int x, int y) const;
    juce::Point<double> getTensionHandlePosition (const PatternSegment& segment) const;
    static bool hasTensionHandle (const PatternSegment& segment);
    // A copy of the point with that id, or a default-constructed point (id 0) when it is gone.
    PatternPoint findPoint (uint64_t id) const;
    int getPointIndex (uint64_t id) const;
    void insertPointAt (const juce::MouseEvent& e);

    static juce::PopupMenu buildPointMenu (const PointMenuTarget& target);
    void showPointMenu (juce::Point<int> screenPosition);
    void handlePointMenuResult (int result, const PointMenuTarget& target);
    static juce::PopupMenu buildContextMenu (bool hasSelection);
    void showContextMenu (juce::Point<int> screenPosition);
    void handleContextMenuResult (int result, const PatternMark& openedOn);

    // Ends the open gesture as its release would, before an edit from elsewhere in the editor
    // (undo, a rotation, the sequencer panel's cells) changes what it holds: the gesture's step
    // comes before the edit's, and its later drags, release and double-click do nothing.
    void endGestureBeforeEdit();

    // Drawing layers; paint runs them in order.
    void drawGrid (juce::Graphics& g) const;
    void drawLevelHistory (juce::Graphics& g, const EditorLink::Columns& peaks, juce::Colour colour) const;
    void drawPatternArea (juce::Graphics& g, bool isViewPattern) const;
    void drawTensionHandles (juce::Graphics& g) const;
    void drawPoints (juce::Graphics& g) const;
    void drawRubberBand (juce::Graphics& g) const;
    void drawPlayhead (juce::Graphics& g);
    void drawReadout (juce::Graphics& g) const;

    // Strength (0..1) of grid line i of n: 1 at the borders, k / floor(log2 n) for the
    // largest power 2^k dividing both n and i.
    static double gridLineWeight (int cells, int line);
    // The readout's texts: a level as "-6.02 dB" ("-Inf" at the bottom), a time as
    // "500 ms" below a second, else "1.5 s".
    static juce::String levelText (double y);
    static juce::String timeText (double seconds);
    // The step count shown over a dragged tension handle; 0 for types without one.
    static int stepCount (int type, double tension);
    // The pattern colour: the accent for send patterns, white for reverb and paint patterns.
    static juce::Colour patternColour (int patternIndex);
    // Seconds of one pattern cycle: the synced length at the host tempo, or 1 / "rate".
    double cycleSeconds() const;

    const PatternArea& getDrawArea() const noexcept { return drawArea; }
    PointSelection& getSelection() noexcept { return selection; }
    PaintTool& getStamp() noexcept { return stamp; }
    uint64_t getDraggedPointId() const noexcept { return draggedPointId; }
    uint64_t getDraggedTensionPointId() const noexcept { return draggedTensionPointId; }
    uint64_t getHoveredPointId() const noexcept { return hoveredPointId; }
    uint64_t getHoveredTensionPointId() const noexcept { return hoveredTensionPointId; }
    uint64_t getMenuPointId() const noexcept { return menuPointId; }
    juce::Point<int> getRubberStart() const noexcept { return rubberStart; }
    juce::Point<int> getRubberEnd() const noexcept { return rubberEnd; }

private:
    // What a press began, until its release.
    enum class Gesture
    {
        none,      // no press, or the gate refused it
        sequencer, // handed to the sequencer (sequencer mode)
        stamp,     // the paint stamp's (paint mode)
        box,       // inside the selection box or on one of its handles
        point,
        tension,
        band,
        other      // a press that drags nothing: right button (menus), middle button
    };

    Pattern& pattern() const;
    bool acceptsInput() const;
    void takeSnapshot();
    // Hands the gesture's snapshot over as its undo step.
    void recordGesture();
    PatternMark markShown() const;
    // A restore replaced the marked pattern's points since.
    bool isReplaced (const PatternMark& mark) const;
    // The marked pattern is the one shown, as it was.
    bool isStillShown (const PatternMark& mark) const;
    // The sequencer that took the press still edits the pattern shown, in sequencer mode.
    bool sequencerGestureLive() const;
    // Ends a sequencer gesture whose sequencer closed (or whose mode left it) as its release
    // would; its later drags and release do nothing.
    void endClosedSequencerGesture();
    // What a release does besides its click, also for a release that never comes.
    void endGesture (const SequencerMouseEvent& at);
    void markPatternsChanged();
    void resetGestures();
    // The sequencer has just rendered the view's own input into shown: that new version is
    // no change from elsewhere and leaves the gate open.
    void takeOwnVersion (const Pattern& shown);
    void putPointerAt (const juce::MouseEvent& e, juce::Point<float> position);
    // What a whole release does as a click or a band, beyond ending its gesture.
    void finishClick (const juce::MouseEvent& e, Gesture finishing);

    PatternArea drawArea;
    uint64_t draggedPointId = 0;
    uint64_t draggedTensionPointId = 0;
    uint64_t hoveredPointId = 0;
    uint64_t hoveredTensionPointId = 0;
    uint64_t menuPointId = 0;
    int lastEditMode = 0;
    EditorLink& link;
    juce::AudioProcessorValueTreeState& parameters;
    double tensionAtPress = 0.0;
    int pressY = 0;
    uint64_t lastPatternVersion = 0;
    std::vector<PatternPoint> snapshot;
    PatternMark pressed; // the last accepted press's, which snapshot was taken of
    SequencerMouseEvent sequencerAt { 0.0, 0.0 }; // where the sequencer gesture was last
    Gesture gesture = Gesture::none;
    bool gestureEnded = false; // before its release: the release ends it and does nothing more
    PointSelection selection;
    juce::Point<int> rubberStart { -1, -1 }, rubberEnd { -1, -1 };
    PaintTool stamp;
    std::deque<juce::Point<double>> playheadTrail;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (View)
};
