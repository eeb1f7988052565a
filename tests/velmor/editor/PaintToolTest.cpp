#include "PatternViewTestSupport.h"

namespace
{

using namespace viewtest;

// Paint mode over A (0.25, 0.5), B (0.5, 0.25), C (0.75, 0.5), stamping the paint pattern
// P = (0, 1, tension 0.2, Curve), (0.5, 0, -0.3, Pulse), (1, 1, 0, Curve). The stamp starts
// 100 x 150 px with its bottom-left corner at the pointer; a stamped point q lands at
// x = (w q.x + left - 15) / 400, y = (h q.y + top - 25) / 200.
class PaintToolTest : public PatternViewTest
{
protected:
    PaintToolTest()
    {
        link.choosePaintTool (0);
        setPoints ({ { 0.0, 1.0, 0.2 }, { 0.5, 0.0, -0.3, PointMode::Pulse }, { 1.0, 1.0 } }, &paint());
        setMode (1);
    }

    Pattern& paint() { return link.paintPattern (0); }
    PaintTool& stamp() { return view.getStamp(); }

    // Resizes the stamp by a drag from `from` to `to` (more than 4 px: no stamp).
    void resize (juce::Point<int> from, juce::Point<int> to)
    {
        press (from);
        drag (to);
        release (to);
        ASSERT_TRUE (edited().getUndoSteps().empty());
    }

    void expectPoints (const std::vector<XY>& expected)
    {
        const auto actual = points();
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_DOUBLE_EQ (actual[i].x, expected[i].x);
            EXPECT_DOUBLE_EQ (actual[i].y, expected[i].y);
            EXPECT_DOUBLE_EQ (actual[i].tension, expected[i].tension);
            EXPECT_EQ (actual[i].type, (int) expected[i].type);
            EXPECT_FALSE (actual[i].clearTails);
        }
    }
};

TEST_F (PaintToolTest, TheStampStaysInsideTheDrawingArea)
{
    struct Case
    {
        const char* name;
        juce::Point<int> pointer;
        bool snapOn;
        juce::Rectangle<double> expected;
    };
    const Case cases[] = {
        { "inside", { 115, 225 }, false, { 115, 75, 100, 150 } },
        { "far edge cut at the right", { 365, 225 }, false, { 365, 75, 50, 150 } },
        { "anchor left of the area: shifted in", { 5, 225 }, false, { 15, 75, 100, 150 } },
        { "far edge cut at the top", { 115, 100 }, false, { 115, 25, 100, 75 } },
        { "anchor below the area: shifted in", { 115, 300 }, false, { 115, 75, 100, 150 } },
        // 100 px = 4 columns of 25, 150 px = 12 rows of 12.5; the corner snaps to (115, 225).
        { "snapped", { 118, 222 }, true, { 115, 75, 100, 150 } },
    };
    for (const auto& c : cases)
    {
        setParameter (processor, "snap", c.snapOn ? 1.0f : 0.0f);
        view.mouseMove (eventAt (view, c.pointer, c.pointer, {}));
        EXPECT_EQ (stamp().getStampBounds(), c.expected) << c.name;
    }
}

TEST_F (PaintToolTest, AClickStampsThePaintPatternIntoItsTimeRange)
{
    struct Case
    {
        const char* name;
        juce::Point<int> at;
        bool snapOn;
        std::vector<XY> expected;
    };
    const Case cases[] = {
        // (115, 75, 100, 150): range 0.25..0.5, ends included, so A and B go.
        { "plain", { 115, 225 }, false,
          { { 0.25, 1.0, 0.2 }, { 0.375, 0.25, -0.3, PointMode::Pulse }, { 0.5, 1.0 }, { 0.75, 0.5 } } },
        { "snapped onto the same place", { 118, 222 }, true,
          { { 0.25, 1.0, 0.2 }, { 0.375, 0.25, -0.3, PointMode::Pulse }, { 0.5, 1.0 }, { 0.75, 0.5 } } },
        // (365, 75, 50, 150): range 0.875..1.
        { "near the right border: narrower", { 365, 225 }, false,
          { { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 }, { 0.875, 1.0, 0.2 }, { 0.9375, 0.25, -0.3, PointMode::Pulse }, { 1.0, 1.0 } } },
        // (15, 75, 100, 150): range 0..0.25.
        { "left of the area: full width", { 5, 225 }, false,
          { { 0.0, 1.0, 0.2 }, { 0.125, 0.25, -0.3, PointMode::Pulse }, { 0.25, 1.0 }, { 0.5, 0.25 }, { 0.75, 0.5 } } },
        // (115, 25, 100, 75): squeezed in level.
        { "cut at the top", { 115, 100 }, false,
          { { 0.25, 0.375, 0.2 }, { 0.375, 0.0, -0.3, PointMode::Pulse }, { 0.5, 0.375 }, { 0.75, 0.5 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25, 0.0 }, { 0.75, 0.5 } });
        setParameter (processor, "snap", c.snapOn ? 1.0f : 0.0f);
        const auto before = points();
        click (c.at);
        expectPoints (c.expected);
        ASSERT_EQ (edited().getUndoSteps().size(), 1u);
        EXPECT_TRUE (pointsEqual (edited().getUndoSteps()[0], before));
    }
}

TEST_F (PaintToolTest, DraggingPastThePressMirrorsTheStamp)
{
    // Left by 120 px: width 100 - 120 = -20, mirrored in time, the anchor now its right edge.
    resize ({ 215, 225 }, { 95, 225 });
    EXPECT_TRUE (stamp().isFlippedX());
    EXPECT_EQ (stamp().getStampWidth(), 20);
    EXPECT_EQ (stamp().getStampHeight(), 150);

    // (195, 75, 20, 150) over 0.45..0.5, P reversed: x = 1 - x, order reversed, each point
    // taking its successor's type and negated tension (the last the first one's).
    click ({ 215, 225 });
    expectPoints ({ { 0.25, 0.5 }, { 0.45, 1.0, 0.3, PointMode::Pulse }, { 0.475, 0.25, -0.2 }, { 0.5, 1.0, 0.0 }, { 0.75, 0.5 } });
}

TEST_F (PaintToolTest, DraggingDownPastThePressMirrorsInLevel)
{
    // Down by 200 px: height 150 - 200 = -50; the stamp hangs below the anchor, P inverted.
    resize ({ 115, 125 }, { 115, 325 });
    EXPECT_TRUE (stamp().isFlippedY());
    EXPECT_EQ (stamp().getStampHeight(), 50);

    // (115, 125, 100, 50): y = (50 (1 - q.y) + 100) / 200.
    click ({ 115, 125 });
    expectPoints ({ { 0.25, 0.5, 0.2 }, { 0.375, 0.75, -0.3, PointMode::Pulse }, { 0.5, 0.5 }, { 0.75, 0.5 } });
}

TEST_F (PaintToolTest, ADegenerateStampStampsOnlyTheEnds)
{
    // No width: P's first and last point, both at the anchor's x.
    resize ({ 215, 225 }, { 115, 225 });
    EXPECT_EQ (stamp().getStampWidth(), 0);
    click ({ 215, 225 });
    expectPoints ({ { 0.25, 0.5 }, { 0.5, 1.0, 0.2 }, { 0.5, 1.0 }, { 0.75, 0.5 } });

    // Neither width nor height: P's first point alone.
    setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
    resize ({ 215, 225 }, { 215, 375 });
    EXPECT_EQ (stamp().getStampHeight(), 0);
    click ({ 215, 225 });
    expectPoints ({ { 0.25, 0.5 }, { 0.5, 1.0, 0.2 }, { 0.75, 0.5 } });
}

TEST_F (PaintToolTest, ADragEndingWithin4PixelsStillStamps)
{
    // 103 x 153 from (115, 225): (115, 72, 103, 153).
    press ({ 115, 225 });
    drag ({ 118, 222 });
    release ({ 118, 222 });
    EXPECT_EQ (stamp().getStampWidth(), 103);
    EXPECT_EQ (stamp().getStampHeight(), 153);
    expectPoints ({ { 0.25, 1.0, 0.2 }, { 151.5 / 400, 47.0 / 200, -0.3, PointMode::Pulse }, { 203.0 / 400, 1.0 }, { 0.75, 0.5 } });
    EXPECT_EQ (edited().getUndoSteps().size(), 1u);
}

TEST_F (PaintToolTest, ASnappedResizeIsWholeCells)
{
    setParameter (processor, "snap", 1.0f);
    resize ({ 115, 225 }, { 130, 225 }); // 115 px: 4.6 columns -> 5
    EXPECT_EQ (stamp().getStampWidth(), 125);
    EXPECT_EQ (stamp().getStampHeight(), 150);
}

// Right drags bend P by (dx - dy) / 400 per event (/ 4000 with Shift), clamped to -1..1;
// the edited pattern stays as it was and no undo step is recorded.
TEST_F (PaintToolTest, ARightDragBendsThePaintPattern)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Point<int>> path; // from (215, 125)
        juce::ModifierKeys keys;
        double first; // tension 0.2 before
        double last;  // tension 0 before
    };
    const Case cases[] = {
        { "right 100", { { 265, 125 }, { 315, 125 } }, {}, 0.45, 0.25 },
        { "up 100", { { 215, 25 } }, {}, 0.45, 0.25 },
        { "left 40, down 40", { { 175, 165 } }, {}, 0.0, -0.2 },
        { "Shift, right 100", { { 315, 125 } }, shift, 0.225, 0.025 },
        { "right 400 stops at 1", { { 615, 125 } }, {}, 1.0, 1.0 },
    };
    const auto viewed = points();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPoints ({ { 0.0, 1.0, 0.2 }, { 0.5, 0.0, -0.3, PointMode::Pulse }, { 1.0, 1.0 } }, &paint());
        press ({ 215, 125 }, right, c.keys);
        for (const auto& to : c.path)
            drag (to, c.keys);
        release (c.path.back(), c.keys);

        const auto bent = paint().getPointsCopy();
        EXPECT_DOUBLE_EQ (bent[0].tension, c.first);
        EXPECT_DOUBLE_EQ (bent[2].tension, c.last);
        EXPECT_TRUE (pointsEqual (points(), viewed));
        EXPECT_TRUE (edited().getUndoSteps().empty());
        EXPECT_TRUE (paint().getUndoSteps().empty());
    }
}

} // namespace
