#include "PatternViewTestSupport.h"

#include <cmath>
#include <functional>

namespace
{

using namespace viewtest;

using Corners = std::array<juce::Point<double>, 4>;

// A (0.25, 0.5), B (0.5, 0.25), C (0.75, 0.5) at pixels (115, 125), (215, 75), (315, 125),
// all selected: the box is (115, 75) - (315, 125), drawn 8 px outside, with the handle
// centres 1 (107, 67), 2 (215, 67), 3 (323, 67), 4 (107, 100), 5 (323, 100), 6 (107, 133),
// 7 (215, 133), 8 (323, 133). A sits at (u, v) = (0, 1), B at (0.5, 0), C at (1, 1).
class PointSelectionTest : public PatternViewTest
{
protected:
    PointSelection& selection() { return view.getSelection(); }

    void selectAll()
    {
        selection().selectAll();
        view.timerCallback();
    }

    // Drags from one position to another in three steps and releases there.
    void boxDrag (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys keys = {})
    {
        press (from, left, keys);
        drag (from + (to - from) / 3, keys);
        drag (to, keys);
        release (to, keys);
    }

    std::vector<std::pair<double, double>> xy()
    {
        std::vector<std::pair<double, double>> list;
        for (const auto& p : points())
            list.emplace_back (p.x, p.y);
        return list;
    }

    void expectPoints (const std::vector<std::pair<double, double>>& expected)
    {
        const auto actual = xy();
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_NEAR (actual[i].first, expected[i].first, 1e-12) << i;
            EXPECT_NEAR (actual[i].second, expected[i].second, 1e-12) << i;
        }
    }
};

TEST_F (PointSelectionTest, SelectAllBuildsTheBoxAroundThePoints)
{
    selectAll();
    EXPECT_EQ (selection().getCorners(), (Corners { { { 115, 75 }, { 315, 75 }, { 115, 125 }, { 315, 125 } } }));
    ASSERT_EQ (selection().items.size(), 3u);
    EXPECT_EQ (selection().items[0].u, 0.0);
    EXPECT_EQ (selection().items[0].v, 1.0);
    EXPECT_EQ (selection().items[1].u, 0.5);
    EXPECT_EQ (selection().items[1].v, 0.0);

    const std::pair<juce::Point<int>, int> hovers[] = {
        { { 107, 67 }, 1 }, { { 215, 67 }, 2 }, { { 325, 69 }, 3 }, { { 104, 97 }, 4 }, { { 323, 100 }, 5 },
        { { 107, 133 }, 6 }, { { 215, 133 }, 7 }, { { 323, 135 }, 8 }, { { 215, 100 }, 0 }, { { 150, 70 }, 0 },
        { { 326, 100 }, -1 }, { { 215, 141 }, -1 }, { { 50, 100 }, -1 },
    };
    for (const auto& [at, handle] : hovers)
    {
        view.mouseMove (eventAt (view, at, at, {}));
        EXPECT_EQ (selection().hoveredHandle, handle) << at.toString();
    }
}

// Edges move by the pointer's movement; Ctrl moves the opposite edge the other way; the
// box is kept inside (15, 25) - (415, 225).
TEST_F (PointSelectionTest, DraggingTheBoxMovesAndScalesThePoints)
{
    // Against the right border the box is 200 - 1e-8 px wide from 215, so C lies just below 1.
    const auto againstBorder = [] (double u) { return (215.0 + u * (200.0 - 1e-8) - 15.0) / 400.0; };
    struct Case
    {
        const char* name;
        juce::Point<int> from, to;
        juce::ModifierKeys keys;
        std::vector<std::pair<double, double>> expected;
    };
    const Case cases[] = {
        { "move inside by (40, 10)", { 215, 100 }, { 255, 110 }, {}, { { 0.35, 0.55 }, { 0.6, 0.3 }, { 0.85, 0.55 } } },
        { "right edge in by 100", { 323, 100 }, { 223, 100 }, {}, { { 0.25, 0.5 }, { 0.375, 0.25 }, { 0.5, 0.5 } } },
        { "bottom edge down by 50", { 215, 133 }, { 215, 183 }, {}, { { 0.25, 0.75 }, { 0.5, 0.25 }, { 0.75, 0.75 } } },
        { "Ctrl: left edge in by 50, right edge too", { 107, 100 }, { 157, 100 }, ctrl,
          { { 0.375, 0.5 }, { 0.5, 0.25 }, { 0.625, 0.5 } } },
        { "corner 8 by (-100, 50)", { 323, 133 }, { 223, 183 }, {}, { { 0.25, 0.75 }, { 0.375, 0.25 }, { 0.5, 0.75 } } },
        { "against the right border", { 215, 100 }, { 415, 100 }, {}, { { 0.5, 0.5 }, { againstBorder (0.5), 0.25 }, { againstBorder (1.0), 0.5 } } },
        // Width 1200 px: cut to the rectangle's 400, from its left edge.
        { "Ctrl: larger than the rectangle", { 323, 100 }, { 823, 100 }, ctrl,
          { { 0.0, 0.5 }, { (200.0 - 0.5e-8) / 400.0, 0.25 }, { (400.0 - 1e-8) / 400.0, 0.5 } } },
        { "right edge past the left one mirrors", { 323, 100 }, { 23, 100 }, {},
          { { 0.0, 0.5 }, { 0.125, 0.25 }, { 0.25, 0.5 } } },
        { "top edge past the bottom one mirrors", { 215, 67 }, { 215, 167 }, {},
          { { 0.25, 0.5 }, { 0.5, 0.75 }, { 0.75, 0.5 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
        const auto before = points();
        selectAll();
        boxDrag (c.from, c.to, c.keys);
        expectPoints (c.expected);
        EXPECT_LT (xy().back().first, 1.0);
        ASSERT_EQ (edited().getUndoSteps().size(), 1u);
        EXPECT_TRUE (pointsEqual (edited().getUndoSteps()[0], before));
    }
}

TEST_F (PointSelectionTest, AMirroredBoxStaysMirroredAfterTheRelease)
{
    selectAll();
    boxDrag ({ 323, 100 }, { 23, 100 });
    expectPoints ({ { 0.0, 0.5 }, { 0.125, 0.25 }, { 0.25, 0.5 } });
    EXPECT_FALSE (selection().isFlipPendingX());

    // The box is now (15, 75) - (115, 125); moving it on keeps the mirrored order.
    view.timerCallback();
    boxDrag ({ 65, 100 }, { 75, 100 });
    expectPoints ({ { 0.025, 0.5 }, { 0.15, 0.25 }, { 0.275, 0.5 } });
}

// A mirror drag whose release is dropped at the gate (the pattern changed before it: here
// Invert, so the box becomes (15, 125) - (115, 175)) leaves no flip pending: the next gesture
// on the selection keeps the points' left-to-right order. The two gestures: Alt-dragging the
// right-middle handle (123, 150) down skews; a click inside the box and a move.
TEST_F (PointSelectionTest, AMirrorDragCutShortLeavesTheNextGestureUnmirrored)
{
    const std::pair<const char*, std::function<void()>> nextGestures[] = {
        { "skew", [this] { boxDrag ({ 123, 150 }, { 123, 170 }, alt); } },
        { "click, then move", [this] { click ({ 65, 150 }); boxDrag ({ 65, 150 }, { 75, 150 }); } },
    };
    auto idsFromLeft = [this]
    {
        std::vector<uint64_t> ids;
        for (const auto& p : points())
            ids.push_back (p.id);
        return ids;
    };
    for (const auto& [name, nextGesture] : nextGestures)
    {
        SCOPED_TRACE (name);
        setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
        selectAll();
        press ({ 323, 100 });
        drag ({ 173, 100 });
        drag ({ 23, 100 });
        ASSERT_TRUE (selection().isFlipPendingX());

        edited().invert();
        edited().buildSegments();
        release ({ 23, 100 });
        view.timerCallback();
        ASSERT_EQ (selection().items.size(), 3u);
        EXPECT_FALSE (selection().isFlipPendingX());

        const auto order = idsFromLeft();
        nextGesture();
        EXPECT_EQ (idsFromLeft(), order);
    }
}

// Snapped: pointer and press on 25 px columns, so (215 -> 228) moves by one column; the
// edges at 115 and 315 already lie on grid lines.
TEST_F (PointSelectionTest, SnappingMovesTheBoxByWholeCells)
{
    setParameter (processor, "snap", 1.0f);
    selectAll();
    boxDrag ({ 215, 100 }, { 228, 100 });
    expectPoints ({ { 0.3125, 0.5 }, { 0.5625, 0.25 }, { 0.8125, 0.5 } });

    // An edge off the grid is pulled onto it: A at 0.26 (px 119) takes the left edge to 115
    // before the move, so A lands on the column at 140.
    setPoints ({ { 0.26, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
    selectAll();
    boxDrag ({ 215, 100 }, { 228, 100 });
    EXPECT_NEAR (points()[0].x, 0.3125, 1e-12);
}

// Alt on a corner tilts its edge: TL at (115, 75) drops by 100 but stops at the lowest
// corner, 125. B (u 0.5, v 0) then lies on the tilted top edge: y = (75 + 125) / 2.
TEST_F (PointSelectionTest, AltSkewsWithCornerAndSideHandles)
{
    selectAll();
    boxDrag ({ 107, 67 }, { 107, 167 }, alt);
    EXPECT_EQ (selection().getCorners()[PointSelection::topLeft], juce::Point<double> (115, 125));
    expectPoints ({ { 0.25, 0.5 }, { 0.5, 0.375 }, { 0.75, 0.5 } });

    // The skew survives a move.
    view.timerCallback();
    boxDrag ({ 215, 110 }, { 215, 100 });
    expectPoints ({ { 0.25, 0.45 }, { 0.5, 0.325 }, { 0.75, 0.45 } });

    // Alt on the top middle handle scales instead: the top edge moves by 25 px.
    setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
    selectAll();
    boxDrag ({ 215, 67 }, { 215, 92 }, alt);
    EXPECT_EQ (selection().getCorners()[PointSelection::topLeft], juce::Point<double> (115, 100));
    EXPECT_EQ (selection().getCorners()[PointSelection::topRight], juce::Point<double> (315, 100));
    expectPoints ({ { 0.25, 0.5 }, { 0.5, 0.375 }, { 0.75, 0.5 } });

    // A side handle shifts its whole side: the right side up by 50 takes C to 0.25.
    setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
    selectAll();
    boxDrag ({ 323, 100 }, { 323, 50 }, alt);
    expectPoints ({ { 0.25, 0.5 }, { 0.5, 0.125 }, { 0.75, 0.25 } });
}

// One point spans no box: its fractions come out as 1 (0 / 0), the box is the 16 x 16
// square around it, no handle is offered, and a drag inside still moves it.
TEST_F (PointSelectionTest, ADegenerateBoxStillMovesItsPoints)
{
    press ({ 200, 60 });
    drag ({ 230, 90 });
    release ({ 230, 90 });
    ASSERT_EQ (selection().items.size(), 1u);
    EXPECT_EQ (selection().items[0].u, 1.0);
    EXPECT_EQ (selection().items[0].v, 1.0);
    EXPECT_TRUE (selection().getOfferedHandles().empty());

    view.mouseMove (eventAt (view, { 222, 82 }, { 222, 82 }, {}));
    EXPECT_EQ (selection().hoveredHandle, PointSelection::inside);
    view.mouseMove (eventAt (view, { 224, 75 }, { 224, 75 }, {}));
    EXPECT_EQ (selection().hoveredHandle, PointSelection::outside);

    boxDrag ({ 218, 78 }, { 258, 98 });
    expectPoints ({ { 0.25, 0.5 }, { 0.6, 0.35 }, { 0.75, 0.5 } });
    for (const auto& p : points())
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
}

// Points in a vertical line offer only the top and bottom middle handles, points in a
// horizontal line only the left and right middle ones.
TEST_F (PointSelectionTest, PointsInALineOfferTheHandlesOfTheOtherAxis)
{
    setPoints ({ { 0.5, 0.25 }, { 0.5, 0.75 }, { 0.9, 0.5 } });
    selectAll();
    selection().items.pop_back();
    selection().refresh();
    EXPECT_EQ (selection().getOfferedHandles(), (std::vector<int> { 2, 7 }));

    // The bottom middle handle, (215, 183), down by 25: B' goes from 175 to 200.
    boxDrag ({ 215, 183 }, { 215, 208 });
    expectPoints ({ { 0.5, 0.25 }, { 0.5, 0.875 }, { 0.9, 0.5 } });

    setPoints ({ { 0.25, 0.5 }, { 0.75, 0.5 } });
    selectAll();
    EXPECT_EQ (selection().getOfferedHandles(), (std::vector<int> { 4, 5 }));
}

TEST_F (PointSelectionTest, RubberBandsReplaceAddAndRemove)
{
    auto band = [this] (juce::Point<int> a, juce::Point<int> b, juce::ModifierKeys keys = {})
    {
        press (a, left, keys);
        drag (b, keys);
        release (b, keys);
    };
    auto selectedIds = [this]
    {
        std::vector<uint64_t> ids;
        for (const auto& item : selection().items)
            ids.push_back (item.id);
        return ids;
    };
    const auto a = idAt (0), b = idAt (1), c = idAt (2);

    band ({ 100, 110 }, { 130, 140 }); // A
    EXPECT_EQ (selectedIds(), std::vector<uint64_t> { a });
    band ({ 300, 110 }, { 330, 140 }, shift); // plus C
    EXPECT_EQ (selectedIds(), (std::vector<uint64_t> { a, c }));
    band ({ 200, 60 }, { 230, 90 }, ctrl); // B is not selected: nothing changes
    EXPECT_EQ (selectedIds(), (std::vector<uint64_t> { a, c }));
    band ({ 100, 100 }, { 330, 140 }, ctrl); // takes out A and C
    EXPECT_TRUE (selection().items.empty());
    band ({ 200, 60 }, { 230, 90 }); // B
    EXPECT_EQ (selectedIds(), std::vector<uint64_t> { b });

    // A band of 4 px or less is a click: beside the box it deselects.
    band ({ 50, 200 }, { 54, 204 });
    EXPECT_TRUE (selection().items.empty());
    EXPECT_TRUE (edited().getUndoSteps().empty());
}

TEST_F (PointSelectionTest, DeletingEmptiesTheSelectionAndResetsTheBox)
{
    selectAll();
    selection().items.erase (selection().items.begin());
    selection().deleteSelected (edited());
    ASSERT_EQ (points().size(), 1u);
    EXPECT_EQ (points()[0].x, 0.25);
    EXPECT_TRUE (selection().items.empty());
    EXPECT_EQ (selection().getCorners(), (Corners { { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } } }));
}

TEST_F (PointSelectionTest, ARefreshDropsPointsThatAreGone)
{
    selectAll();
    const auto b = idAt (1);
    // A whole-pattern change (a new version) makes the view refresh its selection.
    auto kept = points();
    kept.erase (kept.begin());
    edited().setPoints (kept);
    edited().buildSegments();
    view.timerCallback();
    ASSERT_EQ (selection().items.size(), 2u);
    EXPECT_EQ (selection().items[0].id, b);
    EXPECT_EQ (selection().getCorners(), (Corners { { { 215, 75 }, { 315, 75 }, { 215, 125 }, { 315, 125 } } }));
}

// A view squeezed to no drawing width: every position maps to x = 0 instead of dividing by 0.
TEST_F (PointSelectionTest, AZeroWidthAreaGivesFiniteCoordinates)
{
    view.setSize (20, 240);
    selectAll();
    boxDrag ({ 15, 100 }, { 25, 110 });
    for (const auto& p : points())
    {
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
        EXPECT_EQ (p.x, 0.0);
    }
}

} // namespace
