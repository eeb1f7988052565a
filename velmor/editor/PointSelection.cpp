/*
 * Keeps the pattern view's selected points as ids plus fractions inside a four-cornered box, and
 * rewrites their pattern coordinates whenever the box changes shape. refresh and selectAll rebuild
 * an axis-aligned box around the points' current pixel positions and record each point's u and v
 * in it; updateHover decides which handle, if any, or the inside lies under the pointer. A drag
 * starts with beginDrag, which stores the press-time box and corner fractions; each drag event
 * then rebuilds the corners from that stored state and calls applyToPattern, which maps every u, v
 * through the corners and writes the points by id. commitFlips folds a pending mirror into the
 * stored fractions.
 */
#include "velmor/editor/PointSelection.h"

#include "velmor/engine/processor/EditorLink.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr juce::uint32 selectionColour = 0xff50a9ff;
constexpr juce::uint32 boxFillColour = 0x4050a9ff;
// Coordinates within this of the first point count as equal in isFlat.
constexpr double flatTolerance = 1e-5;
// Snap offsets smaller than this are dropped, so an edge already within a pixel of a grid line
// stays where it is.
constexpr double edgeSnapMinimumPixels = 1.0;
constexpr double rightBorderGap = 1e-8; // keeps the rightmost point just below x = 1
constexpr float itemDotSize = 4.0f;
// Widens expandedBox().contains so the box's own outline counts as inside.
constexpr float hoverContainsTolerance = 1.0f;

// Same order as the Corner enum, so corners[topLeft] and the rest index it directly.
const std::array<juce::Point<double>, 4> unitSquare { { { 0.0, 0.0 }, { 1.0, 0.0 }, { 0.0, 1.0 }, { 1.0, 1.0 } } };

// The corners moved 8 px outward, in the order top-left, top-right, bottom-left, bottom-right.
std::array<juce::Point<double>, 4> expandCorners (const std::array<juce::Point<double>, 4>& c)
{
    const auto m = PointSelection::boxMarginPixels;
    return { { c[0] + juce::Point<double> (-m, -m), c[1] + juce::Point<double> (m, -m),
               c[2] + juce::Point<double> (-m, m), c[3] + juce::Point<double> (m, m) } };
}

// Casting truncates toward zero, so -0.5 becomes 0, not -1.
juce::Point<int> truncated (juce::Point<double> p)
{
    return { (int) p.x, (int) p.y };
}

} // namespace

// Both corner sets start as the unit square until the first refresh builds a real box.
PointSelection::PointSelection (EditorLink& editorLink) : corners (unitSquare), cornersAtPress (unitSquare), link (editorLink)
{
}

void PointSelection::setArea (int x, int y, int width, int height)
{
    drawArea = PatternArea (x, y, width, height);
}

bool PointSelection::isSnapActive (const juce::MouseEvent& e) const
{
    return isPatternSnapActive (link, e.mods);
}

bool PointSelection::isFlat (Axis axis) const
{
    // None or one point is flat on both axes, so getOfferedHandles then offers no handles.
    if (items.size() < 2)
        return true;
    const auto first = axis == Axis::x ? items.front().x : items.front().y;
    return std::all_of (items.begin(), items.end(), [axis, first] (const SelectedPoint& item)
    {
        return std::abs ((axis == Axis::x ? item.x : item.y) - first) <= flatTolerance;
    });
}

std::vector<int> PointSelection::getOfferedHandles() const
{
    const auto flatX = isFlat (Axis::x), flatY = isFlat (Axis::y);
    // Handle numbers follow getHandleCentre: 1-3 along the top, 4 and 5 the side middles, 6-8
    // along the bottom. Points flat on both axes get no handle.
    if (! flatX && ! flatY)
        return { 1, 2, 3, 4, 5, 6, 7, 8 };
    if (flatX && ! flatY)
        return { topMiddle, bottomMiddle }; // points in a vertical line
    if (flatY && ! flatX)
        return { 4, 5 };                    // points in a horizontal line
    return {};
}

juce::Point<int> PointSelection::getHandleCentre (int handle) const
{
    // Handles sit on the corners and edge midpoints of the box after the 8 px margin, not on the
    // points themselves.
    const auto e = expandCorners (corners);
    auto middle = [] (juce::Point<double> a, juce::Point<double> b) { return (a + b) * 0.5; };
    switch (handle)
    {
        case 1: return truncated (e[topLeft]);
        case 2: return truncated (middle (e[topLeft], e[topRight]));
        case 3: return truncated (e[topRight]);
        case 4: return truncated (middle (e[topLeft], e[bottomLeft]));
        case 5: return truncated (middle (e[topRight], e[bottomRight]));
        case 6: return truncated (e[bottomLeft]);
        case 7: return truncated (middle (e[bottomLeft], e[bottomRight]));
        case 8: return truncated (e[bottomRight]);
        default: return {};
    }
}

juce::Path PointSelection::expandedBox() const
{
    // The path runs around the box's edge, top-left, top-right, bottom-right, bottom-left, which
    // differs from the array order.
    const auto e = expandCorners (corners);
    juce::Path path;
    path.startNewSubPath (e[topLeft].toFloat());
    path.lineTo (e[topRight].toFloat());
    path.lineTo (e[bottomRight].toFloat());
    path.lineTo (e[bottomLeft].toFloat());
    path.closeSubPath();
    return path;
}

//==============================================================================
void PointSelection::updateHover (const juce::MouseEvent& e)
{
    // Handles are tested before the inside, so a handle overlapping the box wins.
    hoveredHandle = outside;
    if (items.empty())
        return;

    // Half-open test: with handleSize 6 a handle centred at 50 covers x from 47 up to, but not
    // including, 53.
    const auto half = handleSize / 2;
    for (const auto handle : getOfferedHandles())
    {
        const auto c = getHandleCentre (handle);
        if (c.x - half <= e.x && e.x < c.x + half && c.y - half <= e.y && e.y < c.y + half)
        {
            hoveredHandle = handle;
            return;
        }
    }

    // The bounding box rejects most pointers cheaply; the path test then handles a skewed,
    // non-rectangular box.
    const auto ex = expandCorners (corners);
    auto left = ex[0].x, right = ex[0].x, top = ex[0].y, bottom = ex[0].y;
    for (const auto& c : ex)
    {
        left = std::min (left, c.x);
        right = std::max (right, c.x);
        top = std::min (top, c.y);
        bottom = std::max (bottom, c.y);
    }
    if (left <= e.x && e.x < right && top <= e.y && e.y < bottom
        && expandedBox().contains ((float) e.x, (float) e.y, hoverContainsTolerance))
        hoveredHandle = inside;
}

void PointSelection::refresh()
{
    // Points deleted from the pattern drop out here, and the kept items take the pattern's order
    // and current coordinates.
    const auto points = link.shownPattern().getPointsCopy();
    std::vector<SelectedPoint> kept;
    for (const auto& p : points)
        if (std::any_of (items.begin(), items.end(), [&p] (const SelectedPoint& item) { return item.id == p.id; }))
            kept.push_back ({ p.id, p.x, p.y, 0.0, 0.0 });
    items = std::move (kept);
    // The box is rebuilt around the points where they are now, mirrored or not.
    pendingFlipX = pendingFlipY = false;

    // With no items these start values stay, giving an inverted box; draw and drawBox skip an
    // empty selection.
    double minX = drawArea.right(), minY = drawArea.bottom(), maxX = -1.0, maxY = -1.0;
    for (const auto& item : items)
    {
        const auto px = drawArea.toPixelX (item.x), py = drawArea.toPixelY (item.y);
        minX = std::min (minX, px);
        minY = std::min (minY, py);
        maxX = std::max (maxX, px);
        maxY = std::max (maxY, py);
    }
    // The rebuilt box is always axis-aligned, which discards any skew from earlier drags.
    corners = { { { minX, minY }, { maxX, minY }, { minX, maxY }, { maxX, maxY } } };

    // Points on one vertical or horizontal line span nothing on that axis: they sit at 1.
    auto fraction = [] (double p, double lo, double hi) { return hi > lo ? std::clamp ((p - lo) / (hi - lo), 0.0, 1.0) : 1.0; };
    // Example: minX 100, maxX 300, a point at pixel 150 gets u = (150 - 100) / 200 = 0.25.
    for (auto& item : items)
    {
        item.u = fraction (drawArea.toPixelX (item.x), minX, maxX);
        item.v = fraction (drawArea.toPixelY (item.y), minY, maxY);
    }
}

void PointSelection::selectAll()
{
    items.clear();
    for (const auto& p : link.shownPattern().getPointsCopy())
        items.push_back ({ p.id, p.x, p.y, 0.0, 0.0 });
    // refresh computes the box and the u, v fractions for the new items.
    refresh();
}

void PointSelection::clear()
{
    // Resets the box to the same start state as the constructor.
    corners = unitSquare;
    items.clear();
    hoveredHandle = outside;
    pendingFlipX = pendingFlipY = false;
}

void PointSelection::deleteSelected (Pattern& pattern)
{
    pattern.editPoints ([this] (std::vector<PatternPoint>& points)
    {
        points.erase (std::remove_if (points.begin(), points.end(), [this] (const PatternPoint& p)
        {
            return std::any_of (items.begin(), items.end(), [&p] (const SelectedPoint& item) { return item.id == p.id; });
        }), points.end());
    });
    // The selection is cleared before the segments are rebuilt, so no item refers to a removed
    // point.
    clear();
    pattern.buildSegments();
}

void PointSelection::selectInRectangle (const juce::MouseEvent& e, juce::Point<int> a, juce::Point<int> b)
{
    const auto left = std::min (a.x, b.x), top = std::min (a.y, b.y);
    const auto width = std::abs (a.x - b.x), height = std::abs (a.y - b.y);
    // Ctrl removes points from the selection, Shift adds to it, and neither replaces it.
    const auto removing = e.mods.isCtrlDown();
    if (! e.mods.isShiftDown() && ! removing)
        items.clear();

    for (const auto& p : link.shownPattern().getPointsCopy())
    {
        // Pixel positions are truncated and tested half-open, so a point exactly on the right or
        // bottom edge is not taken.
        const auto ix = (int) drawArea.toPixelX (p.x), iy = (int) drawArea.toPixelY (p.y);
        if (! (left <= ix && ix < left + width && top <= iy && iy < top + height))
            continue;

        const auto existing = std::find_if (items.begin(), items.end(), [&p] (const SelectedPoint& item) { return item.id == p.id; });
        if (removing)
        {
            if (existing != items.end())
                items.erase (existing);
        }
        else if (existing == items.end())
        {
            items.push_back ({ p.id, p.x, p.y, 0.0, 0.0 });
        }
    }

    // An empty result skips refresh, leaving the corners as they were.
    if (! items.empty())
        refresh();
}

//==============================================================================
void PointSelection::beginDrag()
{
    // Flips left pending by an earlier drag are dropped here.
    pendingFlipX = pendingFlipY = false;
    // dragSkew measures every move from this press-time copy, so repeated drag events do not
    // accumulate.
    cornersAtPress = corners;
    double minX = drawArea.right(), minY = drawArea.bottom(), maxX = -1.0, maxY = -1.0;
    for (const auto& c : corners)
    {
        minX = std::min (minX, c.x);
        minY = std::min (minY, c.y);
        maxX = std::max (maxX, c.x);
        maxY = std::max (maxY, c.y);
    }
    pressBox = { minX, minY, maxX - minX, maxY - minY };

    // Each corner's fraction inside its bounding box: (0,0), (1,0), (0,1), (1,1) for a rectangle,
    // other values for a skewed box; a zero-width or zero-height box gives 0 on that axis.
    for (size_t k = 0; k < corners.size(); ++k)
        cornerUV[k] = { pressBox.getWidth() != 0.0 ? (corners[k].x - pressBox.getX()) / pressBox.getWidth() : 0.0,
                        pressBox.getHeight() != 0.0 ? (corners[k].y - pressBox.getY()) / pressBox.getHeight() : 0.0 };
}

juce::Point<double> PointSelection::pressPosition (const juce::MouseEvent& e) const
{
    // Rounded so the press position and integer pointer positions subtract to whole-pixel deltas.
    return { std::round ((double) e.mouseDownPosition.x), std::round ((double) e.mouseDownPosition.y) };
}

void PointSelection::dragMoveOrScale (const juce::MouseEvent& e)
{
    const auto h = hoveredHandle;
    // Every event starts again from the press-time box, so the result depends only on how far the
    // pointer now is from the press point.
    auto left = pressBox.getX(), right = pressBox.getRight(), top = pressBox.getY(), bottom = pressBox.getBottom();

    juce::Point<double> pointer ((double) e.x, (double) e.y);
    auto press = pressPosition (e);
    double sL = 0.0, sR = 0.0, sT = 0.0, sB = 0.0;
    if (isSnapActive (e))
    {
        const auto n = link.gridCells();
        pointer = { drawArea.snapX (pointer.x, n), drawArea.snapY (pointer.y, n) };
        // Pointer and press point are snapped alike, so a drag moves by whole grid cells. Example:
        // 400 px and 8 cells give 50 px cells, and a left edge at 120 gets sL = 100 - 120 = -20.
        press = { drawArea.snapX (press.x, n), drawArea.snapY (press.y, n) };
        // An edge already within a pixel of a grid line is left where it is.
        auto offset = [] (double snapped, double edge) { const auto s = snapped - edge; return std::abs (s) < edgeSnapMinimumPixels ? 0.0 : s; };
        sL = offset (drawArea.snapX (left, n), left);
        sR = offset (drawArea.snapX (right, n), right);
        sT = offset (drawArea.snapY (top, n), top);
        sB = offset (drawArea.snapY (bottom, n), bottom);
    }

    const auto dx = pointer.x - press.x, dy = pointer.y - press.y;
    const auto mirrored = e.mods.isCtrlDown();

    // Moves one edge; with Ctrl the opposite edge moves by the negated amount.
    auto move = [mirrored] (double& edge, double& opposite, double amount)
    {
        edge += amount;
        if (mirrored)
            opposite -= amount;
    };

    switch (h)
    {
        case inside:
            // Each edge also moves by its own snap offset, so with snapping both edges land on
            // grid lines and the width may change.
            left += dx + sL;
            right += dx + sR;
            top += dy + sT;
            bottom += dy + sB;
            break;
        case 1: move (left, right, dx + sL); move (top, bottom, dy + sT); break;
        case 2: move (top, bottom, dy + sT); break;
        case 3: move (right, left, dx); move (top, bottom, dy); break;
        case 4: move (left, right, dx + sL); break;
        case 5: move (right, left, dx + sR); break;
        case 6: move (left, right, dx + sL); move (bottom, top, dy + sB); break;
        case 7: move (bottom, top, dy + sB); break;
        case 8: move (right, left, dx + sR); move (bottom, top, dy + sB); break;
        // outside, or any value that is not a handle, leaves the box untouched.
        default: return;
    }

    pendingFlipX = pendingFlipY = false;
    // An edge dragged past its opposite swaps them and marks the flip, so the points appear
    // mirrored while the box keeps positive size.
    if (left > right)
    {
        std::swap (left, right);
        pendingFlipX = true;
    }
    if (top > bottom)
    {
        std::swap (top, bottom);
        pendingFlipY = true;
    }

    // Shifts the whole span back inside instead of clipping it. Example: lo -10, hi 90 in 0..400
    // becomes lo 0, hi 100.
    auto keepInside = [] (double& lo, double& hi, double areaLo, double areaHi)
    {
        if (lo < areaLo)
        {
            hi += areaLo - lo;
            lo = areaLo;
        }
        if (hi > areaHi)
        {
            lo -= hi - areaHi;
            hi = areaHi;
        }
    };
    keepInside (left, right, drawArea.x, drawArea.right());
    keepInside (top, bottom, drawArea.y, drawArea.bottom());

    auto width = right - left, height = bottom - top;
    // A span wider than the area is cut to it, starting at the area's left or top.
    if (width > drawArea.width)
    {
        width = drawArea.width;
        left = drawArea.x;
    }
    if (height > drawArea.height)
    {
        height = drawArea.height;
        top = drawArea.y;
    }
    if (left + width == (double) drawArea.right())
        width -= rightBorderGap;

    // Mirrors the press-time corner fractions and swaps the corner slots, so each slot still names
    // the corner at that position.
    auto uv = cornerUV;
    if (pendingFlipX)
    {
        for (auto& c : uv)
            c.x = 1.0 - c.x;
        std::swap (uv[topLeft], uv[topRight]);
        std::swap (uv[bottomLeft], uv[bottomRight]);
    }
    if (pendingFlipY)
    {
        for (auto& c : uv)
            c.y = 1.0 - c.y;
        std::swap (uv[topLeft], uv[bottomLeft]);
        std::swap (uv[topRight], uv[bottomRight]);
    }
    // Corners are rebuilt from the press-time fractions, so a skewed box keeps its skew while
    // moved or scaled.
    for (size_t k = 0; k < corners.size(); ++k)
        corners[k] = { uv[k].x * width + left, uv[k].y * height + top };

    applyToPattern();
}

void PointSelection::dragSkew (const juce::MouseEvent& e)
{
    // Only vertical movement counts: skew moves corners up or down, never sideways.
    auto pointerY = (double) e.y;
    auto pressY = pressPosition (e).y;
    if (isSnapActive (e))
    {
        const auto n = link.gridCells();
        pointerY = (int) drawArea.snapY (pointerY, n);
        pressY = (int) drawArea.snapY (pressY, n);
    }
    const auto dy = pointerY - pressY;

    // The limits come from the corners before this event's change.
    auto lo = corners[0].y, hi = corners[0].y;
    for (const auto& c : corners)
    {
        lo = std::min (lo, c.y);
        hi = std::max (hi, c.y);
    }

    // A top corner stops at the lowest corner, a bottom corner at the highest.
    switch (hoveredHandle)
    {
        case 1: corners[topLeft].y = std::min (cornersAtPress[topLeft].y + dy, hi); break;
        case 3: corners[topRight].y = std::min (cornersAtPress[topRight].y + dy, hi); break;
        case 6: corners[bottomLeft].y = std::max (cornersAtPress[bottomLeft].y + dy, lo); break;
        case 8: corners[bottomRight].y = std::max (cornersAtPress[bottomRight].y + dy, lo); break;
        // A side-middle handle moves both corners of that side, shearing the box.
        case 4:
            corners[topLeft].y = cornersAtPress[topLeft].y + dy;
            corners[bottomLeft].y = cornersAtPress[bottomLeft].y + dy;
            break;
        case 5:
            corners[topRight].y = cornersAtPress[topRight].y + dy;
            corners[bottomRight].y = cornersAtPress[bottomRight].y + dy;
            break;
        default: return;
    }

    // Corners are kept inside the area vertically, however far the pointer goes.
    for (auto& c : corners)
        c.y = std::clamp (c.y, (double) drawArea.y, (double) drawArea.bottom());

    applyToPattern();
}

void PointSelection::applyToPattern()
{
    const auto& tl = corners[topLeft];
    const auto& tr = corners[topRight];
    const auto& bl = corners[bottomLeft];
    const auto& br = corners[bottomRight];

    for (auto& item : items)
    {
        // A pending flip is applied here on the fly; the stored fractions change only in
        // commitFlips.
        const auto u = pendingFlipX ? 1.0 - item.u : item.u;
        const auto v = pendingFlipY ? 1.0 - item.v : item.v;
        // Bilinear mapping: v = 0 follows the top edge, v = 1 the bottom edge, u blends left to
        // right. Example: u 0.5, v 0 gives the midpoint of the top edge.
        const auto px = (u * br.x + (1.0 - u) * bl.x) * v + (u * tr.x + (1.0 - u) * tl.x) * (1.0 - v);
        const auto py = ((1.0 - u) * bl.y + u * br.y) * v + (u * tr.y + (1.0 - u) * tl.y) * (1.0 - v);
        item.x = drawArea.toPatternX (px);
        item.y = drawArea.toPatternY (py);
    }

    auto& pattern = link.shownPattern();
    // Points are matched by id, each item against every point.
    pattern.editPoints ([this] (std::vector<PatternPoint>& points)
    {
        for (const auto& item : items)
            for (auto& p : points)
                if (p.id == item.id)
                {
                    p.x = item.x;
                    p.y = item.y;
                }
    });
    // Re-sorts the moved points, then rebuilds the segments from the new order.
    pattern.sortPoints();
    pattern.buildSegments();
}

void PointSelection::commitFlips()
{
    // Makes the fractions match the mirrored box so later drags start from it; both flags end
    // false.
    if (pendingFlipY)
    {
        for (auto& item : items)
            item.v = 1.0 - item.v;
        pendingFlipY = false;
    }
    if (pendingFlipX)
    {
        for (auto& item : items)
            item.u = 1.0 - item.u;
        pendingFlipX = false;
    }
}

//==============================================================================
void PointSelection::drawBox (juce::Graphics& g) const
{
    // Only the fill; draw adds the outline, dots and handles.
    if (items.empty())
        return;
    g.setColour (juce::Colour (boxFillColour));
    g.fillPath (expandedBox());
}

void PointSelection::draw (juce::Graphics& g) const
{
    g.setColour (juce::Colour (selectionColour));
    for (const auto& item : items)
        g.fillEllipse ((float) drawArea.toPixelX (item.x) - itemDotSize / 2, (float) drawArea.toPixelY (item.y) - itemDotSize / 2,
                       itemDotSize, itemDotSize);

    // Dots are drawn for any selection, the outline once one point is selected, and handles only
    // from two points on.
    if (items.empty())
        return;

    g.strokePath (expandedBox(), juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (items.size() < 2)
        return;

    const auto half = handleSize / 2;
    const auto offered = getOfferedHandles();
    for (const auto handle : offered)
    {
        const auto c = getHandleCentre (handle);
        g.fillRect (c.x - half, c.y - half, handleSize, handleSize);
    }
    // The hovered handle is drawn in white over its normal square, but only if the selection
    // offers it.
    if (std::find (offered.begin(), offered.end(), hoveredHandle) != offered.end())
    {
        const auto c = getHandleCentre (hoveredHandle);
        g.setColour (juce::Colours::white);
        g.fillRect (c.x - half, c.y - half, handleSize, handleSize);
    }
}
