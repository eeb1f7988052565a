#include "EditorTestSupport.h"

#include "common/dsp/Random15.h"
#include "support/HostLog.h"
#include "velmor/processor/EditorLinkRig.h"
#include "velmor/editor/SequencerWidget.h"

#include <functional>
#include <set>

namespace
{

using editortest::paintOf;
using editortest::pumpUntil;
using testsupport::HostLog;
using velmortest::dispatchMessages;
using Box = juce::Rectangle<int>;
using Tool = SequencerTool;

SequencerCell makeCell (double x1, double x2, CellShape shape, bool flip)
{
    SequencerCell cell;
    cell.shape = cell.shapeCopy = shape;
    cell.paintIndex = 3;
    cell.flip = flip;
    cell.x1 = x1;
    cell.x2 = x2;
    cell.top = 0.1;
    cell.bottom = 0.9;
    cell.attackTension = 0.3;
    cell.releaseTension = -0.2;
    cell.skew = 0.4;
    return cell;
}

// A flipped ramp down and a ramp up (which a ramp down drawn flipped stands for).
std::vector<SequencerCell> twoCells()
{
    return { makeCell (0.0, 0.25, CellShape::RampDown, true), makeCell (0.5, 0.75, CellShape::RampUp, false) };
}

// n cells of a sixteenth each, every value different, every other one flipped.
std::vector<SequencerCell> manyCells (int n)
{
    std::vector<SequencerCell> cells;
    for (int i = 0; i < n; ++i)
    {
        auto cell = makeCell (i / 16.0, (i + 1) / 16.0, i % 3 == 0 ? CellShape::Sine : CellShape::Triangle, i % 2 == 1);
        cell.top = 0.05 * (i % 5);
        cell.bottom = 1.0 - 0.03 * (i % 4);
        cell.attackTension = -0.5 + 0.07 * i;
        cell.releaseTension = 0.5 - 0.05 * i;
        cell.skew = 0.01 * i;
        cell.paintIndex = i;
        cells.push_back (cell);
    }
    return cells;
}

// The window's panel, 665 wide.
class SequencerWidgetTest : public ::testing::Test
{
protected:
    SequencerWidgetTest() { widget.setBounds (10, 360, 665, 60); }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        dispatchMessages();
    }

    void setTool (Tool tool)
    {
        sequencer.setTool (tool);
        widget.updateButtons();
    }

    void setRange (double low, double high)
    {
        widget.rangeSlider.setMinAndMaxValues (low, high, juce::sendNotificationSync);
    }

    // Clicks button with the tool on twoCells(): expects each cell edited as edit does and,
    // when that changes anything, one undo step holding the cells as they were.
    void expectClickEdits (juce::Button& button, Tool tool, const std::function<void (SequencerCell&)>& edit)
    {
        sequencer.setCells (twoCells());
        const auto steps = sequencer.getUndoSteps().size();
        setTool (tool);

        auto expected = twoCells();
        for (auto& cell : expected)
            edit (cell);

        click (button);
        EXPECT_TRUE (cellsEqual (sequencer.getCells(), expected));
        if (cellsEqual (expected, twoCells()))
        {
            EXPECT_EQ (sequencer.getUndoSteps().size(), steps);
            return;
        }
        ASSERT_EQ (sequencer.getUndoSteps().size(), steps + 1);
        EXPECT_TRUE (cellsEqual (sequencer.getUndoSteps().back(), twoCells()));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    // The link over units of the test's own: the test sets the sequencer's cells and history
    // directly, the widget reaches them through the link.
    velmortest::EditorLinkRig rig;
    EditorLink& link = rig.link;
    Sequencer& sequencer = rig.editing.getSequencer();
    SequencerWidget widget { link, rig.host.tree };
};

TEST_F (SequencerWidgetTest, ControlsSitInTwoRowsWithTheRightGroupAtTheEdge)
{
    struct Case
    {
        const char* what;
        juce::Component& control;
        Box at665, at970;
    };
    const Case cases[] {
        { "FlipX", widget.flipXButton, { 0, 0, 60, 25 }, { 0, 0, 60, 25 } },
        { "Paint", widget.paintButton, { 70, 0, 60, 25 }, { 70, 0, 60, 25 } },
        { "Empty", widget.getShapeButton (CellShape::Empty), { 150, 0, 25, 25 }, { 150, 0, 25, 25 } },
        { "Full", widget.getShapeButton (CellShape::Full), { 175, 0, 25, 25 }, { 175, 0, 25, 25 } },
        { "Sine", widget.getShapeButton (CellShape::Sine), { 200, 0, 25, 25 }, { 200, 0, 25, 25 } },
        { "RampDown", widget.getShapeButton (CellShape::RampDown), { 225, 0, 25, 25 }, { 225, 0, 25, 25 } },
        { "RampUp", widget.getShapeButton (CellShape::RampUp), { 250, 0, 25, 25 }, { 250, 0, 25, 25 } },
        { "Triangle", widget.getShapeButton (CellShape::Triangle), { 275, 0, 25, 25 }, { 275, 0, 25, 25 } },
        { "PaintPattern", widget.getShapeButton (CellShape::PaintPattern), { 300, 0, 25, 25 }, { 300, 0, 25, 25 } },
        { "link", widget.linkButton, { 440, 0, 25, 25 }, { 745, 0, 25, 25 } },
        { "step size", *widget.stepSizePicker, { 475, 0, 50, 25 }, { 780, 0, 50, 25 } },
        { "Apply", widget.applyButton, { 535, 0, 60, 25 }, { 840, 0, 60, 25 } },
        { "Reset", widget.resetButton, { 605, 0, 60, 25 }, { 910, 0, 60, 25 } },
        { "Skew", widget.skewButton, { 0, 35, 60, 25 }, { 0, 35, 60, 25 } },
        { "Ten", widget.tensionButton, { 70, 35, 60, 25 }, { 70, 35, 60, 25 } },
        { "random", widget.randomButton, { 150, 35, 25, 25 }, { 150, 35, 25, 25 } },
        { "random menu", widget.randomMenuButton, { 175, 35, 25, 25 }, { 175, 35, 25, 25 } },
        { "range", widget.rangeSlider, { 200, 35, 125, 25 }, { 200, 35, 125, 25 } },
        { "Clear", widget.clearButton, { 605, 35, 60, 25 }, { 910, 35, 60, 25 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.control.getBounds(), c.at665) << c.what;

    widget.setSize (970, 60);
    for (const auto& c : cases)
        EXPECT_EQ (c.control.getBounds(), c.at970) << c.what;

    EXPECT_TRUE (widget.stepSizePicker->isForSequencerStep());
    EXPECT_EQ (widget.stepSizePicker->getTooltip(), "Shift + Wheel on view to change step size");
    EXPECT_EQ (widget.linkButton.getTooltip(), "Link sequencer step size and grid size");
    EXPECT_EQ (widget.rangeSlider.getTooltip(), "Random min and max values");
    for (auto* transparent : { &widget.linkButton, &widget.randomButton, &widget.randomMenuButton,
                               &widget.getShapeButton (CellShape::Sine) })
        EXPECT_EQ (transparent->getAlpha(), 0.0f);
}

// A tool button picks its tool, or no tool (TopOrBottom) when its tool is the current one; the
// light follows the sequencer's tool, never the click.
TEST_F (SequencerWidgetTest, ToolButtonsPickOrDropTheirTool)
{
    struct Case
    {
        Tool before;
        juce::TextButton& button;
        Tool after;
    };
    const Case cases[] {
        { Tool::Paint, widget.paintButton, Tool::TopOrBottom },
        { Tool::Paint, widget.tensionButton, Tool::Tension },
        { Tool::Tension, widget.tensionButton, Tool::TopOrBottom },
        { Tool::Skew, widget.flipXButton, Tool::FlipX },
        { Tool::TopOrBottom, widget.skewButton, Tool::Skew },
        { Tool::FlipX, widget.paintButton, Tool::Paint },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button.getButtonText());
        setTool (c.before);
        click (c.button);
        EXPECT_EQ (sequencer.getTool(), c.after);
        EXPECT_EQ (widget.paintButton.getToggleState(), c.after == Tool::Paint);
        EXPECT_EQ (widget.tensionButton.getToggleState(), c.after == Tool::Tension);
        EXPECT_EQ (widget.skewButton.getToggleState(), c.after == Tool::Skew);
        EXPECT_EQ (widget.flipXButton.getToggleState(), c.after == Tool::FlipX);
    }
}

// Any shape picks the Paint tool; only PaintPattern shows the palette its cells take their
// pattern from.
TEST_F (SequencerWidgetTest, ShapeButtonsPickTheShapeAndPaint)
{
    for (const auto& slot : SequencerWidget::shapeSlots)
    {
        SCOPED_TRACE ((int) slot.shape);
        setTool (Tool::FlipX);
        link.setPaintPaletteShown (slot.shape != CellShape::PaintPattern);
        velmortest::ChangeCounter changes (rig.changes);

        click (widget.getShapeButton (slot.shape));
        EXPECT_EQ (sequencer.getShape(), slot.shape);
        EXPECT_EQ (sequencer.getTool(), Tool::Paint);
        EXPECT_TRUE (widget.paintButton.getToggleState());
        EXPECT_EQ (link.paintPaletteShown(), slot.shape == CellShape::PaintPattern);
        EXPECT_TRUE (pumpUntil ([&] { return changes.count > 0; })) << "the window is told";
    }
}

// "Clear" resets what the current tool edits, as one undo step.
TEST_F (SequencerWidgetTest, ClearResetsTheCurrentToolsValues)
{
    struct Case
    {
        Tool tool;
        std::function<void (SequencerCell&)> reset;
    };
    const Case cases[] {
        { Tool::Paint, [] (SequencerCell& c) { c.top = 0.0; } },
        { Tool::Tension, [] (SequencerCell& c) { c.attackTension = c.releaseTension = 0.0; } },
        { Tool::FlipX, [] (SequencerCell& c) { c.flip = c.shape == CellShape::RampUp; } },
        { Tool::Skew, [] (SequencerCell& c) { c.skew = 0.0; } },
        { Tool::TopOrBottom, [] (SequencerCell&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.tool);
        expectClickEdits (widget.clearButton, c.tool, c.reset);
    }
}

// The die draws the current tool's values from the range; with both thumbs at v there is one
// value to draw. Paint keeps a top above its bottom: it draws from max (1 - bottom, low) up.
TEST_F (SequencerWidgetTest, RandomButtonDrawsTheCurrentToolsValues)
{
    struct Case
    {
        const char* what;
        Tool tool;
        double v;
        float snap, grid;
        std::function<void (SequencerCell&)> apply;
    };
    const Case cases[] {
        // 1 - 0.25.
        { "paint", Tool::Paint, 0.25, 0.0f, 2.0f, [] (SequencerCell& c) { c.top = 0.75; } },
        // From max (1 - 0.9, 0.05) = 0.1: the top meets the bottom, 0.9.
        { "paint near the bottom", Tool::Paint, 0.05, 0.0f, 2.0f, [] (SequencerCell& c) { c.top = 0.9; } },
        // 1 - 2 x 0.25.
        { "tension", Tool::Tension, 0.25, 0.0f, 2.0f, [] (SequencerCell& c) { c.attackTension = c.releaseTension = 0.5; } },
        // 16 cells snap to sixteenths: 0.3 -> 5/16, 1 - 10/16.
        { "tension snapped", Tool::Tension, 0.3, 1.0f, 2.0f,
          [] (SequencerCell& c) { c.attackTension = c.releaseTension = 0.375; } },
        // 12 cells (index 6) snap to twelfths: 0.3 -> 4/12, 1 - 8/12.
        { "tension snapped to triplets", Tool::Tension, 0.3, 1.0f, 6.0f,
          [] (SequencerCell& c) { c.attackTension = c.releaseTension = 1.0 - 2.0 * (4.0 / 12.0); } },
        // Every u of 0..1 is at most 1.
        { "flip", Tool::FlipX, 1.0, 0.0f, 2.0f, [] (SequencerCell& c) { c.flip = true; } },
        { "skew", Tool::Skew, 0.25, 0.0f, 2.0f, [] (SequencerCell&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.host.set ("snap", c.snap);
        rig.host.set ("grid", c.grid);
        setRange (c.v, c.v);
        expectClickEdits (widget.randomButton, c.tool, c.apply);
    }
}

TEST_F (SequencerWidgetTest, RangeSliderSetsTheRandomRange)
{
    EXPECT_EQ (widget.randomMin, 0.0);
    EXPECT_EQ (widget.randomMax, 1.0);
    EXPECT_EQ (widget.rangeSlider.getMinValue(), 0.0);
    EXPECT_EQ (widget.rangeSlider.getMaxValue(), 1.0);

    setRange (0.2, 0.7);
    EXPECT_EQ (widget.randomMin, 0.2);
    EXPECT_EQ (widget.randomMax, 0.7);
}

// "Random All" from 0.2 to 0.6, snap off. Tops start from 1 - bottom = 0, so they fall in
// [1 - 0.6, 1 - 0.2]; a bottom lies between its top and 1 - min (0.2, (1 - top)(1 - 0.4));
// tensions in [1 - 2 x 0.6, 1 - 2 x 0.2]. The draws come five rounds of one per cell: tops,
// bottoms, attack and release tensions (the two swap places in a flipped cell), flips (u at
// most the range's middle, 0.4).
TEST_F (SequencerWidgetTest, RandomAllDrawsEveryValueWithinItsRange)
{
    constexpr double low = 0.2, high = 0.6;
    constexpr uint32_t seed = 99;
    const auto original = manyCells (16);
    const auto n = original.size();
    sequencer.setCells (original);
    setRange (low, high);

    Random15::shared().seed (seed);
    widget.randomizeAll (1);

    Random15 replay (seed);
    std::vector<double> u (5 * n);
    for (auto& value : u)
        value = replay.nextUnit();

    ASSERT_EQ (sequencer.getCells().size(), n);
    std::set<double> tops;
    for (size_t i = 0; i < n; ++i)
    {
        SCOPED_TRACE (i);
        const auto& cell = sequencer.getCells()[i];
        const auto& before = original[i];
        EXPECT_GE (cell.top, 1.0 - high - 1e-12);
        EXPECT_LE (cell.top, 1.0 - low + 1e-12);
        EXPECT_GE (cell.bottom, cell.top);
        EXPECT_LE (cell.bottom, 1.0 - std::min (low, (1.0 - cell.top) * (1.0 - (high - low))) + 1e-12);
        tops.insert (cell.top);

        const auto attack = 1.0 - 2.0 * (low + u[2 * n + i] * (high - low));
        const auto release = 1.0 - 2.0 * (low + u[3 * n + i] * (high - low));
        EXPECT_DOUBLE_EQ (before.flip ? cell.releaseTension : cell.attackTension, attack);
        EXPECT_DOUBLE_EQ (before.flip ? cell.attackTension : cell.releaseTension, release);
        for (const auto tension : { cell.attackTension, cell.releaseTension })
        {
            EXPECT_GE (tension, 1.0 - 2.0 * high - 1e-12);
            EXPECT_LE (tension, 1.0 - 2.0 * low + 1e-12);
        }
        EXPECT_EQ (cell.flip, u[4 * n + i] <= low + (high - low) / 2.0);

        EXPECT_EQ (cell.shape, before.shape);
        EXPECT_EQ (cell.paintIndex, before.paintIndex);
        EXPECT_EQ (cell.skew, before.skew);
        EXPECT_EQ (cell.x1, before.x1);
        EXPECT_EQ (cell.x2, before.x2);
    }
    EXPECT_GT (tops.size(), n / 2) << "the tops are drawn, not fixed";

    ASSERT_EQ (sequencer.getUndoSteps().size(), 1u) << "one undo step for the whole";
    sequencer.undo();
    EXPECT_TRUE (cellsEqual (sequencer.getCells(), original));
}

// With both thumbs at v the range holds one value: tops and bottoms at 1 - q(v), both tensions
// at 1 - 2 q(v), flipped and unflipped cells alike, and a flip exactly where its u <= v.
// q rounds to sixteenths, or twelfths when the grid is a triplet one, while snap is on.
TEST_F (SequencerWidgetTest, RandomAllWithOneValueSetsItEverywhere)
{
    struct Case
    {
        float snap, grid;
        double level, tension;
    };
    const Case cases[] {
        { 0.0f, 2.0f, 0.7, 0.4 },                                           // 1 - 0.3, 1 - 0.6
        { 1.0f, 2.0f, 1.0 - 5.0 / 16.0, 1.0 - 10.0 / 16.0 },                 // 0.3 -> 5/16
        { 1.0f, 5.0f, 1.0 - 4.0 / 12.0, 1.0 - 8.0 / 12.0 },                  // 6 cells: 0.3 -> 4/12
    };
    constexpr double v = 0.3;
    constexpr uint32_t seed = 7;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tension);
        rig.host.set ("snap", c.snap);
        rig.host.set ("grid", c.grid);
        sequencer.setCells (manyCells (8));
        const auto n = sequencer.getCells().size();
        setRange (v, v);

        Random15::shared().seed (seed);
        widget.randomizeAll (1);

        Random15 replay (seed);
        for (size_t skipped = 0; skipped < 4 * n; ++skipped)
            replay.next();
        for (const auto& cell : sequencer.getCells())
        {
            EXPECT_NEAR (cell.top, c.level, 1e-12);
            EXPECT_NEAR (cell.bottom, c.level, 1e-12);
            EXPECT_NEAR (cell.attackTension, c.tension, 1e-12);
            EXPECT_NEAR (cell.releaseTension, c.tension, 1e-12);
            EXPECT_EQ (cell.flip, replay.nextUnit() <= v);
        }
    }
}

TEST_F (SequencerWidgetTest, RandomAllWithoutCellsOrChoiceChangesNothing)
{
    widget.randomizeAll (1);
    EXPECT_TRUE (sequencer.getCells().empty());
    EXPECT_TRUE (sequencer.getUndoSteps().empty());

    sequencer.setCells (twoCells());
    widget.randomizeAll (0);
    EXPECT_TRUE (cellsEqual (sequencer.getCells(), twoCells()));
    EXPECT_TRUE (sequencer.getUndoSteps().empty());
}

// "Reset" removes every cell as one undo step and picks Paint; the shape stays.
TEST_F (SequencerWidgetTest, ResetRemovesEveryCell)
{
    struct Case
    {
        std::vector<SequencerCell> cells;
        size_t undoSteps;
    };
    const Case cases[] { { twoCells(), 1 }, { {}, 0 } };

    for (const auto& c : cases)
    {
        sequencer.setCells (c.cells);
        const auto steps = sequencer.getUndoSteps().size();
        sequencer.setShape (CellShape::Triangle);
        setTool (Tool::Skew);

        click (widget.resetButton);
        EXPECT_TRUE (sequencer.getCells().empty());
        EXPECT_EQ (sequencer.getUndoSteps().size(), steps + c.undoSteps);
        EXPECT_EQ (sequencer.getTool(), Tool::Paint);
        EXPECT_TRUE (widget.paintButton.getToggleState());
        EXPECT_EQ (sequencer.getShape(), CellShape::Triangle);
    }
}

// "Apply" keeps the rendering as one undo step of the pattern and leaves sequencer mode.
TEST_F (SequencerWidgetTest, ApplyKeepsTheRenderingAndLeaves)
{
    auto& pattern = rig.patterns.current (PatternPlayer::reverb);
    pattern.clear();
    pattern.insertPoint (0.5, 0.5, 0.0, 1, true, false);
    pattern.buildSegments();
    pattern.clearHistory();

    ASSERT_TRUE (editortest::setEditMode (link, 3));
    sequencer.setCells (twoCells());
    sequencer.render();
    const auto rendered = pattern.getPointsCopy();
    ASSERT_GT (rendered.size(), 1u);

    click (widget.applyButton);
    ASSERT_TRUE (pumpUntil ([this] { return link.editMode() == 0; }));
    EXPECT_FALSE (sequencer.isActive());

    const auto kept = pattern.getPointsCopy();
    ASSERT_EQ (kept.size(), rendered.size());
    for (size_t i = 0; i < kept.size(); ++i)
    {
        EXPECT_EQ (kept[i].x, rendered[i].x);
        EXPECT_EQ (kept[i].y, rendered[i].y);
    }
    ASSERT_EQ (pattern.getUndoSteps().size(), 1u);
    EXPECT_EQ (pattern.getUndoSteps().back().size(), 1u) << "the point the pattern had before";
}

// Turning the link on copies the grid size into the step size at once, one edit for the host;
// turning it off changes neither.
TEST_F (SequencerWidgetTest, LinkButtonCopiesTheGridSizeWhenTurnedOn)
{
    link.setSeqStepFollowsGrid (false);
    rig.host.set ("grid", 6.0f);
    rig.host.set ("seqstep", 2.0f);
    dispatchMessages();
    HostLog stepEdits (rig.host, *rig.host.tree.getParameter ("seqstep"));
    HostLog gridEdits (rig.host, *rig.host.tree.getParameter ("grid"));

    click (widget.linkButton);
    EXPECT_TRUE (link.seqStepFollowsGrid());
    EXPECT_EQ (rig.host.get ("seqstep"), 6.0f);
    editortest::runMessagesFor (100);
    EXPECT_EQ (stepEdits.values().size(), 1u);
    EXPECT_TRUE (gridEdits.entries.empty());

    click (widget.linkButton);
    editortest::runMessagesFor (100);
    EXPECT_FALSE (link.seqStepFollowsGrid());
    EXPECT_EQ (rig.host.get ("grid"), 6.0f);
    EXPECT_EQ (rig.host.get ("seqstep"), 6.0f);
    EXPECT_EQ (stepEdits.values().size(), 1u);
}

// "Clear" takes the current tool's colour; each tool button keeps its own.
TEST_F (SequencerWidgetTest, ColoursFollowTheTools)
{
    struct Case
    {
        Tool tool;
        juce::uint32 argb;
    };
    const Case cases[] { { Tool::Paint, 0xffffffff }, { Tool::Tension, 0xff50ff60 }, { Tool::Skew, 0xffffb950 },
                         { Tool::FlipX, 0xff00ffff }, { Tool::TopOrBottom, 0xffffffff } };

    for (const auto& c : cases)
    {
        setTool (c.tool);
        EXPECT_EQ (widget.clearButton.findColour (juce::TextButton::buttonColourId).getARGB(), c.argb);
        EXPECT_EQ (widget.clearButton.findColour (juce::TextButton::textColourOffId).getARGB(), c.argb);
        EXPECT_EQ (widget.clearButton.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff181818u);
    }

    EXPECT_EQ (widget.tensionButton.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff50ff60u);
    EXPECT_EQ (widget.flipXButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff00ffffu);
    EXPECT_EQ (widget.skewButton.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff181818u);
    // The accent 0xff9ca7ff darkened by 0.5: each channel times 2/3, truncated.
    EXPECT_EQ (widget.rangeSlider.findColour (juce::Slider::trackColourId).getARGB(), 0xff686faau);
    EXPECT_EQ (widget.rangeSlider.findColour (juce::Slider::backgroundColourId).getARGB(), 0xff2d2d2du);
    EXPECT_EQ (widget.rangeSlider.findColour (juce::Slider::thumbColourId).getARGB(), 0xff9ca7ffu);
}

// The Full icon is a line along y = 12.5 (inset 5 of 25: rows 5..20), one row thick; the
// RampDown icon (x 230..245) rises at x = 230 and falls diagonally through (237.5, 12.5); the die
// is the tool's colour with dark pips 6 px apart; the link button is filled while linked.
TEST_F (SequencerWidgetTest, PaintsTheIconsInTheirStates)
{
    sequencer.setShape (CellShape::RampDown);
    setTool (Tool::Tension);
    link.setSeqStepFollowsGrid (false);
    auto image = paintOf (widget);
    EXPECT_EQ (image.getPixelAt (187, 12).getARGB(), 0xff666666u);
    EXPECT_GT (image.getPixelAt (229, 12).getAlpha() + image.getPixelAt (230, 12).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (237, 12).getAlpha(), 100);
    const auto diagonal = image.getPixelAt (237, 12); // the accent, give or take unpremultiplying
    EXPECT_NEAR (diagonal.getRed(), 0x9c, 2);
    EXPECT_NEAR (diagonal.getGreen(), 0xa7, 2);
    EXPECT_NEAR (diagonal.getBlue(), 0xff, 2);
    EXPECT_EQ (image.getPixelAt (154, 47).getARGB(), 0xff50ff60u);
    EXPECT_EQ (image.getPixelAt (162, 47).getARGB(), 0xff181818u);
    EXPECT_TRUE (image.getPixelAt (441, 12).isTransparent());

    click (widget.getShapeButton (CellShape::Full));
    link.setSeqStepFollowsGrid (true);
    image = paintOf (widget);
    EXPECT_EQ (image.getPixelAt (187, 12).getARGB(), 0xff9ca7ffu);
    EXPECT_EQ (image.getPixelAt (154, 47).getARGB(), 0xffffffffu) << "the Paint tool's colour";
    EXPECT_EQ (image.getPixelAt (441, 12).getARGB(), 0xff9ca7ffu);
}

} // namespace
