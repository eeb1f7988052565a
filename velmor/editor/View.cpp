/*
 * Draws the shown pattern and turns mouse, wheel and key input into edits of it, all through the
 * editor link. The drawing covers the curve, grid, level history, points, tension handles and
 * playhead. A press stores a PatternMark of the shown pattern and bank, and later drags continue
 * only the gesture that press began. endGesture closes the gesture once and records one undo step
 * from the snapshot taken at the press. In modes 3 and 1 input goes to the sequencer and the stamp
 * tool; otherwise what lies under the pointer chooses a point, tension, box or band gesture. The
 * timer compares the pattern's version and the edit mode with the last ones seen, ends drags whose
 * points changed under them, and disables the view while a pattern switch is pending.
 */
#include "velmor/editor/View.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ParameterWrite.h"
#include "common/controls/PopupMenuAt.h"
#include "common/controls/PostToComponent.h"
#include "velmor/engine/Pattern.h"
#include "velmor/engine/PointMode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace
{

// The drawing area starts 15 px from the left and 25 px from the top and is 30 px narrower and 40
// px shorter than the view, which leaves 15 px on the right and 15 px at the bottom.
constexpr int areaLeft = 15, areaTop = 25, areaWidthInset = 30, areaHeightInset = 40;

constexpr juce::uint32 backgroundColour = 0xff181818;
constexpr juce::uint32 paintPatternTint = 0x0d0000ff;
constexpr juce::uint32 quarterShade = 0x33000000;
constexpr juce::uint32 dryHistoryColour = 0xff7f7f7f;
constexpr juce::uint32 readoutColour = 0xff666666;
constexpr juce::uint32 badgeColour = 0xbf181818;
constexpr juce::uint32 draggedPointColour = 0x80ff0000;
constexpr juce::uint32 rubberOutlineColour = 0xff50a9ff;
constexpr juce::uint32 rubberFillColour = 0x4050a9ff;
constexpr juce::uint32 playheadLineColour = 0x8080ffff;
constexpr juce::uint32 playheadRingColour = 0xff80ffff;

constexpr juce::uint8 historyAlpha = 0x66;
constexpr juce::uint8 fillAlpha = 0x20;
constexpr juce::uint8 counterpartAlpha = 0x59;
constexpr juce::uint8 haloAlpha = 0x80;

// A grid line's alpha is 0.02 + 0.23 × its weight: an edge line of weight 1 gets 0.25, and a line
// of weight 0 gets 0.02.
constexpr double gridBaseAlpha = 0.02, gridWeightAlpha = 0.23;
constexpr double trailFullAlpha = 0.75;
constexpr double flatHandleLimit = 0.01; // a segment narrower or flatter than this has no handle

constexpr float handleRingSize = 6.0f, handleRingWidth = 2.0f, handleHaloSize = 14.0f;
constexpr float pointSize = 8.0f, pointHaloSize = 14.0f, clearTailsRingSize = 16.0f;
constexpr float playheadRingSize = 10.0f;
constexpr float textHeight = 14.0f;
constexpr int badgeWidth = 30, badgeHeight = 20, badgeOffsetX = 15, badgeOffsetY = 25;
constexpr float badgeCornerSize = 4.0f;
constexpr int readoutTop = 10, readoutWidth = 80, readoutHeight = 15, timeReadoutX = 2, levelReadoutX = 72;

// Pattern indices 12 to 24, both included, draw in the accent colour and the rest in white;
// indices below 12 are the reverb patterns whose point menu offers "Clear tails".
constexpr int sendIndexFirst = 12, sendIndexLast = 24;
constexpr int reverbPatternCount = 12;
// Point modes run from 0 to HalfSine, and the point menu's item ids are the mode plus one, so 1 to
// lastPointMode + 1.
constexpr int lastPointMode = (int) PointMode::HalfSine;

// buildPointMenu indexes these names by mode number from 0 to lastPointMode, so the list needs one
// entry per mode, in the enumeration's order.
const char* const pointModeNames[] = { "Hold", "Curve", "S-Curve", "Pulse", "Wave", "Triangle", "Stairs", "Smooth stairs", "Half Sine" };

juce::PathStrokeType thinStroke()
{
    // A one-pixel stroke with mitered joins and butt ends, used for both pattern curves.
    return juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

juce::uint8 alphaByte (double alpha)
{
    // The alpha is clamped to 0..1 before scaling, so out-of-range values saturate; 0.25 gives
    // round(63.75) = 64.
    return (juce::uint8) std::round (std::clamp (alpha, 0.0, 1.0) * 255.0);
}

void fillCircle (juce::Graphics& g, juce::Point<double> centre, float diameter)
{
    // Turns a centre and a diameter into the ellipse's top-left corner and size.
    g.fillEllipse ((float) centre.x - diameter / 2, (float) centre.y - diameter / 2, diameter, diameter);
}

void drawRing (juce::Graphics& g, juce::Point<double> centre, float diameter, float thickness)
{
    g.drawEllipse ((float) centre.x - diameter / 2, (float) centre.y - diameter / 2, diameter, diameter, thickness);
}

// Up to six significant digits, no trailing zeros: 500, 1.5, -6.02.
juce::String generalNumber (double value)
{
    char text[32];
    // %g prints at most six significant digits, switching to exponent form for very large or small
    // values, which fits well within 32 bytes.
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

int indexOf (const std::vector<PatternPoint>& points, uint64_t id)
{
    // A linear search by id that returns -1 when the id is absent; callers check for that before
    // indexing.
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].id == id)
            return (int) i;
    return -1;
}

} // namespace

// The selection and stamp tools share the editor link with the view. Keyboard focus lets
// keyPressed receive Delete, and the timer starts at once so that version tracking begins with the
// first tick.
View::View (EditorLink& editorLink, juce::AudioProcessorValueTreeState& tree)
    : link (editorLink), parameters (tree), selection (editorLink), stamp (editorLink)
{
    setWantsKeyboardFocus (true);
    startTimer (timerIntervalMs);
}

View::~View()
{
    // The timer stops first, so no tick runs while the view is being torn down.
    stopTimer();
    // No release reaches a deleted view.
    endGesture (sequencerAt);
}

Pattern& View::pattern() const
{
    // Every lookup goes through the link, so a pattern switch changes what the view shows and
    // edits without any call into the view.
    return link.shownPattern();
}

bool View::acceptsInput() const
{
    // Input is refused while the view is disabled for a pending switch, and while the pattern's
    // version differs from the last one the timer handled. Until the timer resets hover and drag
    // state for the new points, the ids and positions the view holds may not match them.
    return isEnabled() && pattern().version.load() == lastPatternVersion;
}

bool View::isSnapActive (const juce::MouseEvent& e) const
{
    // Snapping depends on both the link's state and the event's modifier keys.
    return isPatternSnapActive (link, e.mods);
}

void View::takeSnapshot()
{
    // The snapshot is the "before" of the undo step; it is taken at the press and moved into
    // recordEdit when the gesture ends.
    snapshot = pattern().getPointsCopy();
}

void View::recordGesture()
{
    // On the pattern the gesture edited, which a pattern switch may have replaced in the view
    // meanwhile. After a restore the snapshot is no step back from the restored points.
    if (! isReplaced (pressed))
        link.recordEdit (*pressed.pattern, std::move (snapshot));
}

View::PatternMark View::markShown() const
{
    // The bank first: a restore that ends after it counts as a replacement.
    const auto bank = link.markBank();
    // The mark pairs the address of the shown pattern with the bank mark, and isStillShown later
    // checks both.
    return { &pattern(), bank };
}

bool View::isReplaced (const PatternMark& mark) const
{
    // A restore replaces the bank patterns; the paint patterns are the user's own.
    return mark.pattern->index < Pattern::paintIndexBase && ! link.isStillBank (mark.bank);
}

bool View::isStillShown (const PatternMark& mark) const
{
    // The view must still show the same pattern object, and no restore may have replaced it since
    // the mark was taken.
    return mark.pattern == &pattern() && ! isReplaced (mark);
}

bool View::sequencerGestureLive() const
{
    // A sequencer gesture stays live only while mode 3 holds, the sequencer is active, and the
    // pressed pattern is still the one shown.
    return link.editMode() == 3 && link.sequencer().isActive() && pressed.pattern == &pattern();
}

void View::endClosedSequencerGesture()
{
    // Sends the sequencer's release at most once, when its gesture outlives those conditions.
    // gestureEnded then stops later drags, and endGesture does not send the release again.
    if (gesture == Gesture::sequencer && ! gestureEnded && ! sequencerGestureLive())
    {
        link.sequencerMouseUp (sequencerAt);
        gestureEnded = true;
    }
}

void View::markPatternsChanged()
{
    link.markPatternsEdited();
}

void View::takeOwnVersion (const Pattern& shown)
{
    // A switch meanwhile put another pattern in the view: its version is news to the timer.
    if (&pattern() == &shown)
        lastPatternVersion = shown.version.load();
}

void View::putPointerAt (const juce::MouseEvent& e, juce::Point<float> position)
{
    // A view that is not on the screen has no screen position to put the pointer at.
    if (isShowing())
    {
        // A copy of the event's input source, because setScreenPosition cannot be called on the
        // event's const source member; the copy moves the same pointer.
        auto source = e.source;
        source.setScreenPosition (localPointToGlobal (position));
    }
}

//============================================================================== lookups
uint64_t View::getPointAt (int x, int y) const
{
    // Returns the first point whose pixel position lies within pointHitPixels of (x, y) on both
    // axes, so the hit area is a square. 0 stands for "no point", as in every id field of the
    // view.
    for (const auto& p : pattern().getPointsCopy())
    {
        const auto px = (int) drawArea.toPixelX (p.x), py = (int) drawArea.toPixelY (p.y);
        if (std::abs (x - px) <= pointHitPixels && std::abs (y - py) <= pointHitPixels)
            return p.id;
    }
    return 0;
}

bool View::hasTensionHandle (const PatternSegment& segment)
{
    // A handle needs a segment at least 0.01 wide and 0.01 tall that is not Hold. A segment from y
    // 0.5 to 0.505 has none.
    return std::abs (segment.x1 - segment.x2) >= flatHandleLimit && std::abs (segment.y1 - segment.y2) >= flatHandleLimit
        && segment.type != (int) PointMode::Hold;
}

uint64_t View::getTensionHandleAt (int x, int y) const
{
    // Hit-tests the segments in order and returns the owner point of the first handle within
    // tensionHandleHitPixels on both axes.
    const auto segments = pattern().getSegments();
    for (size_t i = 0; i < segments.size(); ++i)
    {
        if (! hasTensionHandle (segments[i]))
            continue;
        const auto handle = getTensionHandlePosition (segments[i]);
        if (std::abs (x - (int) handle.x) <= tensionHandleHitPixels && std::abs (y - (int) handle.y) <= tensionHandleHitPixels)
        {
            // Segment i starts at point i - 1; segment 0 is the last point's, wrapped a cycle back.
            const auto points = pattern().getPointsCopy();
            if (points.empty())
                return 0;
            const auto owner = i == 0 ? points.size() - 1 : i - 1;
            return owner < points.size() ? points[owner].id : 0;
        }
    }
    return 0;
}

juce::Point<double> View::getTensionHandlePosition (const PatternSegment& segment) const
{
    // The handle's x is the middle of the part of the segment inside the cycle: a segment from
    // -0.2 to 0.4 puts it at (0 + 0.4) / 2 = 0.2.
    const auto u = (std::max (0.0, segment.x1) + std::min (1.0, segment.x2)) / 2.0;
    // Shapes that wiggle around their middle keep the handle at the middle level while the
    // segment lies inside the cycle.
    const auto type = (PointMode) segment.type;
    const auto middleShape = type == PointMode::SCurve || type == PointMode::Pulse || type == PointMode::Wave
                             || type == PointMode::Triangle || type == PointMode::Stairs || type == PointMode::SmoothStairs;
    // For other shapes, or for a segment that crosses a cycle edge, the handle sits on the curve
    // itself at u, so it follows the bend.
    const auto level = middleShape && segment.x1 >= 0.0 && segment.x2 <= 1.0 ? (segment.y1 + segment.y2) / 2.0
                                                                             : pattern().getValueAt (u, false);
    return { drawArea.toPixelX (u), drawArea.toPixelY (level) };
}

PatternPoint View::findPoint (uint64_t id) const
{
    // A missing id yields a default-constructed point, so callers can read its fields without a
    // check.
    for (const auto& p : pattern().getPointsCopy())
        if (p.id == id)
            return p;
    return {};
}

int View::getPointIndex (uint64_t id) const
{
    // An absent id maps to index 0, not -1, so callers still range-check the index against the
    // points they hold.
    return std::max (0, indexOf (pattern().getPointsCopy(), id));
}

void View::insertPointAt (const juce::MouseEvent& e)
{
    double px = e.x, py = e.y;
    // The pixel position is snapped to the grid before it is converted to pattern units.
    if (isSnapActive (e))
    {
        const auto n = link.gridCells();
        px = drawArea.snapX (px, n);
        py = drawArea.snapY (py, n);
    }
    const auto x = drawArea.toPatternX (px), y = drawArea.toPatternY (py);
    // Clicks in the margins, outside the unit square, insert nothing.
    if (! (0.0 <= x && x <= 1.0 && 0.0 <= y && y <= 1.0))
        return;

    auto& p = pattern();
    p.insertPoint (x, y, 0.0, link.pointMode(), true, false);
    // Sorting and rebuilding the segments keep the points ordered by x and the curve in step with
    // them.
    p.sortPoints();
    p.buildSegments();
}

//============================================================================== mouse
void View::mouseMove (const juce::MouseEvent& e)
{
    // Hover is cleared first, so every early return below leaves nothing highlighted.
    selection.hoveredHandle = PointSelection::outside;
    hoveredPointId = 0;
    hoveredTensionPointId = 0;
    if (! acceptsInput())
        return;

    if (link.editMode() == 3)
    {
        link.sequencerMouseMove (e);
        return;
    }
    if (link.editMode() == 1)
    {
        stamp.mouseMove (e);
        return;
    }
    // While a point or a handle is being dragged, hover stays cleared; the drawing shows the
    // dragged item instead.
    if (draggedPointId != 0 || draggedTensionPointId != 0)
        return;

    selection.updateHover (e);
    // The selection box is hit first, then points, then handles, so a point that lies under a
    // handle wins.
    if (selection.hoveredHandle < 0)
    {
        hoveredPointId = getPointAt (e.x, e.y);
        if (hoveredPointId == 0)
            hoveredTensionPointId = getTensionHandleAt (e.x, e.y);
    }
}

void View::mouseExit (const juce::MouseEvent&)
{
    // All hover and drag highlights clear when the pointer leaves the view.
    hoveredPointId = 0;
    draggedPointId = 0;
    draggedTensionPointId = 0;
    hoveredTensionPointId = 0;
}

void View::mouseDown (const juce::MouseEvent& e)
{
    // A release that never came: its gesture ends here, and this one starts afresh.
    endGesture (sequencerAt);
    // pressed is cleared before the refusal check, so a refused press leaves no mark for its
    // release or a double click.
    pressed = {};
    if (! acceptsInput())
        return;

    // From here the gesture is tied to this pattern and this bank mark.
    pressed = markShown();
    auto& shown = *pressed.pattern;
    // A later change of the average level starts from the points as they are now.
    shown.clearLevelBackup();

    if (link.editMode() == 3)
    {
        // Closed under the mode, by a restore whose mode change is yet to come.
        if (! link.sequencer().isActive())
            return;
        gesture = Gesture::sequencer;
        sequencerAt = e;
        link.sequencerMouseDown (e);
        // Whatever version the sequencer's press leaves becomes the view's own.
        takeOwnVersion (shown);
        return;
    }

    // Only non-sequencer gestures take a snapshot; the sequencer's undo step comes with
    // sequencerMouseUp.
    takeSnapshot();

    if (link.editMode() == 1)
    {
        gesture = Gesture::stamp;
        setMouseCursor (juce::MouseCursor::NoCursor);
        // Unbounded movement lets the hidden pointer run past the screen edges during the stamp
        // drag; mouseUp puts it back.
        e.source.enableUnboundedMouseMovement (true);
        stamp.mouseDown (e);
        return;
    }

    // Gesture::other marks a press that starts no drag, such as a right-button press. mouseDrag
    // ignores it, but its release can still finish it as a click.
    gesture = Gesture::other;
    if (e.mods.isLeftButtonDown())
    {
        if (selection.hoveredHandle >= 0)
        {
            // hoveredHandle comes from the last mouseMove, so the box is grabbed by whatever part
            // of it was under the pointer then.
            gesture = Gesture::box;
            setMouseCursor (juce::MouseCursor::NoCursor);
            selection.beginDrag();
            return;
        }

        draggedPointId = getPointAt (e.x, e.y);
        if (draggedPointId == 0)
            draggedTensionPointId = getTensionHandleAt (e.x, e.y);

        if (draggedPointId != 0)
        {
            gesture = Gesture::point;
            setMouseCursor (juce::MouseCursor::NoCursor);
            return;
        }
        if (draggedTensionPointId == 0)
        {
            // A press on an empty spot starts a rubber band; finishClick later decides whether it
            // was a band or a plain click.
            gesture = Gesture::band;
            rubberStart = rubberEnd = e.getPosition();
            return;
        }

        gesture = Gesture::tension;
        // Tension is computed from its value at the press plus the total vertical distance, not
        // accumulated step by step.
        tensionAtPress = findPoint (draggedTensionPointId).tension;
        pressY = e.y;
        e.source.enableUnboundedMouseMovement (true);
        setMouseCursor (juce::MouseCursor::NoCursor);
    }
    else if (e.mods.isRightButtonDown() && selection.hoveredHandle < 0)
    {
        // A right press on a point opens the point menu at once. menuPointId then keeps its
        // release from also opening the context menu.
        menuPointId = getPointAt (e.x, e.y);
        if (menuPointId != 0)
            showPointMenu (e.getScreenPosition());
    }
}

void View::mouseDrag (const juce::MouseEvent& e)
{
    // Drags continue the gesture their press began, none other.
    if (! acceptsInput() || gesture == Gesture::none || gesture == Gesture::other)
        return;

    if (gesture == Gesture::sequencer)
    {
        // If the sequencer closed, its release was sent just now and this drag stops.
        endClosedSequencerGesture();
        if (gestureEnded)
            return;
        sequencerAt = e;
        auto& shown = pattern();
        link.sequencerMouseDrag (e);
        takeOwnVersion (shown);
        markPatternsChanged();
        return;
    }
    if (gesture == Gesture::stamp)
    {
        stamp.mouseDrag (e);
        markPatternsChanged();
        return;
    }

    if (gesture == Gesture::box)
    {
        // The timer ends a box drag by taking the box from under the pointer.
        if (selection.hoveredHandle < 0 || e.mods.isRightButtonDown() || ! e.mods.isLeftButtonDown())
            return;
        const auto handle = selection.hoveredHandle;
        // Alt skews from any handle except the top and bottom middle ones, which always move or
        // scale.
        if (e.mods.isAltDown() && handle != PointSelection::topMiddle && handle != PointSelection::bottomMiddle)
            selection.dragSkew (e);
        else
            selection.dragMoveOrScale (e);
        markPatternsChanged();
        return;
    }

    // Right-button drags change nothing.
    if (e.mods.isRightButtonDown())
        return;

    auto& p = pattern();
    if (draggedPointId == 0)
    {
        if (draggedTensionPointId != 0)
        {
            const auto points = p.getPointsCopy();
            const auto i = indexOf (points, draggedTensionPointId);
            if (i < 0)
                return;
            // j is the point after i, wrapping from the last point to the first.
            const auto j = (size_t) i + 1 < points.size() ? (size_t) i + 1 : 0;
            // Moving up bends a falling segment one way and a rising one the other.
            const auto falling = points[(size_t) i].y < points[j].y;
            // d counts the pixels the pointer rose for a falling segment and the pixels it fell
            // otherwise, since e.y grows downwards. Every tensionDragPixelsPerUnit pixels of d
            // change the tension by 1, clamped to -1..1.
            const auto d = falling ? pressY - e.y : e.y - pressY;
            const auto tension = juce::jlimit (-1.0f, 1.0f, (float) tensionAtPress + (float) d / (float) tensionDragPixelsPerUnit);
            const auto id = draggedTensionPointId;
            // The point is edited by id, not by index, so reordering does not matter.
            p.editPoints ([id, tension] (std::vector<PatternPoint>& all)
            {
                for (auto& point : all)
                    if (point.id == id)
                        point.tension = (double) tension;
            });
            p.buildSegments();
        }
        else if (rubberStart.x >= 0)
        {
            // A band drag only moves the band's end; selecting waits for the release.
            rubberEnd = e.getPosition();
        }
        return;
    }

    double px = e.x, py = e.y;
    if (isSnapActive (e))
    {
        const auto n = link.gridCells();
        px = drawArea.snapX (px, n);
        py = drawArea.snapY (py, n);
    }

    const auto points = p.getPointsCopy();
    // a comes from the copy just taken; an absent id gives 0, and the bounds checks below keep
    // neighbour lookups inside the list.
    const auto a = (size_t) getPointIndex (draggedPointId);
    auto x = std::clamp (drawArea.toPatternX (px), 0.0, 1.0);
    const auto y = std::clamp (drawArea.toPatternY (py), 0.0, 1.0);

    // A dragged point stops just short of a neighbour and passes it once the pointer is
    // 20 px beyond it.
    const auto stop = drawArea.width > 0 ? neighbourStopPixels / drawArea.width : 0.0;
    if (a + 1 < points.size() && x >= points[a + 1].x && x - points[a + 1].x < stop)
        x = points[a + 1].x - neighbourGap;
    if (a > 0 && a < points.size() && x <= points[a - 1].x && points[a - 1].x - x < stop)
        x = points[a - 1].x + neighbourGap;

    const auto id = draggedPointId;
    p.editPoints ([id, x, y] (std::vector<PatternPoint>& all)
    {
        for (auto& point : all)
            if (point.id == id)
            {
                point.x = x;
                point.y = y;
            }
    });
    // Sorting after the move lets a point that passed its neighbour take its new place; the next
    // drag finds it again by id.
    p.sortPoints();
    p.buildSegments();
    markPatternsChanged();
}

void View::mouseUp (const juce::MouseEvent& e)
{
    // The cursor and bounded movement are restored on every release, refused gestures included.
    setMouseCursor (juce::MouseCursor::NormalCursor);
    e.source.enableUnboundedMouseMovement (false);

    if (gesture == Gesture::none)
        return; // refused at its press, or ended before its release: nothing of it to end

    // A click needs its gesture whole, and lands only on the pattern it was pressed on.
    if (gesture != Gesture::sequencer && ! gestureEnded && acceptsInput() && isStillShown (pressed))
        finishClick (e, gesture);

    // The pointer was hidden and let loose for these drags: a stamp's comes back where it was
    // pressed, a tension handle's on the curve above the press.
    if (gesture == Gesture::stamp)
    {
        // mouseDownPosition is in view coordinates, which putPointerAt converts to the screen.
        putPointerAt (e, e.mouseDownPosition);
    }
    else if (gesture == Gesture::tension)
    {
        const auto px = (int) std::round (e.mouseDownPosition.x);
        // The level is read at the press column after the bend, and the pointer is placed at
        // drawArea.y plus that fraction of the area's height.
        const auto level = pattern().getValueAt (drawArea.toPatternX (px), false);
        const auto py = (int) (drawArea.y + drawArea.height * level);
        putPointerAt (e, juce::Point<int> (px, py).toFloat());
    }

    endGesture (e);
}

void View::endGesture (const SequencerMouseEvent& at)
{
    // Both fields are cleared before anything is called, so a call that comes back in here finds
    // nothing left to end.
    const auto ending = std::exchange (gesture, Gesture::none);
    const auto ended = std::exchange (gestureEnded, false);
    if (ending == Gesture::none)
        return;

    // The cells' undo step and a grabbed bottom's return to painting, whatever changed the
    // pattern meanwhile, unless the sequencer's close gave them already.
    if (ending == Gesture::sequencer)
    {
        // ended means endClosedSequencerGesture already sent this release.
        if (! ended)
            link.sequencerMouseUp (at);
        return;
    }

    // The mirrored places become the points' own, so the next drag starts from them.
    if (ending == Gesture::box)
        selection.commitFlips();
    // The preview goes with the pointer.
    if (ending == Gesture::stamp)
        stamp.dragging = false;

    // What the drag changed in place stays: so does its one undo step.
    recordGesture();

    // Clears the drag state for the next press.
    rubberStart = { -1, -1 };
    draggedTensionPointId = 0;
    draggedPointId = 0;
    menuPointId = 0;
}

void View::finishClick (const juce::MouseEvent& e, Gesture finishing)
{
    if (e.mods.isRightButtonDown())
    {
        const auto moved = e.position - e.mouseDownPosition;
        const auto movedX = (int) std::round (moved.x), movedY = (int) std::round (moved.y);
        // The context menu opens only if the pointer moved at most contextMenuSlopPixels on each
        // axis and this press opened no point menu.
        if (menuPointId == 0 && std::abs (movedX) <= contextMenuSlopPixels && std::abs (movedY) <= contextMenuSlopPixels)
            showContextMenu (e.getScreenPosition());
        return;
    }
    if (finishing == Gesture::stamp)
    {
        stamp.mouseUp (e); // stamps when the pointer stayed within reach of the press
        return;
    }
    // A point, tension or box drag has done its work while dragging.
    if (finishing != Gesture::band && finishing != Gesture::other)
        return;

    // It counts as a band once it has a start and its end moved more than rubberBandMinimumPixels
    // on either axis.
    const auto banded = rubberStart.x >= 0
                        && (std::abs (rubberEnd.x - rubberStart.x) > rubberBandMinimumPixels
                            || std::abs (rubberEnd.y - rubberStart.y) > rubberBandMinimumPixels);
    // The cases are tested in order, so an Alt click beside a selection only deselects and inserts
    // nothing.
    if (banded)
        selection.selectInRectangle (e, rubberStart, rubberEnd);
    else if (selection.hoveredHandle >= 0)
        return; // a click in the box keeps the selection
    else if (! selection.items.empty())
        selection.clear(); // a click beside the box deselects
    else if (hoveredPointId == 0 && hoveredTensionPointId == 0 && e.mods.isAltDown())
        insertPointAt (e);
}

void View::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Delivered after the release: on the pattern the second press began on, or not at all.
    if (! acceptsInput() || ! isStillShown (pressed) || link.editMode() == 1
        || link.editMode() == 3 || e.mods.isRightButtonDown())
        return;

    // A double click in the selection box clears the selection and changes no point.
    if (selection.hoveredHandle >= 0)
    {
        selection.clear();
        return;
    }

    auto& p = pattern();
    const auto pointId = getPointAt (e.x, e.y);
    // Both are looked up, but a point under the pointer takes precedence over a handle.
    const auto tensionId = getTensionHandleAt (e.x, e.y);
    // The points before the double click, kept for the undo step.
    auto before = p.getPointsCopy();

    if (pointId != 0)
    {
        p.editPoints ([pointId] (std::vector<PatternPoint>& all)
        {
            // The point is erased by id.
            all.erase (std::remove_if (all.begin(), all.end(), [pointId] (const PatternPoint& q) { return q.id == pointId; }), all.end());
        });
        hoveredPointId = 0;
        hoveredTensionPointId = 0;
    }
    else if (tensionId != 0)
    {
        p.editPoints ([tensionId] (std::vector<PatternPoint>& all)
        {
            for (auto& q : all)
                if (q.id == tensionId)
                    q.tension = 0.0;
        });
    }
    else
    {
        // A double click on an empty spot inserts a point without needing Alt.
        insertPointAt (e);
    }

    // One undo step holds the points from before the double click, whichever branch ran.
    link.recordEdit (p, std::move (before));
    p.buildSegments();
}

void View::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A sideways wheel says nothing about finer or coarser.
    if (! acceptsInput() || wheel.deltaY == 0.0f)
        return;

    // In mode 3, Shift or Alt makes the wheel change the sequencer's step instead of the grid, and
    // the step stops following the grid.
    const auto stepSize = link.editMode() == 3 && (e.mods.isShiftDown() || e.mods.isAltDown());
    if (stepSize)
        link.setSeqStepFollowsGrid (false);

    auto* parameter = parameters.getParameter (stepSize ? "seqstep" : "grid");
    if (parameter == nullptr)
        return;

    const auto i = (int) plainValueOf (*parameter);
    // Wheel up lowers the index by one and wheel down raises it: index 3 with deltaY > 0 becomes
    // 2.
    const auto j = wheel.deltaY > 0.0f ? i - 1 : i + 1;
    // 64 cells (4) and 6 cells (5) are neighbours by index only: straight and triplet grids.
    if ((i == 4 && j == 5) || (i == 5 && j == 4))
        return;

    // The write is wrapped in a change gesture, so the host records it as a single change.
    parameter->beginChangeGesture();
    writeNormalised (*parameter, parameter->convertTo0to1 ((float) j));
    parameter->endChangeGesture();
}

bool View::keyPressed (const juce::KeyPress& key)
{
    if (! acceptsInput())
        return false;

    const auto mods = key.getModifiers();
    // Only a plain Delete, outside mode 3 and with points selected, deletes them.
    if (link.editMode() != 3 && key.getKeyCode() == juce::KeyPress::deleteKey
        && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && ! selection.items.empty())
    {
        // Ending the gesture first records any open drag's undo step before this edit, and leaves
        // the release nothing to finish.
        endGestureBeforeEdit();
        auto& p = pattern();
        link.commitEdit (p);
        selection.deleteSelected (p);
        markPatternsChanged();
        return true;
    }
    return false;
}

//============================================================================== menus
juce::PopupMenu View::buildPointMenu (const PointMenuTarget& target)
{
    juce::PopupMenu menu;
    // Item ids are the mode plus one, because a JUCE popup menu reports 0 when it is dismissed.
    for (int type = 0; type <= lastPointMode; ++type)
        menu.addItem (type + 1, pointModeNames[type], true, target.type == type);

    // Only the reverb patterns clear the reverb's tails.
    if (target.patternIndex < reverbPatternCount)
    {
        menu.addSeparator();
        // The item is ticked when the point already clears tails.
        menu.addItem (clearTailsMenuId, "Clear tails", true, target.clearTails);
    }
    return menu;
}

void View::showPointMenu (juce::Point<int> screenPosition)
{
    const auto points = pattern().getPointsCopy();
    const auto i = getPointIndex (menuPointId);
    // The target keeps the index, type and flag as the menu shows them, so the result is judged
    // against what the user saw.
    PointMenuTarget target;
    target.pointIndex = i;
    target.patternIndex = pattern().index;
    target.openedOn = markShown();
    if ((size_t) i < points.size())
    {
        target.type = points[(size_t) i].type;
        target.clearTails = points[(size_t) i].clearTails;
    }

    // A zero-sized rectangle anchors the menu at the pointer; the callback runs later, once the
    // menu closes.
    showPopupMenuAt (buildPointMenu (target), *this, juce::Rectangle<int> (screenPosition.x, screenPosition.y, 0, 0),
                     [this, target] (int result) { handlePointMenuResult (result, target); });
}

void View::handlePointMenuResult (int result, const PointMenuTarget& target)
{
    // A switch or a restore while the menu was open took its point away.
    if (! isStillShown (target.openedOn))
        return;
    auto& p = *target.openedOn.pattern;
    // The number of points may have changed while the menu was open, so the stored index is
    // checked again.
    if (target.pointIndex < 0 || (size_t) target.pointIndex >= p.getNumPoints())
        return;

    if (result == clearTailsMenuId)
    {
        // A flag for the audio thread's tails, not a change of shape: no undo step.
        p.setClearTails (target.pointIndex, ! target.clearTails);
        p.buildSegments();
        return;
    }
    // Results outside 1..lastPointMode + 1, including 0 for a dismissed menu, and the mode the
    // point already has change nothing.
    if (result < 1 || result > lastPointMode + 1 || result == target.type + 1)
        return;

    // The press that opened the menu may be held still: its release would record the points
    // before the change a second time.
    endGestureBeforeEdit();
    link.commitEdit (p);
    const auto index = (size_t) target.pointIndex;
    p.editPoints ([index, result] (std::vector<PatternPoint>& all)
    {
        if (index < all.size())
            all[index].type = result - 1;
    });
    p.buildSegments();
}

juce::PopupMenu View::buildContextMenu (bool hasSelection)
{
    juce::PopupMenu menu;
    menu.addItem (selectAllId, "Select all");
    menu.addItem (deselectId, "Deselect");
    menu.addSeparator();
    menu.addItem (copyId, "Copy");
    menu.addItem (pasteId, "Paste");
    menu.addItem (clearId, "Clear");
    if (hasSelection)
        menu.addItem (deletePointsId, "Delete points");
    return menu;
}

void View::showContextMenu (juce::Point<int> screenPosition)
{
    showPopupMenuAt (buildContextMenu (! selection.items.empty()), *this,
                     juce::Rectangle<int> (screenPosition.x, screenPosition.y, 0, 0),
                     [this, openedOn = markShown()] (int result) { handleContextMenuResult (result, openedOn); });
}

void View::handleContextMenuResult (int result, const PatternMark& openedOn)
{
    // The user chose for the points the menu was opened on: after a switch or a restore, for
    // none that are shown.
    if (! isStillShown (openedOn))
        return;
    auto& p = *openedOn.pattern;
    switch (result)
    {
        case selectAllId:
            selection.selectAll();
            break;
        case deselectId:
            selection.clear();
            break;
        case copyId:
            // Copying changes no points, so it records no undo step.
            p.copy();
            break;
        case pasteId:
        case clearId:
        {
            // The points before the paste or clear, recorded as one undo step once the segments
            // are rebuilt.
            auto before = p.getPointsCopy();
            if (result == pasteId)
                p.paste();
            else
                p.clear();
            p.buildSegments();
            link.recordEdit (p, std::move (before));
            break;
        }
        case deletePointsId:
            // The selection is checked again, since it may have changed while the menu was open.
            if (! selection.items.empty())
            {
                link.commitEdit (p);
                selection.deleteSelected (p);
            }
            break;
        default:
            break;
    }
}

void View::endGestureBeforeEdit()
{
    // pressed is cleared, so a later release or double click of this press finds no pattern to act
    // on.
    endGesture (sequencerAt);
    pressed = {};
}

//============================================================================== timer and layout
void View::resetGestures()
{
    // The gesture itself is left alone here; the timer marks it ended instead.
    selection.hoveredHandle = PointSelection::outside;
    rubberStart = { -1, -1 };
    draggedPointId = 0;
    draggedTensionPointId = 0;
    hoveredPointId = 0;
    hoveredTensionPointId = 0;
}

void View::timerCallback()
{
    // First checks whether a sequencer gesture outlived its sequencer.
    endClosedSequencerGesture();

    const auto version = pattern().version.load();
    const auto modeChanged = link.editMode() != lastEditMode;
    if (version != lastPatternVersion || modeChanged)
    {
        if (modeChanged)
            selection.clear();
        // A drag of points, a handle, the box or a band loses what it held on to: it is over,
        // and its release must not finish it as a click on the new points.
        if (gesture == Gesture::point || gesture == Gesture::tension || gesture == Gesture::box || gesture == Gesture::band)
            gestureEnded = true;
        resetGestures();
        // The selection is recomputed from the new points.
        selection.refresh();
        lastPatternVersion = version;
    }

    // A pattern switch waiting for its moment: the old points are about to go.
    const auto pending = link.pendingPatternNumber() != 0;
    // The view half-fades and is disabled only on the transition, not on every tick; while
    // disabled, acceptsInput refuses all input.
    if (pending && isEnabled())
    {
        setAlpha (0.5f);
        setEnabled (false);
    }
    else if (! pending && ! isEnabled())
    {
        setAlpha (1.0f);
        setEnabled (true);
    }

    lastEditMode = link.editMode();
    // The view repaints on every tick, which moves the playhead and the level history.
    repaint();
}

void View::resized()
{
    // All tools get the same rectangle, so their pixel-to-pattern conversions agree.
    drawArea = PatternArea (areaLeft, areaTop, getWidth() - areaWidthInset, getHeight() - areaHeightInset);
    selection.setArea (drawArea.x, drawArea.y, drawArea.width, drawArea.height);
    stamp.setArea (drawArea.x, drawArea.y, drawArea.width, drawArea.height);
    link.setSequencerBounds ({ drawArea.x, drawArea.y, drawArea.width, drawArea.height });

    // The audio thread records one column of level history per pixel of the drawing width.
    postToComponent (*this, [] (View& view) { view.link.setPatternDisplayColumns (view.drawArea.width); });

    selection.refresh();
}

//============================================================================== drawing
juce::Colour View::patternColour (int patternIndex)
{
    // Indices 12 to 24 use the accent colour; all others are white.
    return patternIndex >= sendIndexFirst && patternIndex <= sendIndexLast ? juce::Colour (CustomLookAndFeel::velmorAccentArgb)
                                                                           : juce::Colours::white;
}

double View::gridLineWeight (int cells, int line)
{
    // The two edge lines always weigh 1.
    if (line == 0 || line == cells)
        return 1.0;

    int levels = 0;
    // levels counts the halvings that fit: 16 cells give 4, and 12 cells give 3.
    while ((2 << levels) <= cells)
        ++levels;
    if (levels == 0)
        return 0.0;

    for (int k = levels; k > 0; --k)
        if (cells % (1 << k) == 0 && line % (1 << k) == 0)
            return k / (double) levels;
    return 0.0;
}

juce::String View::levelText (double y)
{
    if (y >= 1.0)
        return "-Inf";
    // y is attenuation, with 1 - y as the gain: y = 0.5 gives 20·log10(0.5) = -6.0206, shown as
    // "-6.02 dB".
    const auto decibels = 20.0 * std::log10 (1.0 - y);
    return generalNumber (std::round (100.0 * decibels) / 100.0) + " dB";
}

juce::String View::timeText (double seconds)
{
    // 0.25 s reads "250 ms", and 1.234 s reads "1.23 s".
    if (seconds < 1.0)
        return generalNumber (std::round (1000.0 * seconds)) + " ms";
    return generalNumber (std::round (100.0 * seconds) / 100.0) + " s";
}

int View::stepCount (int type, double tension)
{
    // A tension that is not finite counts as 0. Pulse at tension 0.5 gives floor(100 × 0.25) = 25
    // steps; Stairs at tension 0 gives its minimum of 2.
    const auto t = std::isfinite (tension) ? std::clamp (tension, -1.0, 1.0) : 0.0;
    const auto squared = t * t;
    switch ((PointMode) type)
    {
        case PointMode::Pulse: return std::max (1, (int) std::floor (100.0 * squared));
        case PointMode::Wave:
        case PointMode::Triangle: return (int) std::floor (100.0 * squared);
        case PointMode::Stairs: return std::max (2, (int) std::floor (150.0 * squared));
        case PointMode::SmoothStairs: return std::max (1, (int) std::floor (150.0 * squared));
        case PointMode::Hold:
        case PointMode::Curve:
        case PointMode::SCurve:
        case PointMode::HalfSine:
        default: return 0;
    }
}

double View::cycleSeconds() const
{
    // With sync on, the cycle is cycleBeats divided by beatsPerSecond; otherwise it is 1 / rate,
    // so a rate of 2 gives 0.5 s.
    const auto sync = parameters.getRawParameterValue ("sync")->load();
    if ((int) sync > 0)
        return link.cycleBeats() / link.beatsPerSecond();
    return 1.0 / parameters.getRawParameterValue ("rate")->load();
}

void View::paint (juce::Graphics& g)
{
    const auto mode = link.editMode();
    // Layers are painted back to front: background, shading, hover cells, history, grid, readout,
    // box, curves, handles and points, tools, then playhead and cells.
    const auto x = drawArea.x, y = drawArea.y, w = drawArea.width, h = drawArea.height;

    g.setColour (juce::Colour (backgroundColour));
    g.fillRect (x, y, w, h);
    if (mode == 2)
    {
        g.setColour (juce::Colour (paintPatternTint));
        g.fillRect (x, y, w, h);
    }
    // The second and fourth quarters of the cycle are darker.
    g.setColour (juce::Colour (quarterShade));
    g.fillRect (x + w / 4, y, w / 4, h);
    g.fillRect (x + w - w / 4, y, w / 4, h);

    // The sequencer's hover is drawn under the history and the curves.
    if (mode == 3 && isMouseOver())
        link.sequencer().drawHover (g);
    if (mode == 0 || mode == 3)
    {
        drawLevelHistory (g, link.inputPeaks(), juce::Colour (dryHistoryColour));
        drawLevelHistory (g, link.outputPeaks(), juce::Colour (CustomLookAndFeel::velmorAccentArgb));
    }
    drawGrid (g);
    if (draggedPointId != 0 || hoveredPointId != 0)
        drawReadout (g);
    selection.drawBox (g);
    // Mode 2 hides the counterpart pattern's curve.
    if (mode != 2)
        drawPatternArea (g, false);
    drawPatternArea (g, true);
    if (mode == 0 || mode == 2)
    {
        drawTensionHandles (g);
        drawPoints (g);
    }

    if (mode == 1 && (isMouseOver() || stamp.dragging))
        stamp.draw (g);
    drawRubberBand (g);
    selection.draw (g);
    // Mode 2 has no playhead and no cells.
    if (mode == 2)
        return;

    drawPlayhead (g);
    if (mode == 3)
        link.sequencer().drawCells (g);
}

void View::drawGrid (juce::Graphics& g) const
{
    const auto n = link.gridCells();
    const auto cw = drawArea.width / (double) n, ch = drawArea.height / (double) n;
    for (int i = 0; i <= n; ++i)
    {
        g.setColour (juce::Colours::white.withAlpha (alphaByte (gridBaseAlpha + gridWeightAlpha * gridLineWeight (n, i))));
        // On pixel centres, so that every line is one crisp pixel wide.
        const auto lineX = (float) (drawArea.x + std::round (i * cw) + 0.5);
        const auto lineY = (float) (drawArea.y + std::round (i * ch) + 0.5);
        g.drawLine (lineX, (float) drawArea.y, lineX, (float) drawArea.bottom());
        g.drawLine ((float) drawArea.x, lineY, (float) drawArea.right(), lineY);
    }
}

void View::drawLevelHistory (juce::Graphics& g, const EditorLink::Columns& peaks, juce::Colour colour) const
{
    if (g.isClipEmpty() || drawArea.width <= 0)
        return;

    // Draws no more columns than the area is wide or the peaks provide.
    const auto columns = std::min (drawArea.width, (int) peaks.size());
    const auto bottom = (float) drawArea.bottom();
    juce::Path history;
    history.startNewSubPath ((float) drawArea.x, bottom);
    for (int i = 0; i < columns; ++i)
    {
        // min with the level second: a peak that is not a number draws as full scale.
        const auto peak = std::min (1.0f, std::abs (peaks[(size_t) i].load (std::memory_order_relaxed)));
        history.lineTo ((float) (drawArea.x + i), bottom - peak * (float) drawArea.height);
    }
    // The path drops to the bottom at the last column and closes there.
    history.lineTo ((float) (drawArea.x + drawArea.width - 1), bottom);
    history.closeSubPath();
    g.setColour (colour.withAlpha (historyAlpha));
    g.fillPath (history);
}

void View::drawPatternArea (juce::Graphics& g, bool isViewPattern) const
{
    auto* shown = isViewPattern ? &link.shownPattern() : &link.counterpartPattern();
    if (g.isClipEmpty() || drawArea.width <= 0)
        return;

    const auto w = drawArea.width;
    // One sample per pixel column, at column / w; the w + 1 samples cover both ends of the cycle.
    auto levelAt = [&] (int column) { return (float) drawArea.toPixelY (shown->getValueAt (column / (double) w, false)); };

    juce::Path curve;
    curve.startNewSubPath ((float) drawArea.x, levelAt (0));
    for (int i = 0; i <= w; ++i)
        curve.lineTo ((float) (drawArea.x + i), levelAt (i));

    const auto colour = patternColour (shown->index);
    if (isViewPattern)
    {
        // The area under the shown curve is filled faintly; the counterpart gets only a faint
        // line.
        juce::Path fill;
        fill.startNewSubPath ((float) drawArea.x, (float) drawArea.bottom());
        fill.lineTo ((float) drawArea.x, levelAt (0));
        for (int i = 0; i <= w; ++i)
            fill.lineTo ((float) (drawArea.x + i), levelAt (i));
        fill.lineTo ((float) drawArea.right(), (float) drawArea.bottom());
        fill.closeSubPath();
        g.setColour (colour.withAlpha (fillAlpha));
        g.fillPath (fill);
    }

    g.setColour (isViewPattern ? colour : colour.withAlpha (counterpartAlpha));
    g.strokePath (curve, thinStroke());
}

void View::drawTensionHandles (juce::Graphics& g) const
{
    const auto segments = pattern().getSegments();
    const auto accent = juce::Colour (CustomLookAndFeel::velmorAccentArgb);

    g.setColour (accent);
    for (const auto& segment : segments)
        if (hasTensionHandle (segment))
            drawRing (g, getTensionHandlePosition (segment), handleRingSize, handleRingWidth);

    // The segment that starts at point i is segment i + 1.
    const auto points = pattern().getPointsCopy();
    const auto hovered = indexOf (points, hoveredTensionPointId);
    if (hovered < 0 || (size_t) hovered + 1 >= segments.size())
        return;
    const auto& segment = segments[(size_t) hovered + 1];
    const auto handle = getTensionHandlePosition (segment);

    // The halo shows only while nothing is dragged; the filled handle and the step badge show only
    // while a handle is dragged.
    if (draggedPointId == 0 && draggedTensionPointId == 0)
    {
        g.setColour (accent.withAlpha (haloAlpha));
        fillCircle (g, handle, handleHaloSize);
    }
    if (draggedTensionPointId == 0)
        return;

    g.setColour (accent);
    fillCircle (g, handle, handleRingSize);

    // Stairs at tension 0.5 gives floor(150 × 0.25) = 37, shown in the badge; shapes with no steps
    // show none.
    const auto steps = stepCount (segment.type, segment.tension);
    if (steps < 1)
        return;
    const juce::Rectangle<int> badge ((int) handle.x - badgeOffsetX, (int) handle.y - badgeOffsetY, badgeWidth, badgeHeight);
    g.setColour (juce::Colour (badgeColour));
    g.fillRoundedRectangle (badge.toFloat(), badgeCornerSize);
    g.setColour (juce::Colours::white);
    g.setFont (textHeight);
    g.drawText (juce::String (steps), badge, juce::Justification::centred, true);
}

void View::drawPoints (juce::Graphics& g) const
{
    const auto colour = patternColour (pattern().index);
    const auto points = pattern().getPointsCopy();
    auto pixel = [this] (const PatternPoint& p) { return juce::Point<double> (drawArea.toPixelX (p.x), drawArea.toPixelY (p.y)); };

    for (const auto& p : points)
    {
        g.setColour (colour);
        fillCircle (g, pixel (p), pointSize);
        // Points that clear tails get an accent ring.
        if (p.clearTails)
        {
            g.setColour (juce::Colour (CustomLookAndFeel::velmorAccentArgb));
            drawRing (g, pixel (p), clearTailsRingSize, 1.0f);
        }
    }

    const auto hovered = indexOf (points, hoveredPointId);
    // The hovered halo is skipped during any drag.
    if (draggedPointId == 0 && draggedTensionPointId == 0 && hovered >= 0)
    {
        g.setColour (colour.withAlpha (haloAlpha));
        fillCircle (g, pixel (points[(size_t) hovered]), pointHaloSize);
    }
    const auto dragged = indexOf (points, draggedPointId);
    if (dragged >= 0)
    {
        // The dragged point is drawn again on top, in draggedPointColour.
        g.setColour (juce::Colour (draggedPointColour));
        fillCircle (g, pixel (points[(size_t) dragged]), pointSize);
    }
}

void View::drawRubberBand (juce::Graphics& g) const
{
    // Nothing is drawn before a band starts or while its end still equals its start.
    if (rubberStart.x == -1 || rubberStart == rubberEnd)
        return;

    // Both corners are clamped to the view, since the unclamped press and drag positions may lie
    // outside it.
    auto inView = [this] (juce::Point<int> p) { return juce::Point<int> (juce::jlimit (0, getWidth(), p.x), juce::jlimit (0, getHeight(), p.y)); };
    const auto band = juce::Rectangle<int> (inView (rubberStart), inView (rubberEnd));
    g.setColour (juce::Colour (rubberOutlineColour));
    g.drawRect (band, 1);
    g.setColour (juce::Colour (rubberFillColour));
    g.fillRect (band);
}

void View::drawPlayhead (juce::Graphics& g)
{
    // The head sits at the envelope's phase and at 1 minus its level.
    const juce::Point<double> head (drawArea.toPixelX (link.envelopePhase()),
                                    drawArea.toPixelY (1.0 - link.envelopeLevel()));
    // The trail persists across paints and keeps the newest playheadTrailLength positions. It
    // grows once per paint, so its length in time follows the repaint rate.
    playheadTrail.push_back (head);
    if (playheadTrail.size() > playheadTrailLength)
        playheadTrail.pop_front();

    if (link.envelopeRunning())
    {
        g.setColour (juce::Colour (playheadLineColour));
        g.drawLine ((float) head.x, (float) drawArea.y, (float) head.x, (float) drawArea.bottom());
    }

    // Older pieces are fainter; a piece that runs backwards is the cycle wrapping.
    const auto colour = patternColour (pattern().index);
    for (size_t i = 1; i < playheadTrail.size(); ++i)
    {
        const auto& from = playheadTrail[i - 1];
        const auto& to = playheadTrail[i];
        if (from.x > to.x)
            continue;
        // The alpha is i / playheadTrailLength × 0.75, so once the trail is full its newest piece
        // gets nearly 0.75 and its oldest nearly 0.
        g.setColour (colour.withAlpha (alphaByte ((double) i / playheadTrailLength * trailFullAlpha)));
        g.drawLine ((float) from.x, (float) from.y, (float) to.x, (float) to.y);
    }

    g.setColour (juce::Colour (playheadRingColour));
    drawRing (g, head, playheadRingSize, 1.0f);
}

void View::drawReadout (juce::Graphics& g) const
{
    // The dragged point's readout wins over the hovered one.
    const auto point = findPoint (draggedPointId != 0 ? draggedPointId : hoveredPointId);
    g.setColour (juce::Colour (readoutColour));
    g.setFont (textHeight);
    g.drawText ("y = " + levelText (point.y), drawArea.x + levelReadoutX, readoutTop, readoutWidth, readoutHeight,
                juce::Justification::centredLeft, false);
    // The time readout is the point's x times the cycle length: x = 0.5 in a 2 s cycle reads "1
    // s".
    g.drawText ("x = " + timeText (cycleSeconds() * point.x), drawArea.x + timeReadoutX, readoutTop, readoutWidth, readoutHeight,
                juce::Justification::centredLeft, false);
}
