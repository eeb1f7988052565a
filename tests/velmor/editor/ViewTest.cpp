#include "PatternViewTestSupport.h"

namespace
{

using namespace viewtest;

// A drag from one place to another; with selectAll, of the box around every point.
struct Gesture
{
    const char* name;
    juce::Point<int> from, to;
    bool selectAll;
};

// Points A (0.25, 0.5), B (0.5, 0.25), C (0.75, 0.5) at pixels (115, 125), (215, 75), (315, 125).
class ViewTest : public PatternViewTest
{
protected:
    size_t undoSteps() { return edited().getUndoSteps().size(); }
};

//============================================================================== point drags
// x = (X - 15) / 400, y = (Y - 25) / 200, clamped to 0..1; a point stops 1e-8 short of a
// neighbour until the pointer is 20 px (0.05) past it. Snapping: 25 px columns, 12.5 px rows.
TEST_F (ViewTest, DraggingAPointMovesItToThePointer)
{
    struct Case
    {
        const char* name;
        juce::Point<int> to;
        bool snapOn;
        juce::ModifierKeys keys;
        double x, y;
        size_t index; // of B afterwards
    };
    const Case cases[] = {
        { "free", { 235, 95 }, false, {}, 0.55, 0.35, 1 },
        { "stops before C", { 320, 75 }, false, {}, 0.75 - 1e-8, 0.25, 1 },
        { "passes C 21 px on", { 336, 75 }, false, {}, 0.8025, 0.25, 2 },
        { "stops after A", { 100, 75 }, false, {}, 0.25 + 1e-8, 0.25, 1 },
        { "passes A 21 px on", { 94, 75 }, false, {}, 0.1975, 0.25, 0 },
        { "pinned bottom right", { 600, 400 }, false, {}, 1.0, 1.0, 2 },
        { "pinned top left", { -50, -50 }, false, {}, 0.0, 0.0, 0 },
        // (228 - 15) / 25 = 8.52 -> 9 columns, (83 - 25) / 12.5 = 4.64 -> 5 rows.
        { "snap on", { 228, 83 }, true, {}, 0.5625, 0.3125, 1 },
        { "snap on, Shift frees", { 228, 83 }, true, shift, 0.5325, 0.29, 1 },
        { "snap off, Shift snaps", { 228, 83 }, false, shift, 0.5625, 0.3125, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
        setParameter (processor, "snap", c.snapOn ? 1.0f : 0.0f);
        const auto b = idAt (1);

        press ({ 215, 75 });
        EXPECT_EQ (view.getDraggedPointId(), b);
        drag (c.to, c.keys);

        const auto after = points();
        ASSERT_EQ (after.size(), 3u);
        EXPECT_EQ (after[c.index].id, b);
        EXPECT_DOUBLE_EQ (after[c.index].x, c.x);
        EXPECT_DOUBLE_EQ (after[c.index].y, c.y);
        release (c.to, c.keys);
        EXPECT_EQ (view.getDraggedPointId(), 0u);
    }
}

TEST_F (ViewTest, AGestureIsOneUndoStepAndAStillClickNone)
{
    const auto before = points();
    press ({ 215, 75 });
    drag ({ 225, 80 });
    drag ({ 235, 85 });
    drag ({ 245, 95 });
    release ({ 245, 95 });
    ASSERT_EQ (undoSteps(), 1u);
    EXPECT_TRUE (pointsEqual (edited().getUndoSteps()[0], before));

    click ({ 245, 95 }); // on the moved point, without moving it
    click ({ 300, 30 }); // on the background: an empty rubber band
    EXPECT_EQ (undoSteps(), 1u);

    edited().undo();
    EXPECT_TRUE (pointsEqual (points(), before));
}

TEST_F (ViewTest, AReleaseWithoutItsOwnPressRecordsNothing)
{
    press ({ 215, 75 });
    drag ({ 245, 95 });
    release ({ 245, 95 });
    ASSERT_EQ (undoSteps(), 1u);

    // A second release (its press was refused) must not hand the old copy over again.
    release ({ 245, 95 });
    EXPECT_EQ (undoSteps(), 1u);
}

//============================================================================== insert and remove
TEST_F (ViewTest, AltClickOnTheBackgroundInsertsAPointOfThePointMode)
{
    struct Case
    {
        const char* name;
        juce::Point<int> at;
        juce::ModifierKeys keys;
        bool snapOn;
        bool inserted;
        double x, y;
    };
    const Case cases[] = {
        { "Alt", { 65, 205 }, alt, false, true, 0.125, 0.9 },
        { "without Alt", { 65, 205 }, {}, false, false, 0, 0 },
        // (70 - 15) / 25 = 2.2 -> 2 columns, (200 - 25) / 12.5 = 14 rows.
        { "snapped", { 70, 200 }, alt, true, true, 0.125, 0.875 },
        { "outside the rectangle", { 5, 5 }, alt, false, false, 0, 0 },
    };
    link.setPointMode ((int) PointMode::Wave);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
        setParameter (processor, "snap", c.snapOn ? 1.0f : 0.0f);
        click (c.at, c.keys);

        const auto after = points();
        ASSERT_EQ (after.size(), c.inserted ? 4u : 3u);
        EXPECT_EQ (undoSteps(), c.inserted ? 1u : 0u);
        if (! c.inserted)
            continue;
        EXPECT_DOUBLE_EQ (after[0].x, c.x);
        EXPECT_DOUBLE_EQ (after[0].y, c.y);
        EXPECT_EQ (after[0].type, (int) PointMode::Wave);
        EXPECT_EQ (after[0].tension, 0.0);
        EXPECT_FALSE (after[0].clearTails);
    }
}

// The framework's order: press, release, press, release, then the double-click.
TEST_F (ViewTest, DoubleClickRemovesAPointResetsATensionOrInserts)
{
    auto doubleClick = [this] (juce::Point<int> at)
    {
        click (at);
        click (at);
        view.mouseDoubleClick (eventAt (view, at, at, left, 2));
    };

    setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25, 0.6 }, { 0.75, 0.5 } });
    const auto a = idAt (0), c = idAt (2);
    doubleClick ({ 215, 75 });
    auto after = points();
    ASSERT_EQ (after.size(), 2u);
    EXPECT_EQ (after[0].id, a);
    EXPECT_EQ (after[1].id, c);
    EXPECT_EQ (undoSteps(), 1u);

    // A's handle: an S-curve to the next point keeps it at u = 0.5, level 0.5: pixel (215, 125).
    setPoints ({ { 0.25, 0.25, 0.4, PointMode::SCurve }, { 0.75, 0.75 } });
    ASSERT_EQ (view.getTensionHandleAt (215, 125), idAt (0));
    doubleClick ({ 215, 125 });
    after = points();
    ASSERT_EQ (after.size(), 2u);
    EXPECT_EQ (after[0].tension, 0.0);
    EXPECT_EQ (undoSteps(), 1u);

    // Background: no Alt needed.
    setPoints ({ { 0.25, 0.5 }, { 0.75, 0.5 } });
    doubleClick ({ 415, 25 });
    after = points();
    ASSERT_EQ (after.size(), 3u);
    EXPECT_EQ (after[2].x, 1.0);
    EXPECT_EQ (after[2].y, 0.0);
    EXPECT_EQ (undoSteps(), 1u);
}

TEST_F (ViewTest, DoubleClickDoesNothingInPaintOrSequencerMode)
{
    for (const auto mode : { 1, 3 })
    {
        setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
        setMode (mode);
        const auto before = points();
        view.mouseDoubleClick (eventAt (view, { 215, 75 }, { 215, 75 }, left, 2));
        view.mouseDoubleClick (eventAt (view, { 415, 25 }, { 415, 25 }, left, 2));
        EXPECT_TRUE (pointsEqual (points(), before)) << mode;
    }
}

TEST_F (ViewTest, DeleteRemovesTheSelectionAsOneStep)
{
    press ({ 100, 60 });
    drag ({ 230, 140 }); // A and B
    release ({ 230, 140 });
    ASSERT_EQ (view.getSelection().items.size(), 2u);
    const auto c = idAt (2);

    for (const auto keys : { shift, ctrl, alt })
        EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, keys, 0)));
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (points().size(), 3u);

    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (points().size(), 1u);
    EXPECT_EQ (points()[0].id, c);
    EXPECT_TRUE (view.getSelection().items.empty());
    EXPECT_EQ (undoSteps(), 1u);

    // Nothing selected: the key is not used.
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
}

// Delete while a drag is under way: the drag ends there as its release would, so the history
// holds the points of the press, then the points the key deleted from; the release adds
// nothing. Undo thus steps back in time: first to the dragged points, then to those of the
// press. Gestures: every point moved in the selection box; with A selected (a band around it),
// C dragged, or the falling B -> C handle (265, 100) bent.
TEST_F (ViewTest, DeleteDuringADragComesAfterItInTheHistory)
{
    const Gesture gestures[] = {
        { "box drag", { 215, 100 }, { 255, 110 }, true },
        { "point drag", { 315, 125 }, { 345, 135 }, false },
        { "tension drag", { 265, 100 }, { 265, 50 }, false },
    };
    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.name);
        setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
        if (g.selectAll)
        {
            answerContextMenu (View::selectAllId);
        }
        else
        {
            press ({ 100, 110 });
            drag ({ 130, 140 });
            release ({ 130, 140 });
        }
        const auto before = points();

        press (g.from);
        drag (g.to);
        const auto dragged = points();
        ASSERT_FALSE (pointsEqual (dragged, before));
        EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
        release (g.to);

        EXPECT_EQ (undoSteps(), 2u);
        edited().undo();
        EXPECT_TRUE (pointsEqual (points(), dragged));
        edited().undo();
        EXPECT_TRUE (pointsEqual (points(), before));
        view.timerCallback();
    }
}

//============================================================================== tension drags
// S-curves keep their handles at the middle level whatever their tension: B -> C falls
// (y 0.25 -> 0.5) with its handle at u = 0.625, level 0.375, pixel (265, 100); A -> B rises,
// handle at (165, 100). Moving up 500 px bends a falling segment by +1, a rising one by -1;
// tension = tension at the press + d / 500 in single precision, clamped to -1..1.
TEST_F (ViewTest, TensionDragBendsBySignOfTheSegment)
{
    struct Case
    {
        const char* name;
        juce::Point<int> handle;
        size_t owner;
        double tensionAtPress;
        int dy;
        double expected;
    };
    const Case cases[] = {
        { "falling, up 250", { 265, 100 }, 1, 0.0, -250, 0.5 },
        { "falling, up 600 stops at 1", { 265, 100 }, 1, 0.0, -600, 1.0 },
        { "falling, down 250", { 265, 100 }, 1, 0.0, 250, -0.5 },
        { "falling, down 100 from 0.3", { 265, 100 }, 1, 0.3, 100, (double) (0.3f - 0.2f) },
        { "falling, down 700 stops at -1", { 265, 100 }, 1, 0.0, 700, -1.0 },
        { "rising, up 250", { 165, 100 }, 0, 0.0, -250, -0.5 },
        { "rising, down 100", { 165, 100 }, 0, 0.0, 100, (double) 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto a = c.owner == 0 ? c.tensionAtPress : 0.0, b = c.owner == 1 ? c.tensionAtPress : 0.0;
        setPoints ({ { 0.25, 0.5, a, PointMode::SCurve }, { 0.5, 0.25, b, PointMode::SCurve }, { 0.75, 0.5, 0.0, PointMode::SCurve } });
        press (c.handle);
        ASSERT_EQ (view.getDraggedTensionPointId(), idAt (c.owner));

        drag (c.handle + juce::Point<int> (0, c.dy / 2));
        drag (c.handle + juce::Point<int> (7, c.dy));
        EXPECT_DOUBLE_EQ (points()[c.owner].tension, c.expected);
        release (c.handle + juce::Point<int> (7, c.dy));
        EXPECT_EQ (view.getDraggedTensionPointId(), 0u);
        EXPECT_EQ (undoSteps(), 1u);
    }
}

//============================================================================== hit tests
TEST_F (ViewTest, PointsAndHandlesAreHitWithinTheirDistances)
{
    const auto b = idAt (1);
    EXPECT_EQ (view.getPointAt (215 + 7, 75 - 7), b);
    EXPECT_EQ (view.getPointAt (215 - 8, 75), 0u);
    EXPECT_EQ (view.getTensionHandleAt (265 + 5, 100 - 5), b);
    EXPECT_EQ (view.getTensionHandleAt (265, 106), 0u);

    // A Hold segment and a flat one have no handle.
    setPoints ({ { 0.25, 0.5, 0.0, PointMode::Hold }, { 0.5, 0.25 }, { 0.75, 0.25 } });
    EXPECT_EQ (view.getTensionHandleAt (165, 100), 0u);
    EXPECT_EQ (view.getTensionHandleAt (265, 75), 0u);

    // Shapes that swing about their middle keep the handle at the middle level.
    setPoints ({ { 0.25, 0.5, 0.9, PointMode::SCurve }, { 0.75, 0.0 } });
    const auto segments = edited().getSegments();
    EXPECT_EQ (view.getTensionHandlePosition (segments[1]), juce::Point<double> (215.0, 75.0));
}

TEST_F (ViewTest, AWheelNotchStepsTheGridWithinItsFamily)
{
    struct Case
    {
        int grid;
        float deltaX, deltaY;
        int expected;
    };
    const Case cases[] = {
        { 2, 0, 1, 1 },    // up: fewer cells
        { 2, 0, -1, 3 },   // down: more cells
        { 0, 0, 1, 0 },    // 4 cells is the coarsest
        { 8, 0, -1, 8 },   // 48 cells the finest
        { 4, 0, -1, 4 },   // 64 cells never steps to 6 cells
        { 5, 0, 1, 5 },    // nor 6 to 64
        { 2, 1, 0, 2 },    // sideways only: no step
        { 2, -1, 0, 2 },
    };
    for (const auto& c : cases)
    {
        setParameter (processor, "grid", (float) c.grid);
        view.mouseWheelMove (eventAt (view, { 100, 100 }, { 100, 100 }, {}), { c.deltaX, c.deltaY, false, false, false });
        EXPECT_EQ ((int) getParameter (processor, "grid"), c.expected) << c.grid << " " << c.deltaY;
    }
}

TEST_F (ViewTest, ShiftWheelInSequencerModeStepsTheStepSizeAndUnlinksIt)
{
    setMode (3);
    setParameter (processor, "grid", 2.0f);
    setParameter (processor, "seqstep", 5.0f);
    link.setSeqStepFollowsGrid (true);

    // Refused at the straight/triplet boundary, yet unlinked.
    view.mouseWheelMove (eventAt (view, { 100, 100 }, { 100, 100 }, shift), { 0, 1, false, false, false });
    EXPECT_EQ (getParameter (processor, "seqstep"), 5.0f);
    EXPECT_FALSE (link.seqStepFollowsGrid());

    view.mouseWheelMove (eventAt (view, { 100, 100 }, { 100, 100 }, alt), { 0, -1, false, false, false });
    EXPECT_EQ (getParameter (processor, "seqstep"), 6.0f);
    view.mouseWheelMove (eventAt (view, { 100, 100 }, { 100, 100 }, {}), { 0, -1, false, false, false });
    EXPECT_EQ (getParameter (processor, "grid"), 3.0f);
    EXPECT_EQ (getParameter (processor, "seqstep"), 6.0f);
}

//============================================================================== menus
TEST_F (ViewTest, PointMenuOffersClearTailsOnlyForReverbPatterns)
{
    const auto reverb = View::buildPointMenu ({ 1, (int) PointMode::Pulse, true, 0 });
    juce::PopupMenu::MenuItemIterator items (reverb);
    std::vector<std::pair<int, bool>> listed; // id (0 = separator), ticked
    while (items.next())
        listed.emplace_back (items.getItem().itemID, items.getItem().isTicked);
    ASSERT_EQ (listed.size(), 11u);
    EXPECT_EQ (listed[3], std::make_pair (4, true)); // "Pulse"
    EXPECT_EQ (listed[9].first, 0);
    EXPECT_EQ (listed[10], std::make_pair (View::clearTailsMenuId, true));

    for (const auto index : { 12, 100 })
        EXPECT_EQ (View::buildPointMenu ({ 0, 1, false, index }).getNumItems(), 9) << index;
}

TEST_F (ViewTest, PointMenuResultsChangeTypeWithOneStepAndClearTailsWithNone)
{
    const View::PointMenuTarget target { 1, (int) PointMode::Curve, false, 0, shownNow() };

    view.handlePointMenuResult (0, target);                            // dismissed
    view.handlePointMenuResult ((int) PointMode::Curve + 1, target);   // the present type
    EXPECT_EQ (points()[1].type, (int) PointMode::Curve);
    EXPECT_EQ (undoSteps(), 0u);

    view.handlePointMenuResult (View::clearTailsMenuId, target);
    EXPECT_TRUE (points()[1].clearTails);
    EXPECT_EQ (undoSteps(), 0u);

    view.handlePointMenuResult ((int) PointMode::Stairs + 1, target);
    EXPECT_EQ (points()[1].type, (int) PointMode::Stairs);
    EXPECT_EQ (undoSteps(), 1u);

    // Meant for another pattern, or for a point that is gone: nothing.
    const View::PatternMark send { &link.counterpartPattern(), link.markBank() };
    view.handlePointMenuResult ((int) PointMode::Hold + 1, { 1, (int) PointMode::Stairs, true, 12, send });
    view.handlePointMenuResult ((int) PointMode::Hold + 1, { 3, (int) PointMode::Stairs, true, 0, shownNow() });
    EXPECT_EQ (points()[1].type, (int) PointMode::Stairs);
    EXPECT_EQ (undoSteps(), 1u);
}

TEST_F (ViewTest, ContextMenuActions)
{
    // Items without the separator: "Delete points" only while points are selected.
    EXPECT_EQ (View::buildContextMenu (false).getNumItems(), 5);
    EXPECT_EQ (View::buildContextMenu (true).getNumItems(), 6);

    const auto before = points();
    answerContextMenu (View::copyId);
    answerContextMenu (View::clearId);
    EXPECT_TRUE (points().empty());
    EXPECT_EQ (undoSteps(), 1u);

    view.timerCallback();
    answerContextMenu (View::pasteId);
    EXPECT_TRUE (pointsEqual (points(), before));
    EXPECT_EQ (undoSteps(), 2u);

    view.timerCallback();
    answerContextMenu (View::selectAllId);
    EXPECT_EQ (view.getSelection().items.size(), 3u);
    answerContextMenu (View::deletePointsId);
    EXPECT_TRUE (points().empty());
    EXPECT_EQ (undoSteps(), 3u);
}

//============================================================================== the gate
TEST_F (ViewTest, InputWaitsForTheTimerAfterAWholePatternChange)
{
    edited().invert(); // a new version: B now at (215, 175)
    edited().buildSegments();
    press ({ 215, 175 });
    EXPECT_EQ (view.getDraggedPointId(), 0u);
    release ({ 215, 175 });

    view.timerCallback();
    press ({ 215, 175 });
    EXPECT_EQ (view.getDraggedPointId(), idAt (1));
    release ({ 215, 175 });
}

// A change of the whole pattern before the release (a host's level automation rescales the
// points, a pattern switch makes another pattern the edited one) drops the release at the
// gate; the drag's in-place edit stays in the pattern it was made on, and so does its undo
// step, which holds the points of the press. Gestures: B dragged, the rising handle of A -> B
// (165, 100) bent, every point moved in the selection box.
TEST_F (ViewTest, AGestureCutShortByAPatternChangeKeepsItsUndoStepOnItsPattern)
{
    enum class Change { level, patternSwitch, patternSwitchSeenByTheTimer };
    const Gesture gestures[] = {
        { "point drag", { 215, 75 }, { 245, 95 }, false },
        { "tension drag", { 165, 100 }, { 165, 50 }, false },
        { "box drag", { 215, 100 }, { 255, 110 }, true },
    };
    processor.prepareToPlay (48000.0, 64);
    for (const auto change : { Change::level, Change::patternSwitch, Change::patternSwitchSeenByTheTimer })
    {
        for (const auto& g : gestures)
        {
            SCOPED_TRACE (juce::String (g.name) + ", change " + juce::String ((int) change));
            // Back on pattern 1 with nothing pending.
            link.choosePattern (1);
            velmortest::render (processor, velmortest::noise (2, 64, 1), 64);
            processor.handlePendingRequests();
            const auto& pattern1 = link.bankPattern (0);
            const auto& pattern2 = link.bankPattern (1);
            ASSERT_EQ (&edited(), &pattern1);
            const auto pattern2Steps = pattern2.getUndoSteps().size();
            setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
            if (g.selectAll)
                answerContextMenu (View::selectAllId);
            const auto before = points();

            press (g.from);
            drag (g.to);
            const auto dragged = points();
            ASSERT_FALSE (pointsEqual (dragged, before));

            if (change == Change::level)
            {
                edited().setAverageLevel (0.3);
            }
            else
            {
                link.choosePattern (2);
                velmortest::render (processor, velmortest::noise (2, 64, 1), 64);
                processor.handlePendingRequests();
                ASSERT_EQ (&edited(), &pattern2);
                if (change == Change::patternSwitchSeenByTheTimer)
                    view.timerCallback();
            }
            release (g.to);

            EXPECT_EQ (pattern1.getUndoSteps().size(), 1u);
            if (! pattern1.getUndoSteps().empty())
                EXPECT_TRUE (pointsEqual (pattern1.getUndoSteps().back(), before));
            EXPECT_EQ (pattern2.getUndoSteps().size(), pattern2Steps);
            if (change != Change::level)
                EXPECT_TRUE (pointsEqual (pattern1.getPointsCopy(), dragged));
            view.timerCallback();
        }
    }
}

TEST_F (ViewTest, APendingPatternSwitchDisablesTheView)
{
    // Not playing: the switch waits for the next block.
    processor.prepareToPlay (48000.0, 64);
    link.choosePattern (3);
    ASSERT_EQ (link.pendingPatternNumber(), 3);
    view.timerCallback();
    EXPECT_FALSE (view.isEnabled());
    EXPECT_NEAR (view.getAlpha(), 0.5f, 0.01f); // kept as a byte
    press ({ 215, 75 });
    EXPECT_EQ (view.getDraggedPointId(), 0u);
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));

    velmortest::render (processor, velmortest::noise (2, 64, 1), 64);
    ASSERT_EQ (link.pendingPatternNumber(), 0);
    view.timerCallback();
    EXPECT_TRUE (view.isEnabled());
    EXPECT_EQ (view.getAlpha(), 1.0f);
}

TEST_F (ViewTest, ANewModeEmptiesTheSelection)
{
    answerContextMenu (View::selectAllId);
    ASSERT_EQ (view.getSelection().items.size(), 3u);
    view.timerCallback();
    EXPECT_EQ (view.getSelection().items.size(), 3u);

    setMode (1);
    EXPECT_TRUE (view.getSelection().items.empty());
}

TEST_F (ViewTest, TheDrawingWidthGoesToTheLevelHistory)
{
    // The request is read where the audio side takes it: the feed of a rig's link.
    velmortest::EditorLinkRig rig;
    View overRig { rig.link, rig.host.tree };
    overRig.setSize (530, 240);
    ASSERT_TRUE (editortest::pumpUntil ([&rig] { return rig.feed.patternDisplayColumns.load() == 500; }));
}

//============================================================================== sequencer gestures
// The sequencer renders its cells into the shown pattern at every press and drag, which gives
// the pattern a new version each time: the view's own edit, which must neither drop the rest of
// the gesture nor its release. "grid" and "seqstep" 16: the step under x = 115 is
// [0.25, 0.3125]. Its cell runs from top 0 to bottom 0.5, pixels y 25 to 125: a Paint press at
// y = 140, below the bottom line, grabs the bottom (the tool turns Bottom); the drag to y = 180
// puts it at (180 - 25) / 200 = 0.775; the release gives the tool back to painting and records
// the gesture as one step of the cells.
// Over a rig's link: the test sets the sequencer's cells itself, on the unit.
using ViewOverRigTest = PatternViewFixture<OverRig>;

TEST_F (ViewOverRigTest, ASequencerGestureThroughTheViewEndsWhole)
{
    enum class Meanwhile { nothing, timerTick, changeElsewhere };
    setMode (3);
    auto& sequencer = rig.editing.getSequencer();
    for (const auto meanwhile : { Meanwhile::nothing, Meanwhile::timerTick, Meanwhile::changeElsewhere })
    {
        SCOPED_TRACE ((int) meanwhile);
        SequencerCell cell;
        cell.x1 = 0.25;
        cell.x2 = 0.3125;
        cell.bottom = 0.5;
        sequencer.setCells ({ cell });
        const auto steps = sequencer.getUndoSteps().size();
        sequencer.setTool (SequencerTool::Paint);
        sequencer.setShape (CellShape::RampDown);
        sequencer.render();
        view.timerCallback();

        press ({ 115, 140 });
        EXPECT_EQ (sequencer.getTool(), SequencerTool::Bottom);
        drag ({ 115, 160 });
        drag ({ 115, 180 });
        ASSERT_EQ (sequencer.getCells().size(), 1u);
        EXPECT_DOUBLE_EQ (sequencer.getCells()[0].bottom, 0.775);

        if (meanwhile == Meanwhile::timerTick)
            view.timerCallback();
        if (meanwhile == Meanwhile::changeElsewhere)
            edited().invert(); // as an undo of the pattern would, before the timer sees it
        release ({ 115, 180 });

        EXPECT_EQ (sequencer.getTool(), SequencerTool::Paint);
        ASSERT_EQ (sequencer.getUndoSteps().size(), steps + 1);
        ASSERT_EQ (sequencer.getUndoSteps().back().size(), 1u);
        EXPECT_EQ (sequencer.getUndoSteps().back()[0].bottom, 0.5);
        view.timerCallback();
    }
}

//============================================================================== gestures cut short
// A gesture is cut short when the gate drops its release or the timer ends it before its
// release. While a switch of the reverb pattern waits for its block, the view is disabled and
// drops the release; editing a paint pattern, no new version follows that would end the
// gesture: the release must end it all the same.
class ViewCutShortTest : public ViewTest
{
protected:
    ViewCutShortTest() { processor.prepareToPlay (48000.0, blockSize); }

    void editPaintPattern()
    {
        setMode (2);
        setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
    }

    // Not playing: the switch waits for the next block, and the view's next tick disables it.
    void switchWaits()
    {
        link.choosePattern (link.currentPatternIndex() == 0 ? 2 : 1);
        ASSERT_NE (link.pendingPatternNumber(), 0);
        view.timerCallback();
        ASSERT_FALSE (view.isEnabled());
    }

    void switchDone()
    {
        velmortest::render (processor, velmortest::noise (2, blockSize, 1), blockSize);
        processor.handlePendingRequests();
        ASSERT_EQ (link.pendingPatternNumber(), 0);
        view.timerCallback();
        ASSERT_TRUE (view.isEnabled());
    }

    // The host moves the level; the engine rescales the shown pattern to it. The drag's own
    // edits first move the parameter to the pattern's level, and the parameter's moves are
    // taken as that echo, not as automation, for a few blocks after.
    void automateLevel (const char* level)
    {
        const auto version = edited().version.load();
        velmortest::render (processor, velmortest::noise (2, (LevelSync::holdBlocks + 2) * blockSize, 1), blockSize);
        setParameter (processor, level, getParameter (processor, level) < 0.5f ? 0.8f : 0.2f);
        velmortest::render (processor, velmortest::noise (2, blockSize, 2), blockSize);
        processor.handlePendingRequests();
        ASSERT_NE (edited().version.load(), version) << level;
    }

    static constexpr int blockSize = 64;
};

TEST_F (ViewCutShortTest, APointDragEndsAndHoverComesBack)
{
    editPaintPattern();
    const auto a = idAt (0);
    press ({ 215, 75 });
    drag ({ 245, 95 });
    switchWaits();
    release ({ 245, 95 });
    EXPECT_EQ (view.getDraggedPointId(), 0u); // no longer drawn red with its readout
    EXPECT_EQ (undoSteps(), 1u);

    switchDone();
    view.mouseMove (eventAt (view, { 115, 125 }, { 115, 125 }, {}));
    EXPECT_EQ (view.getHoveredPointId(), a);
}

// A and B are selected; a band over C alone is dropped. The next box drag must not select on
// that band.
TEST_F (ViewCutShortTest, ARubberBandGoesAndTheNextBoxDragKeepsTheSelection)
{
    editPaintPattern();
    const auto a = idAt (0), b = idAt (1);
    press ({ 100, 60 });
    drag ({ 230, 140 });
    release ({ 230, 140 });
    ASSERT_EQ (view.getSelection().items.size(), 2u);

    press ({ 300, 100 });
    drag ({ 330, 140 });
    switchWaits();
    release ({ 330, 140 });
    EXPECT_EQ (view.getRubberStart().x, -1);

    switchDone();
    press ({ 165, 100 }); // inside the box around A and B
    drag ({ 175, 100 });
    release ({ 175, 100 });
    const auto& items = view.getSelection().items;
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].id, a);
    EXPECT_EQ (items[1].id, b);
}

TEST_F (ViewCutShortTest, TheStampPreviewEnds)
{
    setMode (1);
    press ({ 115, 200 });
    drag ({ 175, 170 });
    ASSERT_TRUE (view.getStamp().dragging);
    switchWaits();
    release ({ 175, 170 });
    EXPECT_FALSE (view.getStamp().dragging); // the preview goes with the pointer
}

// All three points selected: box x 115..315 (A, B, C at u = 0, 0.5, 1). The right-middle
// handle, (323, 100) on the box drawn 8 px outside, dragged 300 px left puts the right edge at
// 15, left of the left edge: the box runs 15..115 mirrored, C at x 0, B at 0.125, A at 0.25.
// The flip becomes the points' own at the release, dropped or not, so a move of the box by
// 20 px afterwards keeps the mirrored order: C at 35 px (0.05), B at 85 (0.175), A at 135 (0.3).
TEST_F (ViewCutShortTest, AMirrorKeepsItsOrderThroughTheNextMove)
{
    editPaintPattern();
    const auto a = idAt (0), b = idAt (1), c = idAt (2);
    press ({ 100, 60 });
    drag ({ 330, 140 });
    release ({ 330, 140 });
    ASSERT_EQ (view.getSelection().items.size(), 3u);

    press ({ 323, 100 });
    ASSERT_EQ (view.getSelection().hoveredHandle, 5);
    drag ({ 23, 100 });
    ASSERT_EQ (idAt (0), c);
    switchWaits();
    release ({ 23, 100 });
    EXPECT_FALSE (view.getSelection().isFlipPendingX());

    switchDone();
    press ({ 65, 100 });
    ASSERT_EQ (view.getSelection().hoveredHandle, PointSelection::inside);
    drag ({ 85, 100 });
    release ({ 85, 100 });
    const auto after = points();
    ASSERT_EQ (after.size(), 3u);
    EXPECT_EQ (after[0].id, c);
    EXPECT_EQ (after[1].id, b);
    EXPECT_EQ (after[2].id, a);
    EXPECT_DOUBLE_EQ (after[0].x, 0.05);
    EXPECT_DOUBLE_EQ (after[1].x, 0.175);
    EXPECT_DOUBLE_EQ (after[2].x, 0.3);
}

//============================================================================== gestures the timer ends
// The host automates "reverb" (or "send" while the send pattern is shown) during a drag: the
// engine rescales the shown pattern to the new level, a new version, and the timer's next tick
// ends the drag. Its release, with Alt held, must then neither insert a point, nor select on a
// band, nor deselect.
TEST_F (ViewCutShortTest, AReleaseAfterTheTimerEndedItsDragIsNoClick)
{
    struct Drag
    {
        const char* name;
        juce::Point<int> from, to;
        bool selectAllFirst;
    };
    const Drag drags[] = {
        { "point drag", { 215, 75 }, { 245, 95 }, false },
        { "tension drag", { 165, 100 }, { 165, 50 }, false },
        { "rubber band", { 380, 40 }, { 400, 60 }, false },
        { "box drag", { 215, 100 }, { 255, 110 }, true },
    };
    for (const auto* level : { "reverb", "send" })
    {
        ASSERT_TRUE (velmortest::showSendPattern (link, juce::String (level) == "send"));
        for (const auto& d : drags)
        {
            SCOPED_TRACE (juce::String (level) + ", " + d.name);
            setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
            view.getSelection().clear();
            if (d.selectAllFirst)
            {
                press ({ 100, 60 });
                drag ({ 330, 140 });
                release ({ 330, 140 });
            }
            const auto selected = view.getSelection().items.size();

            press (d.from);
            drag (d.to);
            automateLevel (level);
            view.timerCallback();
            release (d.to, alt);

            EXPECT_EQ (points().size(), 3u);
            EXPECT_EQ (view.getSelection().items.size(), selected);
        }
    }
}

//============================================================================== what a gesture edits changes under it
// Host automation or a MIDI note switches the reverb pattern (at the next block, then on the
// message thread), or the host restores a state, while the user's gesture goes on.
class ViewUnderChangeTest : public ViewTest
{
protected:
    ViewUnderChangeTest()
    {
        processor.prepareToPlay (48000.0, blockSize);
        processor.getStateInformation (savedState);
    }

    void switchPattern (int number)
    {
        link.choosePattern (number);
        velmortest::render (processor, velmortest::noise (2, blockSize, 1), blockSize);
        processor.handlePendingRequests();
        ASSERT_EQ (link.currentPatternIndex(), number - 1);
    }

    // On the message thread, as the host plays on: the restored pattern becomes current at the
    // next block; the edit mode goes back to 0 once the posted change runs.
    void restore()
    {
        processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
        velmortest::render (processor, velmortest::noise (2, blockSize, 1), blockSize);
        processor.handlePendingRequests();
        ASSERT_EQ (link.pendingPatternNumber(), 0);
    }

    // Sequencer mode with one cell, painted by a click on the step [0.25, 0.3125] at y = 60:
    // from top 0.175 to bottom 1.
    void paintOneCell()
    {
        setMode (3);
        link.clearSequencerCells();
        link.setSequencerTool (SequencerTool::Paint);
        link.setSequencerShape (CellShape::RampDown);
        view.timerCallback();
        click ({ 115, 60 });
        ASSERT_EQ (link.sequencer().getCells().size(), 1u);
    }

    static constexpr int blockSize = 64;
    juce::MemoryBlock savedState;
};

// Sequencer mode with one cell (paintOneCell): a press at y = 210, near its bottom line, grabs
// the bottom (the tool turns Bottom) and a drag to y = 180 puts it at 0.775. The sequencer then
// closes under the drag, the timer ticks and the drag goes on over other steps: the gesture
// ended at the close with the release it would have had (the tool paints again, one step of the
// cells; none when a restore replaced them, which left no step at all), and its later drags and
// release do nothing.
TEST_F (ViewUnderChangeTest, ASequencerGestureEndsWhereTheSequencerCloses)
{
    enum class Close { patternSwitch, restore, pointsMode, paintPatternMode };
    for (const auto close : { Close::patternSwitch, Close::restore, Close::pointsMode, Close::paintPatternMode })
    {
        SCOPED_TRACE ((int) close);
        if (link.currentPatternIndex() != 0)
            switchPattern (1);
        paintOneCell();
        const auto& sequencer = link.sequencer();

        const auto steps = sequencer.getUndoSteps().size();
        press ({ 115, 210 });
        ASSERT_EQ (sequencer.getTool(), SequencerTool::Bottom);
        drag ({ 115, 180 });
        const auto atClose = sequencer.getCells();
        ASSERT_DOUBLE_EQ (atClose.at (0).bottom, 0.775);

        switch (close)
        {
            case Close::patternSwitch: switchPattern (2); break;
            case Close::restore: restore(); break;
            case Close::pointsMode: ASSERT_TRUE (editortest::setEditMode (link, 0)); break;
            case Close::paintPatternMode: ASSERT_TRUE (editortest::setEditMode (link, 2)); break;
        }
        view.timerCallback();
        EXPECT_EQ (sequencer.getTool(), SequencerTool::Paint);
        if (close == Close::restore)
        {
            EXPECT_TRUE (sequencer.getUndoSteps().empty());
        }
        else
        {
            EXPECT_EQ (sequencer.getUndoSteps().size(), steps + 1);
            if (sequencer.getUndoSteps().size() == steps + 1)
                EXPECT_EQ (sequencer.getUndoSteps().back().at (0).bottom, 1.0);
        }

        const auto afterClose = sequencer.getCells();
        const auto stepsAfterClose = sequencer.getUndoSteps().size();
        drag ({ 215, 180 });
        drag ({ 315, 200 });
        release ({ 315, 200 });
        EXPECT_TRUE (cellsEqual (sequencer.getCells(), afterClose));
        EXPECT_EQ (sequencer.getUndoSteps().size(), stepsAfterClose);
        EXPECT_EQ (sequencer.getTool(), SequencerTool::Paint);
    }
}

// The editor closes during a gesture: no release reaches the deleted view, which ends the
// gesture as its release would. A sequencer drag of a cell's bottom (as above) gives the tool
// back to painting and leaves one step of the cells; a drag of B one step of the points.
TEST_F (ViewUnderChangeTest, AViewDestroyedMidGestureEndsItAsItsReleaseWould)
{
    auto gestureOnAViewThatGoes = [this] (juce::Point<int> from, juce::Point<int> to)
    {
        auto doomed = std::make_unique<View> (link, parameters);
        doomed->setBounds (0, 0, 430, 240);
        doomed->timerCallback();
        doomed->mouseMove (eventAt (*doomed, from, from, {}));
        doomed->mouseDown (eventAt (*doomed, from, from, left));
        doomed->mouseDrag (eventAt (*doomed, to, from, left));
    };

    setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
    const auto before = points();
    gestureOnAViewThatGoes ({ 215, 75 }, { 245, 95 });
    EXPECT_FALSE (pointsEqual (points(), before));
    EXPECT_EQ (undoSteps(), 1u);
    if (undoSteps() == 1)
        EXPECT_TRUE (pointsEqual (edited().getUndoSteps().back(), before));

    paintOneCell();
    const auto& sequencer = link.sequencer();
    const auto steps = sequencer.getUndoSteps().size();
    gestureOnAViewThatGoes ({ 115, 210 }, { 115, 180 });
    EXPECT_EQ (sequencer.getTool(), SequencerTool::Paint);
    ASSERT_EQ (sequencer.getUndoSteps().size(), steps + 1);
    EXPECT_EQ (sequencer.getUndoSteps().back().at (0).bottom, 1.0);
    EXPECT_DOUBLE_EQ (sequencer.getCells().at (0).bottom, 0.775);
}

// A click in paint mode stamps at its release, a double-click edits after the release of its
// second press. Between that press and the release the shown pattern is switched, or a
// restore replaces its points, and the timer takes note: the click lands nowhere, and nothing
// is recorded on either pattern.
TEST_F (ViewUnderChangeTest, AClickLandsOnlyOnThePatternItsPressBeganOn)
{
    enum class Change { patternSwitch, restore };
    enum class Click { stamp, doubleClickOnAPoint, doubleClickOnTheBackground };
    for (const auto change : { Change::patternSwitch, Change::restore })
    {
        for (const auto kind : { Click::stamp, Click::doubleClickOnAPoint, Click::doubleClickOnTheBackground })
        {
            SCOPED_TRACE ("change " + juce::String ((int) change) + ", click " + juce::String ((int) kind));
            if (link.currentPatternIndex() != 0)
                switchPattern (1);
            setMode (kind == Click::stamp ? 1 : 0);
            setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
            const juce::Point<int> at = kind == Click::doubleClickOnAPoint ? juce::Point<int> (215, 75)
                                                                            : juce::Point<int> (380, 200);
            if (kind != Click::stamp)
                click (at);

            press (at);
            if (change == Change::patternSwitch)
                switchPattern (2);
            else
                restore();
            view.timerCallback();
            const auto& pattern1 = link.bankPattern (0);
            const auto& pattern2 = link.bankPattern (1);
            const auto points1 = pattern1.getPointsCopy(), points2 = pattern2.getPointsCopy();
            const auto steps1 = pattern1.getUndoSteps().size(), steps2 = pattern2.getUndoSteps().size();
            release (at);
            if (kind != Click::stamp)
                view.mouseDoubleClick (eventAt (view, at, at, left, 2));

            EXPECT_TRUE (pointsEqual (pattern1.getPointsCopy(), points1));
            EXPECT_TRUE (pointsEqual (pattern2.getPointsCopy(), points2));
            EXPECT_EQ (pattern1.getUndoSteps().size(), steps1);
            EXPECT_EQ (pattern2.getUndoSteps().size(), steps2);
        }
    }
}

// A restore during a drag clears the histories and replaces the points; the release, with or
// without the timer's tick between, records nothing: an undo would bring back the points of
// the state before. Gestures as in the cut-short test above.
TEST_F (ViewUnderChangeTest, AGestureARestoreReplacedRecordsNothing)
{
    const Gesture gestures[] = {
        { "point drag", { 215, 75 }, { 245, 95 }, false },
        { "tension drag", { 165, 100 }, { 165, 50 }, false },
        { "box drag", { 215, 100 }, { 255, 110 }, true },
    };
    for (const auto tick : { false, true })
    {
        for (const auto& g : gestures)
        {
            SCOPED_TRACE (juce::String (g.name) + (tick ? ", timer tick" : ""));
            setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
            if (g.selectAll)
                answerContextMenu (View::selectAllId);

            press (g.from);
            drag (g.to);
            restore();
            const auto restored = points();
            if (tick)
                view.timerCallback();
            release (g.to);

            EXPECT_EQ (undoSteps(), 0u);
            EXPECT_TRUE (pointsEqual (points(), restored));
            view.timerCallback();
        }
    }
}

// The timer ends a drag of B (another change of the pattern), and its release never comes. The
// next gesture is whole: its Alt click on the background inserts a point. The drag keeps its
// step, and the insert has its own.
TEST_F (ViewTest, AGestureAfterALostReleaseIsWhole)
{
    press ({ 215, 75 });
    drag ({ 245, 95 });
    edited().invert();
    edited().buildSegments();
    view.timerCallback();

    click ({ 380, 200 }, alt);
    EXPECT_EQ (points().size(), 4u);
    EXPECT_EQ (undoSteps(), 2u);
}

} // namespace
