/*
 * Turns paint-mode mouse input into a stamp rectangle that is resized, used to bend the paint
 * pattern's tensions, or stamped into the shown pattern. A press records the anchor and the signed
 * size, left drags resize from them and right drags bend; a left release near the press calls
 * apply. getStampBounds supplies the rectangle for both drawing and stamping, and both read the
 * mirrored copy held in scratch.
 */
#include "velmor/editor/PaintTool.h"

#include "velmor/engine/processor/EditorLink.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr juce::uint32 previewColour = 0xbfffffff;
constexpr float endDotSize = 8.0f;

double clamp01 (double v)
{
    return std::clamp (v, 0.0, 1.0);
}

// The pointer's movement since the press, in whole pixels.
juce::Point<int> movedSincePress (const juce::MouseEvent& e)
{
    return { (int) std::round (e.position.x - e.mouseDownPosition.x), (int) std::round (e.position.y - e.mouseDownPosition.y) };
}

} // namespace

// scratch is a separate pattern, so mirroring for preview or stamping never alters the paint
// pattern itself.
PaintTool::PaintTool (EditorLink& editorLink)
    : scratch (std::make_unique<Pattern> (Pattern::scratchIndex)), link (editorLink)
{
}

PaintTool::~PaintTool() = default;

void PaintTool::setArea (int x, int y, int width, int height)
{
    drawArea = PatternArea (x, y, width, height);
}

bool PaintTool::isSnapActive (const juce::MouseEvent& e) const
{
    return isPatternSnapActive (link, e.mods);
}

Pattern& PaintTool::selectedPaintPattern() const
{
    return link.paintPattern (link.paintTool());
}

//==============================================================================
void PaintTool::mouseMove (const juce::MouseEvent& e)
{
    anchor = e.getPosition();
    snapActive = isSnapActive (e);
}

void PaintTool::mouseDown (const juce::MouseEvent& e)
{
    anchor = dragOrigin = e.getPosition();
    snapActive = isSnapActive (e);
    // Signed sizes let a drag pass through the press point: with an unflipped width of 100,
    // dragging 150 px left gives w = -50, so flipX turns on and stampWidth becomes 50.
    signedWidthAtPress = flipX ? -stampWidth : stampWidth;
    signedHeightAtPress = flipY ? -stampHeight : stampHeight;
}

void PaintTool::mouseDrag (const juce::MouseEvent& e)
{
    dragging = true;

    if (e.mods.isRightButtonDown())
    {
        // Right or up bends one way, left or down the other; every event adds its own movement.
        const auto moved = (double) ((e.x - dragOrigin.x) - (e.y - dragOrigin.y));
        // dragOrigin is reset after each event, so moved is only the increment: 40 px right gives
        // 0.1 of tension, or 0.01 with Shift, and each tension stays within -1 to 1.
        const auto delta = moved / (e.mods.isShiftDown() ? fineBendPixelsPerUnit : bendPixelsPerUnit);
        auto& paint = selectedPaintPattern();
        paint.editPoints ([delta] (std::vector<PatternPoint>& points)
        {
            for (auto& p : points)
                p.tension = std::clamp (p.tension + delta, -1.0, 1.0);
        });
        paint.buildSegments();
        dragOrigin = e.getPosition();
        return;
    }

    snapActive = isSnapActive (e);
    const auto moved = movedSincePress (e);
    const auto w = signedWidthAtPress + moved.x;
    // Screen y grows downward, so moving up enlarges the height, while the anchor stays where it
    // was pressed.
    const auto h = signedHeightAtPress - moved.y;
    flipX = w < 0;
    flipY = h < 0;
    stampWidth = std::abs (w);
    stampHeight = std::abs (h);
    if (snapActive)
    {
        // With snapping on, the stored size follows the snapped rectangle, so the next press
        // starts from whole cells.
        const auto bounds = getStampBounds();
        stampWidth = (int) std::round (bounds.getWidth());
        stampHeight = (int) std::round (bounds.getHeight());
    }
}

void PaintTool::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;
    const auto moved = movedSincePress (e);
    // Only a left-button release within 4 pixels of the press on both axes stamps, so a longer
    // drag only resizes.
    if (std::abs (moved.x) <= clickSlopPixels && std::abs (moved.y) <= clickSlopPixels && e.mods.isLeftButtonDown())
        apply();
}

//==============================================================================
juce::Rectangle<double> PaintTool::getStampBounds() const
{
    const double areaLeft = drawArea.x, areaRight = drawArea.right();
    const double areaTop = drawArea.y, areaBottom = drawArea.bottom();

    // The anchor is the left edge (the right one when mirrored in time) and the bottom edge
    // (the top one when mirrored in level).
    double left = flipX ? anchor.x - stampWidth : anchor.x;
    double right = flipX ? anchor.x : anchor.x + stampWidth;
    double top = flipY ? anchor.y : anchor.y - stampHeight;
    double bottom = flipY ? anchor.y + stampHeight : anchor.y;

    // An anchor edge outside the area shifts the whole stamp back in; a far edge outside is cut.
    if (left < areaLeft)
    {
        if (! flipX)
            right += areaLeft - left;
        left = areaLeft;
    }
    if (right > areaRight)
    {
        if (flipX)
            left -= right - areaRight;
        right = areaRight;
    }
    if (top < areaTop)
    {
        if (flipY)
            bottom += areaTop - top;
        top = areaTop;
    }
    if (bottom > areaBottom)
    {
        if (! flipY)
            top -= bottom - areaBottom;
        bottom = areaBottom;
    }

    if (snapActive && drawArea.width > 0 && drawArea.height > 0)
    {
        // The size is rounded to whole grid cells and the anchor edge is snapped, then the far
        // edge is laid from it: an area 400 wide with 8 cells has 50 px cells, so a width of 120
        // becomes 100.
        const auto n = link.gridCells();
        const auto cw = drawArea.width / (double) n, ch = drawArea.height / (double) n;
        const auto width = std::round ((right - left) / cw) * cw;
        const auto height = std::round ((bottom - top) / ch) * ch;
        if (flipX)
        {
            right = drawArea.snapX (right, n);
            left = right - width;
        }
        else
        {
            left = drawArea.snapX (left, n);
            right = left + width;
        }
        if (flipY)
        {
            top = drawArea.snapY (top, n);
            bottom = top + height;
        }
        else
        {
            bottom = drawArea.snapY (bottom, n);
            top = bottom - height;
        }
        left = std::clamp (left, areaLeft, areaRight);
        top = std::clamp (top, areaTop, areaBottom);
    }

    // The final clamp keeps both edges inside the area, so at the border the stamp can shrink to
    // zero width or height.
    const auto x = std::clamp (left, areaLeft, areaRight);
    const auto y = std::clamp (top, areaTop, areaBottom);
    return { x, y, std::clamp (right, areaLeft, areaRight) - x, std::clamp (bottom, areaTop, areaBottom) - y };
}

void PaintTool::loadScratch (std::vector<PatternPoint> points)
{
    scratch->setPoints (std::move (points));
    // Reverse mirrors the points in time and invert mirrors them in level, matching the stamp's
    // flips.
    if (flipX)
        scratch->reverse();
    if (flipY)
        scratch->invert();
}

void PaintTool::apply()
{
    const auto bounds = getStampBounds();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    // A stamp without width or height has room for the paint pattern's ends only, one
    // without either for its first point only.
    auto points = selectedPaintPattern().getPointsCopy();
    if (w == 0.0 && h == 0.0)
    {
        if (points.size() > 1)
            points.resize (1);
    }
    else if ((w == 0.0 || h == 0.0) && points.size() > 2)
    {
        points = { points.front(), points.back() };
    }
    loadScratch (std::move (points));
    const auto stamped = scratch->getPointsCopy();

    // x0 and x1 bound the time range whose existing points are removed; each stamped point is then
    // scaled by the stamp's size and offset by its corner before insertion.
    const auto x0 = clamp01 (drawArea.toPatternX (x)), x1 = clamp01 (drawArea.toPatternX (x + w));
    auto& pattern = link.shownPattern();
    // One locked edit: the removal and the inserts use the forms that expect the lock held.
    pattern.editPoints ([&] (std::vector<PatternPoint>&)
    {
        pattern.removePointsInRangeUnlocked (x0, x1);
        for (const auto& q : stamped)
            pattern.insertPointUnlocked (clamp01 (drawArea.toPatternX (w * q.x + x)), clamp01 (drawArea.toPatternY (h * q.y + y)),
                                         q.tension, q.type, true);
    });
    pattern.buildSegments();
}

void PaintTool::draw (juce::Graphics& g)
{
    const auto bounds = getStampBounds();
    const auto x = bounds.getX(), y = bounds.getY(), h = bounds.getHeight();
    // The width is at least 1, so i / w never divides by zero and the loop visits at least two
    // columns.
    const auto w = std::max (bounds.getWidth(), 1.0);

    auto& paint = selectedPaintPattern();
    loadScratch (paint.getPointsCopy());
    // The preview's curve follows the paint pattern's tension settings and the link's dual-tension
    // choice.
    scratch->setTension (paint.tension.load(), paint.tensionAttack.load(), paint.tensionRelease.load(), link.dualTension());
    scratch->buildSegments();

    const auto points = scratch->getPointsCopy();
    const auto first = points.empty() ? 0.0 : points.front().x;
    const auto last = points.empty() ? 0.0 : points.back().x;
    auto at = [&] (double patternX) { return juce::Point<double> (x + patternX * w, y + h * scratch->getValueAt (patternX, false)).toFloat(); };

    // Only the stretch between the first and the last point is drawn.
    juce::Path curve;
    curve.startNewSubPath (at (first));
    auto segments = 0;
    // Only columns whose fraction t lies between the first and last point's x are joined: with w =
    // 100, first 0.2 and last 0.8, that is roughly columns 20 to 80.
    for (int i = 0; i <= (int) w; ++i)
    {
        const auto t = i / w;
        if (first <= t && t <= last)
        {
            curve.lineTo ((float) (x + i), (float) (y + h * scratch->getValueAt (t, false)));
            ++segments;
        }
    }

    g.setColour (juce::Colour (previewColour));
    if (segments > 0)
        g.strokePath (curve, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    // The end dots are drawn even when no column was in range, and they mark where the first and
    // last points fall.
    for (const auto end : { at (first), at (last) })
        g.fillEllipse (end.x - endDotSize / 2, end.y - endDotSize / 2, endDotSize, endDotSize);
}
