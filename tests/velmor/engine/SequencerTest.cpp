/*
 * Drives a Sequencer against FakeHost, a SequencerHost whose getters return plain fields that the
 * tests set, and whose setPatternPoints only logs the pattern and its before points. Each test
 * builds cells with makeCell and passes them in through setCells or through simulated presses on a
 * 1000 by 100 component. It then checks the cells, the rendered points, the host's patterns, the
 * undo and redo steps, or the drawn pixels. expectPoints compares point lists, and mapX gives the
 * x a whole-cycle cell renders at. The restore tests set host.replacing and then bump
 * host.generation to act out another thread replacing the bank under an open sequencer.
 */
#include "velmor/engine/Sequencer.h"

#include "common/dsp/Random15.h"

#include <gtest/gtest.h>

namespace
{

// Host stub: every query answers from a public field, and undoable writes and change messages are
// counted rather than applied, so tests can check how many edits a call recorded.
struct FakeHost : SequencerHost
{
    // Fills all 32 paint slots with patterns numbered on from Pattern::paintIndexBase. It gives
    // the reverb pattern a single built point at x 0, y 0, so that restore tests compare against a
    // non-empty original.
    FakeHost()
    {
        for (size_t i = 0; i < paint.size(); ++i)
            paint[i] = std::make_unique<Pattern> (Pattern::paintIndexBase + (int) i);
        reverb.insertPoint (0.0, 0.0, 0.0, 1, false, false);
        // Segments are built after the insert so that getValueAt on the restored pattern reads 0
        // (checked in CloseRestoresTheSavedPointsOnce).
        reverb.buildSegments();
    }

    Pattern& getCurrentReverbPattern() override { return reverb; }
    Pattern& getCurrentSendPattern() override { return send; }
    bool isShowingSend() const override { return showingSend; }
    uint32_t getBankGeneration() const override { return generation; }
    bool isBankBeingReplaced() const override { return replacing; }
    // Does no range check, so indexes outside 0 to 31 must not reach it; the paintCell(40) and
    // paintCell(-1) cases expect the sequencer to draw an empty cell without calling here.
    Pattern& getPaintPattern (int index) override { return *paint[(size_t) index]; }
    int getPaintTool() const override { return paintTool; }
    int getGridCells() override { return grid; }
    int getSequencerStepCells() override { return step; }
    bool isSnapOn() override { return snap; }
    // Records the target and its points from before the edit instead of applying an undoable
    // change; CommitKeepsTheRenderingAsAnUndoableEdit checks that before equals the pattern's
    // original points.
    void setPatternPoints (Pattern& pattern, std::vector<PatternPoint> before) override
    {
        recordedOn.push_back (&pattern);
        recorded.push_back (std::move (before));
    }
    // Counted so tests can tell which calls announce a change: a press and release, a history
    // step, an undo or a redo each add one.
    void postChangeMessage() override { ++changeMessages; }

    Pattern reverb { 0 }, send { 12 };
    std::array<std::unique_ptr<Pattern>, 32> paint;
    // With showingSend set, the sequencer's target becomes the send pattern. replacing marks a
    // bank restore under way, and a generation bump marks it finished.
    bool showingSend = false, snap = false, replacing = false;
    uint32_t generation = 0;
    // With grid 16 and step 4, one sequencer step is a quarter cycle: a press at x 300 (0.3 of the
    // cycle) lands in grid cell 4 and makes the step [0.25, 0.5].
    int paintTool = 0, grid = 16, step = 4, changeMessages = 0;
    std::vector<Pattern*> recordedOn;
    std::vector<std::vector<PatternPoint>> recorded;
};

// Sets shape and shapeCopy to the same value; the default top 0 and bottom 1 give a cell spanning
// the full height.
SequencerCell makeCell (CellShape shape, double x1, double x2, double top = 0.0, double bottom = 1.0)
{
    SequencerCell c;
    c.shape = c.shapeCopy = shape;
    c.x1 = x1;
    c.x2 = x2;
    c.top = top;
    c.bottom = bottom;
    return c;
}

// Expected point: tension 0 and Curve mode are the defaults, so most expectations give only x and
// y.
struct Pt
{
    double x, y, tension = 0.0;
    PointMode type = PointMode::Curve;
};

// The x and y values are allowed 1e-15 of error because the inset arithmetic rounds; tension is
// compared exactly, and the mode is cast to int to match the stored type.
void expectPoints (const std::vector<PatternPoint>& points, std::initializer_list<Pt> expected)
{
    // Stops the test here on a size mismatch so the loop below never indexes past the end of
    // points.
    ASSERT_EQ (points.size(), expected.size());
    size_t i = 0;
    for (const auto& e : expected)
    {
        EXPECT_NEAR (points[i].x, e.x, 1e-15) << i;
        EXPECT_NEAR (points[i].y, e.y, 1e-15) << i;
        EXPECT_DOUBLE_EQ (points[i].tension, e.tension) << i;
        EXPECT_EQ (points[i].type, (int) e.type) << i;
        ++i;
    }
}

// A cell over the whole cycle maps shape x to 1e-8 + x (1 - 2e-8).
double mapX (double x)
{
    // Insets by 1e-8 at each end. For example, mapX(0.25) = 1e-8 + 0.25 - 0.5e-8 = 0.25 + 0.5e-8,
    // and mapX(0.5) comes out as exactly 0.5.
    return 1e-8 + x * (1.0 - 2e-8);
}

// The 1000 by 100 bounds make pixel x / 1000 the cycle position and y / 100 the height value h: a
// press at (300, 50) means x 0.3, h 0.5.
struct Fixture
{
    Fixture() { sequencer.setBounds (0, 0, 1000, 100); }

    FakeHost host;
    // Declared after host so host is constructed first; the sequencer holds on to it for its whole
    // life.
    Sequencer sequencer { host };
};

TEST (Sequencer, CellShapesRenderTheirPoints)
{
    Fixture f;
    auto& s = f.sequencer;
    // The helper lambdas take the cell by value and return a modified copy, so each expectation
    // starts from a fresh makeCell.
    auto tensed = [] (SequencerCell c, double attack, double release)
    {
        c.attackTension = attack;
        c.releaseTension = release;
        return c;
    };
    auto skewed = [] (SequencerCell c, double skew) { c.skew = skew; return c; };
    auto flipped = [] (SequencerCell c) { c.flip = true; return c; };

    f.host.paint[3]->insertPoint (0.0, 1.0, 0.0, 1, false, false);
    f.host.paint[3]->insertPoint (1.0, 0.0, 0.0, 1, false, false);
    auto paintCell = [] (int index)
    {
        auto c = makeCell (CellShape::PaintPattern, 0.0, 1.0, 0.2, 0.6);
        c.paintIndex = index;
        return c;
    };

    // An instant rise and a straight fall.
    expectPoints (s.buildCellPoints (makeCell (CellShape::RampDown, 0.0, 0.25)),
                  { { 1e-8, 1 }, { 1e-8 + 1e-10 * (0.25 - 2e-8), 0 }, { 0.25 - 1e-8, 1 } });
    // Flipped: mirrored, the rise at the end.
    expectPoints (s.buildCellPoints (flipped (makeCell (CellShape::RampUp, 0.0, 1.0))),
                  { { mapX (0), 1, -0.0 }, { mapX (1 - 1e-10), 0, -0.0 }, { mapX (1), 1, -0.0 } });
    // A triangle starts and ends at the bottom 0.6 and peaks at the top 0.2 exactly at 0.5,
    // because mapX(0.5) is 0.5.
    expectPoints (s.buildCellPoints (makeCell (CellShape::Triangle, 0.0, 1.0, 0.2, 0.6)),
                  { { mapX (0), 0.6 }, { 0.5, 0.2 }, { mapX (1), 0.6 } });
    // The rising first segment takes the attack tension; the last two points the negated release.
    expectPoints (s.buildCellPoints (tensed (makeCell (CellShape::Triangle, 0.0, 1.0), 0.5, 0.3)),
                  { { mapX (0), 1, 0.5 }, { 0.5, 0, -0.3 }, { mapX (1), 1, -0.3 } });
    // Full stays flat at the cell's top; Empty sits at 1 whatever its top and bottom are.
    expectPoints (s.buildCellPoints (makeCell (CellShape::Full, 0.0, 1.0, 0.3, 0.9)),
                  { { mapX (0), 0.3 }, { mapX (1), 0.3 } });
    expectPoints (s.buildCellPoints (makeCell (CellShape::Empty, 0.0, 1.0, 0.3, 0.9)),
                  { { mapX (0), 1 }, { mapX (1), 1 } });
    // Sine renders just two SCurve points, at the quarter and three-quarter positions, with
    // tension 0.2 when none is set.
    expectPoints (s.buildCellPoints (makeCell (CellShape::Sine, 0.0, 1.0)),
                  { { mapX (0.25), 1, 0.2, PointMode::SCurve }, { mapX (0.75), 0, 0.2, PointMode::SCurve } });
    // With tensions set, both Sine points take the negated release tension -0.3; the attack value
    // 0.5 does not show.
    expectPoints (s.buildCellPoints (tensed (makeCell (CellShape::Sine, 0.0, 1.0), 0.5, 0.3)),
                  { { mapX (0.25), 1, -0.3, PointMode::SCurve }, { mapX (0.75), 0, -0.3, PointMode::SCurve } });
    // Skew moves only the inner points: towards the start for positive values.
    expectPoints (s.buildCellPoints (skewed (makeCell (CellShape::Triangle, 0.0, 1.0), 0.5)),
                  { { mapX (0), 1 }, { mapX (0.25), 0 }, { mapX (1), 1 } });
    // A negative skew moves the inner point towards the end: skew -0.5 puts the triangle's peak at
    // 0.75.
    expectPoints (s.buildCellPoints (skewed (makeCell (CellShape::Triangle, 0.0, 1.0), -0.5)),
                  { { mapX (0), 1 }, { mapX (0.75), 0 }, { mapX (1), 1 } });
    // No vertical range: only the first and last point.
    expectPoints (s.buildCellPoints (makeCell (CellShape::Triangle, 0.0, 1.0, 0.5, 0.5)),
                  { { mapX (0), 0.5 }, { mapX (1), 0.5 } });
    expectPoints (s.buildCellPoints (paintCell (3)), { { mapX (0), 0.6 }, { mapX (1), 0.2 } });
    // A paint index outside the palette draws as an empty cell.
    expectPoints (s.buildCellPoints (paintCell (40)), { { mapX (0), 1 }, { mapX (1), 1 } });
    // A negative index is treated like one above the palette: the cell renders as Empty at y 1.
    expectPoints (s.buildCellPoints (paintCell (-1)), { { mapX (0), 1 }, { mapX (1), 1 } });
}

TEST (Sequencer, CellsOutsideTheCycleWrap)
{
    Fixture f;
    // The first cell starts before 0 and the second ends after 1, each at a different top, so
    // every rendered point must be folded back into [0, 1]. The expected list below is ordered by
    // x.
    f.sequencer.setCells ({ makeCell (CellShape::Full, -0.2, 0.1, 0.4), makeCell (CellShape::Full, 0.8, 1.2, 0.6) });
    f.sequencer.render();
    expectPoints (f.sequencer.getRenderedPoints(),
                  { { 0.1 - 1e-8, 0.4 }, { 0.2 - 1e-8, 0.6 }, { 0.8 + 1e-8, 0.4 }, { 0.8 + 1e-8, 0.6 } });
}

TEST (Sequencer, AStepStartsOnTheGridAndIsOneSequencerStepLong)
{
    // Step length comes from the host's step cells: with 4 on grid 16, the step started at 0.25
    // ends at 0.5; with 64, the test expects it to end at 0.265625.
    for (auto [stepCells, end] : { std::pair { 4, 0.5 }, std::pair { 64, 0.265625 } })
    {
        Fixture f;
        f.host.step = stepCells;
        f.sequencer.open();
        // x 300 is 0.3 of the cycle, and 0.3 × 16 = 4.8 falls in grid cell 4, so the cell starts
        // at 4/16 = 0.25. y 50 gives the top of 0.5.
        f.sequencer.mouseDown ({ 300.0, 50.0 });
        f.sequencer.mouseUp ({ 300.0, 50.0 });
        ASSERT_EQ (f.sequencer.getCells().size(), 1u);
        const auto& cell = f.sequencer.getCells()[0];
        EXPECT_EQ (cell.x1, 0.25);
        EXPECT_EQ (cell.x2, end);
        EXPECT_EQ (cell.shape, CellShape::RampDown);
        // A new cell starts at the full extent of the empty step; the press moves its top.
        EXPECT_EQ (cell.top, 0.5);
        EXPECT_EQ (cell.bottom, 1.0);
        // Press and release together post one change message and add one undo step.
        EXPECT_EQ (f.host.changeMessages, 1);
        EXPECT_EQ (f.sequencer.getUndoSteps().size(), 1u);
        // The target shows the rendering at once.
        EXPECT_EQ (f.host.reverb.getPointsCopy().size(), 3u);
    }
}

// One tool scenario: name labels the trace, flip sets the starting cell's flip, pressY is the
// press height, and check runs between press and release.
struct ToolCase
{
    const char* name;
    SequencerTool tool;
    bool flip;
    double pressY;
    std::function<void (const SequencerCell&)> check;
};

TEST (Sequencer, EachToolChangesItsAttribute)
{
    // One RampDown cell on [0.25, 0.5] between 0.2 and 0.8; presses at x 300 fall in its step.
    // A press at y 75 gives h 0.75 and a tool value 2 h - 1 = 0.5.
    const std::vector<ToolCase> cases = {
        { "tension", SequencerTool::Tension, false, 75, [] (auto& c) { EXPECT_EQ (c.attackTension, 0.5); EXPECT_EQ (c.releaseTension, 0.5); } },
        { "attack", SequencerTool::AttackTension, false, 75, [] (auto& c) { EXPECT_EQ (c.attackTension, 0.5); EXPECT_EQ (c.releaseTension, 0.0); } },
        { "attack flipped", SequencerTool::AttackTension, true, 75, [] (auto& c) { EXPECT_EQ (c.attackTension, 0.0); EXPECT_EQ (c.releaseTension, 0.5); } },
        { "release", SequencerTool::ReleaseTension, false, 75, [] (auto& c) { EXPECT_EQ (c.releaseTension, 0.5); EXPECT_EQ (c.attackTension, 0.0); } },
        { "release flipped", SequencerTool::ReleaseTension, true, 75, [] (auto& c) { EXPECT_EQ (c.attackTension, 0.5); EXPECT_EQ (c.releaseTension, 0.0); } },
        { "skew", SequencerTool::Skew, false, 75, [] (auto& c) { EXPECT_EQ (c.skew, 0.5); } },
        { "flip", SequencerTool::FlipX, false, 75, [] (auto& c) { EXPECT_TRUE (c.flip); } },
        { "flip back", SequencerTool::FlipX, true, 75, [] (auto& c) { EXPECT_FALSE (c.flip); } },
        // The step shows lines at 20 and 80 pixels; 75 is nearer the bottom line.
        { "top or bottom near the bottom", SequencerTool::TopOrBottom, false, 75, [] (auto& c) { EXPECT_EQ (c.bottom, 0.75); EXPECT_EQ (c.top, 0.2); } },
        { "top or bottom near the top", SequencerTool::TopOrBottom, false, 30, [] (auto& c) { EXPECT_EQ (c.top, 0.3); EXPECT_EQ (c.bottom, 0.8); } },
        { "paint near the top", SequencerTool::Paint, false, 30, [] (auto& c) { EXPECT_EQ (c.top, 0.3); EXPECT_EQ (c.bottom, 0.8); } },
        { "paint grabs the bottom", SequencerTool::Paint, false, 75, [] (auto& c) { EXPECT_EQ (c.bottom, 0.75); EXPECT_EQ (c.top, 0.2); } },
        { "paint below the step grabs the bottom", SequencerTool::Paint, false, 95, [] (auto& c) { EXPECT_EQ (c.bottom, 0.95); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        // Flipping a cell swaps which tension the Attack and Release tools change, as the flipped
        // cases expect.
        auto cell = makeCell (CellShape::RampDown, 0.25, 0.5, 0.2, 0.8);
        cell.flip = c.flip;
        f.sequencer.setCells ({ cell });
        f.sequencer.setTool (c.tool);
        f.sequencer.open();
        // Checked before mouseUp: the press alone applies the tool value.
        f.sequencer.mouseDown ({ 300.0, c.pressY });
        ASSERT_EQ (f.sequencer.getCells().size(), 1u);
        c.check (f.sequencer.getCells()[0]);
        f.sequencer.mouseUp ({ 300.0, c.pressY });
        // A press may switch the tool to Bottom while the line is grabbed; after the release, the
        // tool must be the one the case chose.
        EXPECT_EQ (f.sequencer.getTool(), c.tool == SequencerTool::Bottom ? SequencerTool::Paint : c.tool);
    }
}

TEST (Sequencer, RightClicksResetOrRemove)
{
    Fixture f;
    auto cell = makeCell (CellShape::RampDown, 0.25, 0.5);
    cell.flip = true;
    cell.attackTension = 0.4;
    cell.releaseTension = 0.6;
    f.sequencer.setCells ({ cell });
    f.sequencer.open();

    f.sequencer.setTool (SequencerTool::AttackTension);
    // The true flag makes this a right click: it resets the active tool's attribute instead of
    // setting it.
    f.sequencer.mouseDown ({ 300.0, 50.0, true });
    // The flipped cell has its attackTension reset even though a left press with this tool on a
    // flipped cell would change releaseTension.
    EXPECT_EQ (f.sequencer.getCells()[0].attackTension, 0.0); // the attribute itself, even when flipped
    EXPECT_EQ (f.sequencer.getCells()[0].releaseTension, 0.6);

    f.sequencer.setTool (SequencerTool::Paint);
    // A right click with Paint removes the whole cell.
    f.sequencer.mouseDown ({ 300.0, 50.0, true });
    EXPECT_TRUE (f.sequencer.getCells().empty());
}

TEST (Sequencer, PaintingWithEmptyRemovesTheStep)
{
    Fixture f;
    f.sequencer.setCells ({ makeCell (CellShape::Triangle, 0.25, 0.5) });
    f.sequencer.open();
    // Painting with the Empty shape deletes the step rather than storing an Empty cell.
    f.sequencer.setShape (CellShape::Empty);
    f.sequencer.mouseDown ({ 300.0, 10.0 });
    EXPECT_TRUE (f.sequencer.getCells().empty());
    // Because the sequencer is open, the target shows the empty rendering, replacing the reverb's
    // original single point.
    EXPECT_TRUE (f.host.reverb.getPointsCopy().empty());
}

TEST (Sequencer, SnapRoundsToSixteenthsOrTwelfths)
{
    // h 0.6 snaps to 10/16 on straight grids and 7/12 on triplet grids; Shift turns the snap
    // off; 8.5/16 rounds half away from zero to 9/16. skew = 2 h - 1.
    for (auto [grid, shift, y, h] : { std::tuple { 16, false, 60.0, 0.625 }, std::tuple { 12, false, 60.0, 7.0 / 12.0 },
                                      std::tuple { 16, true, 60.0, 0.6 }, std::tuple { 16, false, 53.125, 0.5625 } })
    {
        Fixture f;
        f.host.snap = true;
        f.host.grid = grid;
        // The cell spans the whole cycle, so the press at x 300 hits it; no open() is needed for a
        // tool press to change a cell.
        f.sequencer.setCells ({ makeCell (CellShape::RampDown, 0.0, 1.0) });
        f.sequencer.setTool (SequencerTool::Skew);
        f.sequencer.mouseDown ({ 300.0, y, false, shift });
        // The expected skew is 2h - 1: for example, h 0.625 gives 0.25 and 7/12 gives 1/6.
        EXPECT_NEAR (f.sequencer.getCells()[0].skew, 2.0 * h - 1.0, 1e-12);
    }
}

TEST (Sequencer, HistoryStepsAreCappedAndRestoreCells)
{
    Fixture f;
    auto& s = f.sequencer;
    s.open();
    // Each pass adds one Full cell 1/200 wide and records a history step from the cells before it,
    // for 102 changes in all.
    for (int i = 0; i < 102; ++i)
    {
        auto before = s.getCells();
        auto cells = before;
        cells.push_back (makeCell (CellShape::Full, i / 200.0, (i + 1) / 200.0));
        s.setCells (cells);
        s.createUndoPoint (before);
    }
    // History keeps at most 101 steps: the oldest of the 102 is dropped, yet every change still
    // posted a message.
    EXPECT_EQ (s.getUndoSteps().size(), 101u);
    EXPECT_EQ (f.host.changeMessages, 102);

    // A step is recorded only when the cells differ from before; this call posts no message
    // either, as the count of 104 below shows.
    s.createUndoPoint (s.getCells()); // unchanged: no step
    EXPECT_EQ (s.getUndoSteps().size(), 101u);

    const auto newest = s.getCells();
    s.undo();
    EXPECT_EQ (s.getCells().size(), 101u);
    // After the undo, 101 Full cells at two points each give 202 points, and the open target shows
    // them at once.
    EXPECT_EQ (f.host.reverb.getPointsCopy().size(), 202u);
    s.redo();
    EXPECT_TRUE (cellsEqual (s.getCells(), newest));
    // The undo and the redo each post one message: 102 + 2.
    EXPECT_EQ (f.host.changeMessages, 104);

    ASSERT_TRUE (s.getRedoSteps().empty());
    // A redo with nothing to redo changes nothing and posts no message.
    s.redo();
    EXPECT_EQ (f.host.changeMessages, 104);
}

TEST (Sequencer, RandomizeIsDeterministicAndInRange)
{
    auto run = [] (SequencerTool tool)
    {
        Fixture f;
        std::vector<SequencerCell> cells;
        for (int i = 0; i < 16; ++i)
            cells.push_back (makeCell (CellShape::RampDown, i / 16.0, (i + 1) / 16.0, 0.1 * (i % 5), 0.5 + 0.1 * (i % 5)));
        f.sequencer.setCells (cells);
        // Seeding the shared generator before each run makes two runs produce identical cells.
        Random15::shared().seed (1234);
        f.sequencer.randomize (tool, 0.2, 0.9);
        return f.sequencer.getCells();
    };

    for (auto tool : { SequencerTool::Paint, SequencerTool::Bottom, SequencerTool::Tension, SequencerTool::FlipX })
    {
        const auto first = run (tool);
        EXPECT_TRUE (cellsEqual (first, run (tool)));
        for (const auto& c : first)
        {
            EXPECT_LE (c.top, c.bottom);
            EXPECT_GE (c.top, 0.0);
            EXPECT_LE (c.bottom, 1.0);
            EXPECT_GE (c.attackTension, -1.0);
            EXPECT_LE (c.attackTension, 1.0);
        }
    }

    Fixture f;
    f.sequencer.setCells ({ makeCell (CellShape::RampDown, 0.0, 0.5, 0.3, 0.6) });
    const auto before = f.sequencer.getCells();
    f.sequencer.randomize (SequencerTool::TopOrBottom, 0.0, 1.0);
    f.sequencer.randomize (SequencerTool::Skew, 0.0, 1.0);
    // The TopOrBottom and Skew tools leave the cells untouched when randomized.
    EXPECT_TRUE (cellsEqual (before, f.sequencer.getCells()));
}

TEST (Sequencer, ResetDoubleAndRotate)
{
    Fixture f;
    auto& s = f.sequencer;
    // Grid 4 makes a rotation move the cells by a quarter cycle.
    f.host.grid = 4;
    auto a = makeCell (CellShape::RampUp, 0.0, 0.25, 0.3, 0.7);
    a.attackTension = 0.5;
    a.skew = 0.2;
    s.setCells ({ a, makeCell (CellShape::Full, 0.5, 0.75) });

    // Resetting a value that is already at its reset value records no history step.
    s.resetToolValues (SequencerTool::ReleaseTension); // flip off: resets releaseTension, already 0
    EXPECT_EQ (s.getUndoSteps().size(), 0u);
    s.resetToolValues (SequencerTool::FlipX);
    EXPECT_TRUE (s.getCells()[0].flip); // RampUp draws flipped
    s.resetToolValues (SequencerTool::Skew);
    EXPECT_EQ (s.getCells()[0].skew, 0.0);
    EXPECT_EQ (s.getUndoSteps().size(), 2u);

    // Every cell moves one grid cell left: [0.5, 0.75] becomes [0.25, 0.5] and, ordered by start,
    // comes first; [0, 0.25] wraps to [0.75, 1].
    s.rotateLeft(); // [0, 0.25] wraps to [0.75, 1]
    ASSERT_EQ (s.getCells().size(), 2u);
    EXPECT_EQ (s.getCells()[0].x1, 0.25);
    EXPECT_EQ (s.getCells()[1].x1, 0.75);
    EXPECT_EQ (s.getCells()[1].x2, 1.0);
    s.rotateRight(); // [0.75, 1] -> [1, 1.25] wraps to [0, 0.25]
    EXPECT_EQ (s.getCells()[0].x1, 0.0);
    EXPECT_EQ (s.getCells()[0].x2, 0.25);
    EXPECT_EQ (s.getCells()[1].x1, 0.5);

    // Cells [0, 0.25] and [0.5, 0.75] are copied to [1, 1.25] and [1.5, 1.75]; halving everything
    // gives starts 0, 0.25, 0.5 and 0.75, each 0.125 long.
    s.doubleCells(); // the copies land one cycle on, then everything halves
    ASSERT_EQ (s.getCells().size(), 4u);
    const double starts[] = { 0.0, 0.25, 0.5, 0.75 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (s.getCells()[i].x1, starts[i]);
        EXPECT_EQ (s.getCells()[i].x2 - s.getCells()[i].x1, 0.125);
    }
    EXPECT_EQ (s.getUndoSteps().size(), 5u); // two resets, two rotations, the doubling
}

TEST (Sequencer, ClearRangeTrimsNeighboursAndRemovesInnerCells)
{
    Fixture f;
    auto& s = f.sequencer;
    s.setCells ({ makeCell (CellShape::Full, 0.0, 0.375), makeCell (CellShape::Full, 0.25, 0.5),
                makeCell (CellShape::Full, 0.3, 0.4), makeCell (CellShape::Full, 0.375, 0.625) });
    // Clearing [0.25, 0.5] trims [0, 0.375] to end at 0.25 and [0.375, 0.625] to start at 0.5,
    // removes [0.3, 0.4] inside it, and with false keeps a cell that exactly matches the range.
    s.clearRange (0.25, 0.5, false);
    ASSERT_EQ (s.getCells().size(), 3u);
    EXPECT_EQ (s.getCells()[0].x2, 0.25);
    EXPECT_EQ (s.getCells()[1].x1, 0.25); // the matching cell stays
    EXPECT_EQ (s.getCells()[2].x1, 0.5);
    EXPECT_EQ (s.getCells()[2].x2, 0.625);

    // With true, the matching cell goes as well, leaving [0, 0.25] and [0.5, 0.625].
    s.clearRange (0.25, 0.5, true);
    EXPECT_EQ (s.getCells().size(), 2u);
    EXPECT_EQ (s.findCellAt (0.3), -1);
    EXPECT_EQ (s.findCellAt (0.6), 1);
    // With true, partly overlapping cells are counted; with false, only cells wholly inside are,
    // and neither cell lies wholly inside [0.2, 0.55].
    EXPECT_EQ (s.getCellsInRange (0.2, 0.55, true).size(), 2u);
    EXPECT_EQ (s.getCellsInRange (0.2, 0.55, false).size(), 0u);
}

TEST (Sequencer, CloseRestoresTheSavedPointsOnce)
{
    Fixture f;
    auto& s = f.sequencer;
    const auto original = f.host.reverb.getPointsCopy();
    s.setCells ({ makeCell (CellShape::Triangle, 0.0, 0.5) });
    s.open();
    EXPECT_TRUE (s.isActive());
    EXPECT_EQ (f.host.reverb.getPointsCopy().size(), 3u);
    // While open, the state reports the saved original points, not the rendering the pattern
    // currently holds.
    EXPECT_TRUE (pointsEqual (s.getStatePoints (f.host.reverb), original));

    s.close();
    EXPECT_FALSE (s.isActive());
    EXPECT_TRUE (pointsEqual (f.host.reverb.getPointsCopy(), original));
    // The restored single point at y 0 gives a value of 0 anywhere, for example at 0.3.
    EXPECT_NEAR (f.host.reverb.getValueAt (0.3, false), 0.0, 1e-12);

    // A second close, or a render after it, leaves the pattern alone.
    f.host.reverb.insertPoint (0.5, 0.5, 0.0, 1, true, false);
    const auto edited = f.host.reverb.getPointsCopy();
    s.close();
    s.render();
    EXPECT_TRUE (pointsEqual (f.host.reverb.getPointsCopy(), edited));
    EXPECT_TRUE (pointsEqual (s.getStatePoints (f.host.reverb), edited));
}

TEST (Sequencer, CommitKeepsTheRenderingAsAnUndoableEdit)
{
    Fixture f;
    auto& s = f.sequencer;
    const auto original = f.host.reverb.getPointsCopy();
    s.setCells ({ makeCell (CellShape::Full, 0.0, 0.5, 0.25) });
    s.open();
    // Commit records one undoable edit on the opened pattern, with the original points as its
    // before state.
    s.commit();
    ASSERT_EQ (f.host.recorded.size(), 1u);
    EXPECT_EQ (f.host.recordedOn[0], &f.host.reverb);
    EXPECT_TRUE (pointsEqual (f.host.recorded[0], original));

    const auto rendered = f.host.reverb.getPointsCopy();
    s.close();
    // After a commit, close keeps the rendering instead of restoring the original.
    EXPECT_TRUE (pointsEqual (f.host.reverb.getPointsCopy(), rendered));
}

TEST (Sequencer, ClosesOnlyThePatternItOpened)
{
    Fixture f;
    auto& s = f.sequencer;
    s.setCells ({ makeCell (CellShape::Full, 0.0, 0.5, 0.25) });
    s.open();
    const auto rendered = f.host.reverb.getPointsCopy();
    // The target is now the send pattern. Close must not write into it, and it leaves the reverb
    // pattern it opened holding the rendering.
    f.host.showingSend = true; // the target is now another pattern
    s.close();
    EXPECT_TRUE (pointsEqual (f.host.reverb.getPointsCopy(), rendered));
    EXPECT_TRUE (f.host.send.getPointsCopy().empty());
}

// A restore on another thread replaces the bank while the sequencer is open on it, opened
// before the restore or while it ran: however the edit ends, the restored points stand, no
// undo step is recorded, and a saved state holds the restored points.
TEST (Sequencer, AnEditEndsWithoutWritingOnceTheBankItOpenedOnWasReplaced)
{
    enum class Opened { before, during };
    enum class Ended { afterTheRestore, duringIt };
    struct Case
    {
        const char* name;
        Opened opened;
        Ended ended;
        std::function<void (Sequencer&)> end;
    };
    auto close = [] (Sequencer& s) { s.close(); };
    auto abandon = [] (Sequencer& s) { s.abandon(); };
    auto commit = [] (Sequencer& s) { s.commit(); };
    // Adds a second cell and renders, which would write into the pattern if the sequencer still
    // wrote after the restore.
    auto render = [] (Sequencer& s)
    {
        auto cells = s.getCells();
        cells.push_back (makeCell (CellShape::Full, 0.5, 1.0, 0.5));
        s.setCells (cells);
        s.render();
    };
    const Case cases[] = {
        { "close", Opened::before, Ended::afterTheRestore, close },
        { "abandon", Opened::before, Ended::afterTheRestore, abandon },
        { "render", Opened::before, Ended::afterTheRestore, render },
        { "commit", Opened::before, Ended::afterTheRestore, commit },
        { "close, opened during the restore", Opened::during, Ended::afterTheRestore, close },
        { "render, opened during the restore", Opened::during, Ended::afterTheRestore, render },
        { "close during the restore", Opened::before, Ended::duringIt, close },
        { "abandon during the restore", Opened::before, Ended::duringIt, abandon },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        auto& s = f.sequencer;
        s.setCells ({ makeCell (CellShape::Triangle, 0.0, 0.5) });
        if (c.opened == Opened::before)
            s.open();

        // Marks the restore under way; an open made from here on happens during it.
        f.host.replacing = true;
        if (c.opened == Opened::during)
            s.open();
        // The restore's own points, which every way of ending the edit must leave standing.
        f.host.reverb.setPoints ({ PatternPoint { 0, 0.25, 0.75, 0.0, 1, false } });
        f.host.reverb.buildSegments();
        const auto restored = f.host.reverb.getPointsCopy();
        if (c.ended == Ended::duringIt)
            c.end (s);
        f.host.replacing = false;
        // Clearing the flag and bumping the generation together finish the restore, so the bank no
        // longer matches the one the sequencer opened on.
        ++f.host.generation;
        if (c.ended == Ended::afterTheRestore)
            c.end (s);

        EXPECT_TRUE (pointsEqual (f.host.reverb.getPointsCopy(), restored));
        EXPECT_TRUE (pointsEqual (s.getStatePoints (f.host.reverb), restored));
        EXPECT_TRUE (f.host.recorded.empty());
    }
}

// A restore replaces the cells between a press and its release (or was under way at the press):
// the release still gives a grabbed bottom back to painting, but keeps no step of the cells from
// before the restore.
TEST (Sequencer, AReleaseAfterARestoreRecordsNoStep)
{
    for (const auto pressedDuringTheRestore : { false, true })
    {
        SCOPED_TRACE (pressedDuringTheRestore ? "pressed during the restore" : "restored after the press");
        Fixture f;
        auto& s = f.sequencer;
        s.setCells ({ makeCell (CellShape::RampDown, 0.25, 0.5, 0.2, 0.8) });
        s.open();
        f.host.replacing = pressedDuringTheRestore;
        s.mouseDown ({ 300.0, 75.0 }); // near the bottom line: the tool turns Bottom
        ASSERT_EQ (s.getTool(), SequencerTool::Bottom);
        // Stands in for the restore replacing the cells while the press is held.
        f.host.replacing = true;
        s.setCells ({ makeCell (CellShape::Full, 0.0, 0.25) });
        f.host.replacing = false;
        ++f.host.generation;
        // The release must still turn Bottom back into Paint, but it records no step from the
        // cells held before the restore.
        s.mouseUp ({ 300.0, 75.0 });

        EXPECT_EQ (s.getTool(), SequencerTool::Paint);
        EXPECT_TRUE (s.getUndoSteps().empty());
    }
}

TEST (Sequencer, StepBoundsFollowTheRenderedPoints)
{
    Fixture f;
    // Offset bounds show that step rectangles are in component coordinates: x 260 = 10 + 4 × 1000
    // / 16, and y 40 = 20 + 0.2 × 100.
    f.sequencer.setBounds (10, 20, 1000, 100);
    f.sequencer.setCells ({ makeCell (CellShape::Triangle, 0.25, 0.5, 0.2, 0.8) });
    f.sequencer.render();

    // Column 4 of 16 spans the cell: lines at 0.2 and 0.8 of the height, one step of 1000 / 4.
    const auto step = f.sequencer.getStepBounds (4);
    EXPECT_EQ (step.getX(), 260.0);
    EXPECT_NEAR (step.getY(), 40.0, 1e-9);
    EXPECT_EQ (step.getWidth(), 250.0);
    EXPECT_NEAR (step.getHeight(), 60.0, 1e-9);

    // An empty step shows the full height; the last columns stop at the right edge.
    f.host.step = 3;
    const auto last = f.sequencer.getStepBounds (15);
    EXPECT_EQ (last.getX(), 10.0 + 937.5);
    EXPECT_EQ (last.getWidth(), 62.5);
    EXPECT_EQ (last.getY(), 20.0);
    EXPECT_EQ (last.getHeight(), 100.0);
}

TEST (Sequencer, HoverMarksTheColumnAndTheLineAPressWouldGrab)
{
    Fixture f;
    f.sequencer.setCells ({ makeCell (CellShape::Triangle, 0.25, 0.5, 0.2, 0.8) });
    f.sequencer.render();

    auto draw = [&] (int y)
    {
        juce::Image image (juce::Image::ARGB, 1000, 100, true);
        juce::Graphics g (image);
        // The hover is taken from the last mouse position, so the move must come before drawHover.
        f.sequencer.mouseMove ({ 300.0, (double) y });
        f.sequencer.drawHover (g);
        return image;
    };

    // The expected colours of the grab bar and of the column shade.
    constexpr juce::uint32 mark = 0xff00e672u, shade = 0x1affffffu;

    // Near the bottom line (80): the bar covers rows 79 to 81.
    const auto nearBottom = draw (75);
    EXPECT_EQ (nearBottom.getPixelAt (300, 50).getARGB(), shade);
    // x 200 lies outside the step column [250, 500), so it stays transparent.
    EXPECT_EQ (nearBottom.getPixelAt (200, 50).getAlpha(), 0);
    EXPECT_EQ (nearBottom.getPixelAt (300, 81).getARGB(), mark);
    EXPECT_EQ (nearBottom.getPixelAt (300, 20).getARGB(), mark); // the top line
    EXPECT_EQ (nearBottom.getPixelAt (300, 19).getARGB(), shade);

    // Near the top line (20): the bar covers rows 19 to 21.
    const auto nearTop = draw (25);
    EXPECT_EQ (nearTop.getPixelAt (300, 19).getARGB(), mark);
    EXPECT_EQ (nearTop.getPixelAt (300, 80).getARGB(), mark); // the bottom line
    EXPECT_EQ (nearTop.getPixelAt (300, 81).getARGB(), shade);
}

TEST (Sequencer, ToolColoursAndCellDrawing)
{
    const std::pair<SequencerTool, juce::uint32> colours[] = {
        { SequencerTool::TopOrBottom, 0xffffffffu }, { SequencerTool::Bottom, 0xffffffffu },
        { SequencerTool::Paint, 0xffffffffu }, { SequencerTool::Tension, 0xff50ff60u },
        { SequencerTool::AttackTension, 0xffffee50u }, { SequencerTool::ReleaseTension, 0xffffb950u },
        { SequencerTool::FlipX, 0xff00ffffu }, { SequencerTool::Skew, 0xffffb950u },
    };
    // The expected colour of each tool, compared as ARGB; Skew shares its colour with
    // ReleaseTension.
    for (auto [tool, argb] : colours)
        EXPECT_EQ (getToolColour (tool).getARGB(), argb) << (int) tool;

    Fixture f;
    auto flipped = makeCell (CellShape::RampDown, 0.0, 0.5);
    flipped.flip = true;
    f.sequencer.setCells ({ flipped, makeCell (CellShape::RampDown, 0.5, 1.0) });

    auto draw = [&] (SequencerTool tool)
    {
        juce::Image image (juce::Image::ARGB, 1000, 100, true);
        juce::Graphics g (image);
        f.sequencer.setTool (tool);
        f.sequencer.drawCells (g);
        return image;
    };

    const auto painted = draw (SequencerTool::Paint);
    // With Paint, drawCells leaves the flipped cell's column untouched.
    EXPECT_EQ (painted.getPixelAt (100, 50).getAlpha(), 0);

    // Flip columns: cyan at 0x33 over the 0x40 black shade.
    const auto flips = draw (SequencerTool::FlipX);
    EXPECT_GT (flips.getPixelAt (100, 50).getBlue(), 0);
    // The unflipped column gets the dark shade with no cyan: its alpha is non-zero but its blue is
    // 0.
    EXPECT_EQ (flips.getPixelAt (700, 50).getBlue(), 0);
    EXPECT_GT (flips.getPixelAt (700, 50).getAlpha(), 0);

    // Skew bars: a zero value is a 2-pixel line at the centre.
    const auto skews = draw (SequencerTool::Skew);
    // A zero skew draws a line across the centre rows, 49 and 50, and leaves row 20 empty.
    EXPECT_GT (skews.getPixelAt (100, 49).getRed(), 0);
    EXPECT_EQ (skews.getPixelAt (100, 20).getRed(), 0);
}

} // namespace
