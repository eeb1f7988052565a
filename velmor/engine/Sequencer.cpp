/*
 * Step sequencer that edits a list of cells, each a template shape stretched over an x span with
 * top, bottom, tensions, skew and flip. It renders the cells into the points of the pattern it was
 * opened on. Mouse and menu edits change the cells, then render rebuilds result from
 * buildCellPoints. While the editor is open and still on the bank and pattern recorded at open,
 * render writes the result into that pattern. open saves the pattern's points so close or abandon
 * can put them back, and commit hands the saved points to the host as the step before and keeps
 * the rendered ones as the new base. savedLock guards the saved points and the open state, and
 * each edit snapshots the cells so an undo step is pushed only when they changed.
 */
#include "velmor/engine/Sequencer.h"

#include "velmor/engine/PatternTexts.h"

#include "common/dsp/Random15.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double cellEdgeInset = 1e-8;     // keeps the points of neighbouring cells apart
constexpr double cellTolerance = 1e-10;
// Width of the ramp's rise: the ramp jumps from silence (y 1) to full level (y 0) at once, then
// falls back to silence at x 1.
constexpr double rampRiseWidth = 1e-10;
// Keeps f below 1, so trunc(f * gridCells) never names a column past the last one.
constexpr double maxMousePosition = 0.99999999;
constexpr double grabDistancePixels = 50.0;
constexpr int paintPatternCount = 32;
constexpr int straightSnapLevels = 16;
constexpr int tripletSnapLevels = 12;
constexpr int tripletGridMultiple = 6;
constexpr double sineShapeTension = 0.2;

PatternPoint shapePoint (double x, double y, double tension = 0.0, PointMode type = PointMode::Curve)
{
    PatternPoint p;
    p.x = x;
    p.y = y;
    p.tension = tension;
    p.type = (int32_t) type;
    return p;
}

// A grid whose cell count divides by six snaps heights to twelve levels, any other to sixteen;
// e.g. 12 cells give 12 levels and 8 cells give 16.
int snapLevels (int gridCells)
{
    return gridCells % tripletGridMultiple == 0 ? tripletSnapLevels : straightSnapLevels;
}

double snapTo (double value, int levels)
{
    // E.g. 0.53 at 16 levels: 8.48 rounds to 8, giving 0.5.
    return std::round (value * levels) / levels; // halves away from zero
}

const juce::Colour flipColumnColour { 0x3300ffffu };
const juce::Colour viewShadeColour { 0x40000000u };
const juce::Colour hoverMarkColour { 0xff00e672u };
constexpr juce::uint8 barAlpha = 0x33;
constexpr juce::uint8 hoverAlpha = 0x1a;
} // namespace

// ReleaseTension and Skew share one colour, and the height tools fall back to white.
juce::Colour getToolColour (SequencerTool tool)
{
    switch (tool)
    {
        case SequencerTool::Tension:        return juce::Colour (0xff50ff60u);
        case SequencerTool::AttackTension:  return juce::Colour (0xffffee50u);
        case SequencerTool::ReleaseTension:
        case SequencerTool::Skew:           return juce::Colour (0xffffb950u);
        case SequencerTool::FlipX:          return juce::Colour (0xff00ffffu);
        case SequencerTool::TopOrBottom:
        case SequencerTool::Bottom:
        case SequencerTool::Paint:
        default:                            return juce::Colour (0xffffffffu);
    }
}

// y 1 is silence and 0 is full level: the triangle peaks in the middle, fullShape stays at full
// level, and sine is two S-curve points at a quarter and three quarters. Publishing here means
// getCellsText has a string to read before any render.
Sequencer::Sequencer (SequencerHost& owner)
    : host (owner),
      emptyShape { shapePoint (0.0, 1.0), shapePoint (1.0, 1.0) },
      rampShape { shapePoint (0.0, 1.0), shapePoint (rampRiseWidth, 0.0), shapePoint (1.0, 1.0) },
      triangleShape { shapePoint (0.0, 1.0), shapePoint (0.5, 0.0), shapePoint (1.0, 1.0) },
      fullShape { shapePoint (0.0, 0.0), shapePoint (1.0, 0.0) },
      sineShape { shapePoint (0.25, 1.0, sineShapeTension, PointMode::SCurve),
                  shapePoint (0.75, 0.0, sineShapeTension, PointMode::SCurve) }
{
    publishCells();
}

// This can differ from the pattern opened after a pattern switch or a change of the shown role,
// which is why close and commit compare indices.
Pattern& Sequencer::getTargetPattern()
{
    return host.isShowingSend() ? host.getCurrentSendPattern() : host.getCurrentReverbPattern();
}

// The points are copied before savedLock is taken. The inner scope releases the lock before
// render, which takes the same non-recursive mutex again.
void Sequencer::open()
{
    {
        auto& target = getTargetPattern();
        const auto bank = host.markBank();
        auto saved = target.getPointsCopy();
        const std::lock_guard<std::mutex> lock (savedLock);
        savedPoints = std::move (saved);
        savedIndex = target.index;
        opened = &target;
        openedOn = bank;
        active = true;
    }
    render();
}

// The saved points go back only if the target is still the opened pattern, compared by index.
void Sequencer::close()
{
    const std::lock_guard<std::mutex> lock (savedLock);
    active = false;
    // After a switch the pattern opened is no longer the target: it keeps its points.
    if (savedIndex == getTargetPattern().index)
        putSavedPointsBack();
}

// Unlike close, this compares with the opened pattern itself, so it works whichever pattern the
// host shows now.
void Sequencer::abandon()
{
    const std::lock_guard<std::mutex> lock (savedLock);
    active = false;
    if (opened != nullptr && savedIndex == opened->index)
        putSavedPointsBack();
}

// close and abandon call this under savedLock after clearing active, so no later render writes
// over the points put back.
void Sequencer::putSavedPointsBack()
{
    savedIndex = -1;
    writeOpened (savedPoints);
}

void Sequencer::writeOpened (std::vector<PatternPoint> points)
{
    // Asked under the pattern's own lock, which a restore takes to write it: a restore either
    // wrote before (and is seen) or writes after (and wins).
    if (opened->setPointsUnless ([this] { return ! onOpenedBank(); }, std::move (points)))
        opened->buildSegments();
}

bool Sequencer::onOpenedBank() const
{
    return host.isStillBank (openedOn);
}

bool Sequencer::targetIsOpened()
{
    return opened != nullptr && getTargetPattern().index == savedIndex;
}

// The saved points are copied under savedLock and the host is called without it. The lock is then
// taken again to make the rendered result the new saved base, so a later close keeps the committed
// shape instead of reverting it.
void Sequencer::commit()
{
    std::vector<PatternPoint> before;
    Pattern* rendered = nullptr;
    {
        const std::lock_guard<std::mutex> lock (savedLock);
        // After a pattern switch the rendering no longer belongs to the pattern shown; after a
        // restore the saved points are not the pattern's past.
        if (! active || ! targetIsOpened() || ! onOpenedBank())
            return;
        before = savedPoints;
        rendered = opened;
    }
    // The step belongs to the pattern rendered into, whichever one the editor shows.
    host.setPatternPoints (*rendered, std::move (before));

    auto applied = result.getPointsCopy();
    const std::lock_guard<std::mutex> lock (savedLock);
    savedPoints = std::move (applied);
}

// While this pattern is open on the current bank its stored points are the live rendering. The
// points from before the rendering are returned instead.
std::vector<PatternPoint> Sequencer::getStatePoints (const Pattern& pattern) const
{
    {
        const std::lock_guard<std::mutex> lock (savedLock);
        if (active && savedIndex == pattern.index && onOpenedBank())
            return savedPoints;
    }
    return pattern.getPointsCopy();
}

// Picks a template, reduces it to its end points when the cell is empty or flat, sets tensions and
// skews the inner points. It then flips the shape through scratch and maps x onto the inset cell
// span and y onto top..bottom.
std::vector<PatternPoint> Sequencer::buildCellPoints (const SequencerCell& cell)
{
    // A paint index outside the palette (only a damaged state holds one) draws as an empty cell.
    auto cellShape = cell.shape;
    if (cellShape == CellShape::PaintPattern && (cell.paintIndex < 0 || cell.paintIndex >= paintPatternCount))
        cellShape = CellShape::Empty;

    std::vector<PatternPoint> source;
    bool empty = false;
    switch (cellShape)
    {
        case CellShape::RampUp:
        case CellShape::RampDown:     source = rampShape; break;
        case CellShape::Triangle:     source = triangleShape; break;
        case CellShape::Full:         source = fullShape; break;
        case CellShape::Sine:         source = sineShape; break;
        case CellShape::PaintPattern: source = host.getPaintPattern (cell.paintIndex).getPointsCopy(); break;
        case CellShape::Empty:
        default:                      source = emptyShape; empty = true; break;
    }

    const auto cellTop = empty ? 1.0 : cell.top;
    // An empty cell maps every y to 1 (silence). A cell with top equal to bottom maps all points
    // to one level, so its inner points add nothing and are dropped.
    const auto range = empty ? 0.0 : cell.bottom - cell.top;

    if ((empty || range == 0.0) && source.size() >= 2)
        source = { source.front(), source.back() };

    const auto n = source.size();
    const bool tensed = cell.attackTension != 0.0 || cell.releaseTension != 0.0;
    const auto k = -cell.skew;

    for (size_t i = 0; i < n; ++i)
    {
        auto& p = source[i];
        // The bound n - 2 (not n - 1) makes the last two points take the release tension.
        if (tensed)
            p.tension = (i + 2 < n && source[i].y > source[i + 1].y) ? cell.attackTension : -cell.releaseTension;

        // Only inner points move, by k = -skew. A positive k pulls x toward 1 by that share of the
        // distance left, a negative k pulls it toward 0 in proportion to x. E.g. skew -0.5 moves
        // the triangle peak from 0.5 to 0.75.
        if (i > 0 && i + 1 < n && cell.skew != 0.0)
            p.x += k > 0.0 ? (1.0 - p.x) * k : p.x * k;
    }

    scratch.setPoints (std::move (source));

    // Tension and skew are set before the flip, so they apply to the template and are flipped
    // along with it.
    if (cell.flip)
        scratch.reverse();

    auto mapped = scratch.getPointsCopy();
    // Cells 0..0.25 and 0.25..0.5 place their touching end points at 0.25 - 1e-8 and 0.25 + 1e-8.
    const auto start = cell.x1 + cellEdgeInset;
    const auto end = cell.x2 - cellEdgeInset;

    for (auto& p : mapped)
    {
        p.x = start + p.x * (end - start);
        p.y = cellTop + p.y * range;
        p.id = 0;
        p.clearTails = false;
    }

    return mapped;
}

juce::String Sequencer::getCellsText() const
{
    // atomic_load pairs with the atomic_store in publishCells, so a reader gets either the old
    // string or the new one whole.
    return *std::atomic_load (&cellsText);
}

void Sequencer::publishCells()
{
    std::atomic_store (&cellsText, std::make_shared<const juce::String> (cellsToText (cells)));
}

// Points of cells that reach past an edge are wrapped back by one cycle, so x -0.1 becomes 0.9.
// The sort after all insertions puts the points back in x order.
void Sequencer::render()
{
    publishCells();
    result.clear();
    for (const auto& cell : cells)
    {
        for (auto p : buildCellPoints (cell))
        {
            if (p.x < 0.0)
                p.x += 1.0;
            if (p.x > 1.0)
                p.x -= 1.0;
            result.insertPoint (p.x, p.y, p.tension, p.type, false, false);
        }
    }
    result.sortPoints();

    const std::lock_guard<std::mutex> lock (savedLock);
    // Once closed the opened pattern holds its saved points again, after a pattern switch
    // the current pattern is another one, and after a restore the restored points stand: a
    // late render touches none of them.
    if (active && targetIsOpened())
        writeOpened (result.getPointsCopy());
}

void Sequencer::setBounds (int newLeft, int newTop, int newWidth, int newHeight)
{
    left = newLeft;
    top = newTop;
    width = newWidth;
    height = newHeight;
}

// The bank mark and the cells from before the press let mouseUp push one undo step for the whole
// gesture.
void Sequencer::mouseDown (const SequencerMouseEvent& e)
{
    pressedOn = host.markBank();
    beforeEdit = cells;
    edit (e, false);
}

void Sequencer::mouseDrag (const SequencerMouseEvent& e)
{
    mouseX = (int) e.x;
    mouseY = (int) e.y;
    edit (e, true);
}

void Sequencer::mouseUp (const SequencerMouseEvent&)
{
    // Bottom is chosen only for the length of a press near a step's bottom line; releasing returns
    // to Paint.
    if (tool == SequencerTool::Bottom)
        tool = SequencerTool::Paint;
    // A restore since the press replaced the cells: the ones from before it are no step back.
    if (host.isStillBank (pressedOn))
        createUndoPoint (beforeEdit);
}

void Sequencer::mouseMove (const SequencerMouseEvent& e)
{
    mouseX = (int) e.x;
    mouseY = (int) e.y;
}

bool Sequencer::isSnapActive (const SequencerMouseEvent& e)
{
    // Shift inverts the host's snap setting.
    return host.isSnapOn() != e.isShift;
}

void Sequencer::edit (const SequencerMouseEvent& e, bool dragging)
{
    if (! hasView())
        return;

    // f runs 0..1 across the view and h 0..1 down it. u is the grid line at or left of f, and v
    // lies one step length later, capped at 1. E.g. with 8 grid cells, 4 step cells and f 0.3: g
    // is 0.125, u is 0.25 and v is 0.5.
    const auto f = std::clamp ((e.x - left) / width, 0.0, maxMousePosition);
    auto h = std::clamp ((e.y - top) / height, 0.0, 1.0);

    const auto gridCells = host.getGridCells();
    const auto stepCells = host.getSequencerStepCells();
    const auto g = 1.0 / gridCells;
    const auto u = std::trunc (f / g) * g;
    const auto v = std::min (1.0, u + 1.0 / stepCells);

    if (isSnapActive (e))
        h = snapTo (h, snapLevels (gridCells));

    const bool painting = tool == SequencerTool::Paint || tool == SequencerTool::Bottom;
    // Painting picks the cells lying inside u..v; the other tools pick any cell overlapping it.
    auto inRange = getCellsInRange (u, v, ! painting);

    const auto step = getStepBounds ((int) std::trunc (f * gridCells));
    const auto topLine = step.getY();
    const auto bottomLine = step.getY() + step.getHeight();

    // The tool can change only on the press. A Paint press below the step, or nearer its bottom
    // line and within grabDistancePixels, switches to Bottom unless the chosen shape is Full.
    // TopOrBottom takes the nearer line, always the top when the chosen shape is Full.
    if (! dragging)
    {
        const auto toTop = std::abs (e.y - topLine);
        const auto toBottom = std::abs (e.y - bottomLine);
        if (tool == SequencerTool::Paint && shape != CellShape::Full
            && (e.y > bottomLine || (toTop > toBottom && toBottom < grabDistancePixels)))
            tool = SequencerTool::Bottom;
        if (tool == SequencerTool::TopOrBottom)
            editTop = toBottom > toTop || shape == CellShape::Full;
    }

    // The right button resets the tool's value on the picked cells. For the height tools it
    // removes the cells matching u..v and stops, since clearRange may erase the cells the indices
    // point to.
    if (e.isRightButton)
    {
        for (auto i : inRange)
        {
            auto& cell = cells[i];
            if (cell.shape == CellShape::Empty)
                continue;

            bool removed = false;
            switch (tool)
            {
                case SequencerTool::TopOrBottom:
                case SequencerTool::Bottom:
                case SequencerTool::Paint:
                    clearRange (u, v, true);
                    removed = true;
                    break;
                case SequencerTool::Tension:        cell.attackTension = cell.releaseTension = 0.0; break;
                case SequencerTool::AttackTension:  cell.attackTension = 0.0; break;
                case SequencerTool::ReleaseTension: cell.releaseTension = 0.0; break;
                case SequencerTool::FlipX:          cell.flip = false; break;
                case SequencerTool::Skew:           cell.skew = 0.0; break;
                default: break;
            }
            if (removed)
                break;
        }
        render();
        return;
    }

    if (painting)
    {
        // Overlapping cells are trimmed and a cell is added if none lies within the column. The
        // picked cells are then found again because the indices have changed.
        clearRange (u, v, false);
        int newCell = -1;
        if (findCellWithin (u, v) < 0)
            newCell = addCell (u, v);

        inRange = getCellsInRange (u, v, false);

        if (newCell >= 0)
        {
            // A new cell starts from the extent the step showed before.
            cells[(size_t) newCell].top = (topLine - top) / height;
            cells[(size_t) newCell].bottom = (bottomLine - top) / height;
        }

        if (! inRange.empty())
        {
            auto& first = cells[inRange.front()];
            // Painting the Empty shape removes the column's cells instead of storing an empty
            // cell.
            if (shape == CellShape::Empty)
            {
                clearRange (u, v, true);
                render();
                return;
            }
            if (shape == CellShape::PaintPattern)
                first.paintIndex = host.getPaintTool();
            else
                first.flip = shape == CellShape::RampUp;
            first.shape = first.shapeCopy = shape;
        }
    }

    if (inRange.empty())
        return;

    // Maps h 0..1 (top to bottom) to -1..1; e.g. h 0.25 gives -0.5.
    const auto amount = 2.0 * h - 1.0;

    // The flip value is chosen at the press and reused through the whole drag, so every cell
    // dragged over gets the same value.
    if (tool == SequencerTool::FlipX && ! dragging)
    {
        const auto under = findCellAt (f);
        flipPaintValue = under > 0 ? ! cells[(size_t) under].flip : ! cells[inRange.front()].flip;
    }

    for (auto i : inRange)
    {
        auto& cell = cells[i];
        const bool moveTop = tool == SequencerTool::Paint || (tool == SequencerTool::TopOrBottom && editTop);
        const bool moveBottom = tool == SequencerTool::Bottom || (tool == SequencerTool::TopOrBottom && ! editTop);

        if (moveTop)
        {
            cell.top = h;
            cell.bottom = std::max (cell.bottom, h);
        }
        else if (moveBottom)
        {
            cell.bottom = h;
            cell.top = std::min (cell.top, h);
        }
        else
        {
            switch (tool)
            {
                case SequencerTool::Tension:        cell.attackTension = cell.releaseTension = amount; break;
                // On flipped cells attack and release swap, so the tool edits the side that shows
                // as the attack after the flip.
                case SequencerTool::AttackTension:  (cell.flip ? cell.releaseTension : cell.attackTension) = amount; break;
                case SequencerTool::ReleaseTension: (cell.flip ? cell.attackTension : cell.releaseTension) = amount; break;
                case SequencerTool::FlipX:          cell.flip = flipPaintValue; break;
                case SequencerTool::Skew:           cell.skew = amount; break;
                case SequencerTool::TopOrBottom:
                case SequencerTool::Bottom:
                case SequencerTool::Paint:
                default: break;
            }
        }
    }

    render();
}

// Pushes the snapshot only if the cells changed, dropping the oldest step when the stack is over
// maxUndoSteps. A new step clears the redo stack.
void Sequencer::createUndoPoint (std::vector<SequencerCell> previousCells)
{
    if (cellsEqual (previousCells, cells))
        return;

    if (undoStack.size() > maxUndoSteps)
        undoStack.erase (undoStack.begin());
    undoStack.push_back (std::move (previousCells));
    redoStack.clear();
    host.postChangeMessage();
}

// Moves the current cells onto one stack and takes the newest from the other, so undo and redo are
// one move in opposite directions; an empty source does nothing.
void Sequencer::restoreCells (std::vector<std::vector<SequencerCell>>& from,
                              std::vector<std::vector<SequencerCell>>& to)
{
    if (from.empty())
        return;

    to.push_back (std::move (cells));
    cells = std::move (from.back());
    from.pop_back();
    render();
    host.postChangeMessage();
}

void Sequencer::undo()
{
    restoreCells (undoStack, redoStack);
}

void Sequencer::redo()
{
    restoreCells (redoStack, undoStack);
}

void Sequencer::clearHistory()
{
    undoStack.clear();
    redoStack.clear();
}

// Refreshes only the published text: no render and no undo step.
void Sequencer::setCells (std::vector<SequencerCell> newCells)
{
    cells = std::move (newCells);
    publishCells();
}

void Sequencer::clearCells()
{
    auto before = cells;
    cells.clear();
    createUndoPoint (std::move (before));
    render();
}

void Sequencer::randomizeTool (double min, double max)
{
    auto before = cells;
    randomize (tool, min, max);
    createUndoPoint (std::move (before));
}

void Sequencer::randomizeAll (double min, double max)
{
    // Tops and bottoms start from the full extent, so each draw may use the whole range.
    auto before = cells;
    for (auto& cell : cells)
    {
        cell.top = 0.0;
        cell.bottom = 1.0;
    }
    // Paint runs before Bottom, so the tops are drawn first and each bottom's range is then
    // limited by its new top.
    for (const auto randomTool : { SequencerTool::Paint, SequencerTool::Bottom, SequencerTool::AttackTension,
                                   SequencerTool::ReleaseTension, SequencerTool::FlipX })
        randomize (randomTool, min, max);
    createUndoPoint (std::move (before));
}

// For Paint the draw v is 1 - top and is kept at least 1 - bottom, so the top never passes below
// the bottom. hi widens the span over what remains. E.g. bottom 0.6, min 0, max 1: lo is 0.4 and
// hi is max(1, 0.4 + 0.6) = 1. Bottom mirrors this from the top.
void Sequencer::randomize (SequencerTool randomTool, double min, double max)
{
    const bool snap = host.isSnapOn();
    const auto levels = snapLevels (host.getGridCells());
    auto& random = Random15::shared();

    for (auto& cell : cells)
    {
        auto lo = min, hi = max;
        if (randomTool == SequencerTool::Paint)
        {
            lo = std::max (1.0 - cell.bottom, min);
            hi = std::max (max, lo + (max - min) * (1.0 - lo));
        }
        else if (randomTool == SequencerTool::Bottom)
        {
            hi = std::min (1.0 - cell.top, max);
            lo = std::min (min, hi - (max - min) * hi);
        }

        const auto r = random.nextUnit();
        // With min 0 and max 1 a cell is flipped when r is at most 0.5.
        const bool flipDecision = lo + (hi - lo) / 2.0 >= r;
        auto v = lo + (hi - lo) * r;
        if (snap)
            v = snapTo (v, levels);

        switch (randomTool)
        {
            case SequencerTool::Paint:          cell.top = std::min (cell.bottom, 1.0 - v); break;
            case SequencerTool::Bottom:         cell.bottom = std::max (cell.top, 1.0 - v); break;
            case SequencerTool::Tension:        cell.attackTension = cell.releaseTension = 1.0 - 2.0 * v; break;
            case SequencerTool::AttackTension:  (cell.flip ? cell.releaseTension : cell.attackTension) = 1.0 - 2.0 * v; break;
            case SequencerTool::ReleaseTension: (cell.flip ? cell.attackTension : cell.releaseTension) = 1.0 - 2.0 * v; break;
            case SequencerTool::FlipX:          cell.flip = flipDecision; break;
            case SequencerTool::TopOrBottom:
            case SequencerTool::Skew:
            default: break;
        }
    }

    render();
}

void Sequencer::resetToolValues (SequencerTool resetTool)
{
    auto previous = cells;
    for (auto& cell : cells)
    {
        switch (resetTool)
        {
            case SequencerTool::Paint:          cell.top = 0.0; break;
            case SequencerTool::Bottom:         cell.bottom = 1.0; break;
            case SequencerTool::Tension:        cell.attackTension = cell.releaseTension = 0.0; break;
            case SequencerTool::AttackTension:  (cell.flip ? cell.releaseTension : cell.attackTension) = 0.0; break;
            case SequencerTool::ReleaseTension: (cell.flip ? cell.attackTension : cell.releaseTension) = 0.0; break;
            // Resets flip to the value each shape starts with, so only RampUp cells are flipped.
            case SequencerTool::FlipX:          cell.flip = cell.shape == CellShape::RampUp; break;
            case SequencerTool::Skew:           cell.skew = 0.0; break;
            case SequencerTool::TopOrBottom:
            default: break;
        }
    }
    createUndoPoint (std::move (previous));
    render();
}

// Appends a copy of every cell shifted one cycle right, then halves every x, so the sequence plays
// twice per cycle. E.g. a cell 0.25..0.5 becomes 0.125..0.25 and 0.625..0.75.
void Sequencer::doubleCells()
{
    beforeEdit = cells;
    for (const auto& cell : beforeEdit)
    {
        auto repeat = cell;
        repeat.x1 += 1.0;
        repeat.x2 += 1.0;
        cells.push_back (repeat);
    }
    for (auto& cell : cells)
    {
        cell.x1 *= 0.5;
        cell.x2 *= 0.5;
    }
    createUndoPoint (beforeEdit);
    render();
}

// A cell pushed wholly past an edge wraps by one cycle. A cell straddling 0 or 1 keeps reaching
// outside, and render wraps its points. The stable sort restores x1 order, which addCell relies on
// when it inserts.
void Sequencer::rotateCells (double delta)
{
    beforeEdit = cells;
    for (auto& cell : cells)
    {
        cell.x1 += delta;
        cell.x2 += delta;
        if (delta < 0.0 && cell.x2 <= 0.0)
        {
            cell.x1 += 1.0;
            cell.x2 += 1.0;
        }
        else if (delta > 0.0 && cell.x1 >= 1.0)
        {
            cell.x1 -= 1.0;
            cell.x2 -= 1.0;
        }
    }
    std::stable_sort (cells.begin(), cells.end(),
                      [] (const SequencerCell& a, const SequencerCell& b) { return a.x1 < b.x1; });
    createUndoPoint (beforeEdit);
    render();
}

void Sequencer::rotateLeft()
{
    rotateCells (-1.0 / host.getGridCells());
}

void Sequencer::rotateRight()
{
    rotateCells (1.0 / host.getGridCells());
}

// Cells that partly overlap a..b, and neither lie inside it nor match it, are trimmed on the side
// facing the range, judged by their midpoint. Cells reaching outside 0..1 are not trimmed, so the
// erase below removes them if they overlap. E.g. with range 0.25..0.5, a cell 0.125..0.375 becomes
// 0.125..0.25 and is kept.
void Sequencer::clearRange (double a, double b, bool removeAll)
{
    auto overlaps = [a, b] (const SequencerCell& c) { return c.x1 < b - cellTolerance && c.x2 > a + cellTolerance; };
    auto inside = [a, b] (const SequencerCell& c) { return c.x1 + cellTolerance > a && c.x2 - cellTolerance < b; };
    auto matches = [a, b] (const SequencerCell& c)
    {
        return std::abs (c.x1 - a) < cellTolerance && std::abs (c.x2 - b) < cellTolerance;
    };

    const auto middle = (a + b) / 2.0;
    for (auto& c : cells)
    {
        if (overlaps (c) && ! inside (c) && ! matches (c) && c.x1 >= 0.0 && c.x2 <= 1.0)
        {
            if ((c.x1 + c.x2) / 2.0 < middle)
                c.x2 = a;
            else
                c.x1 = b;
        }
    }

    // Cells that overlap or lie inside are erased. A cell matching a..b exactly is erased only
    // when removeAll is set, so painting keeps the column's own cell.
    cells.erase (std::remove_if (cells.begin(), cells.end(),
                                 [&] (const SequencerCell& c)
                                 {
                                     if (matches (c))
                                         return removeAll;
                                     return overlaps (c) || inside (c);
                                 }),
                 cells.end());
}

std::vector<size_t> Sequencer::getCellsInRange (double a, double b, bool overlapping) const
{
    std::vector<size_t> found;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto& c = cells[i];
        // The tolerance makes cells that merely touch a or b count as overlapping, and lets cells
        // fill a..b up to rounding count as inside it.
        const bool hit = overlapping ? (c.x2 >= a + cellTolerance && c.x1 <= b - cellTolerance)
                                     : (c.x1 >= a - cellTolerance && c.x2 <= b + cellTolerance);
        if (hit)
            found.push_back (i);
    }
    return found;
}

// Any cell overlapping a..b is erased, then the new cell goes before the first cell starting at or
// after a, which keeps x1 order. The new cell's index is returned.
int Sequencer::addCell (double a, double b)
{
    cells.erase (std::remove_if (cells.begin(), cells.end(),
                                 [a, b] (const SequencerCell& c) { return c.x1 < b - cellTolerance && c.x2 > a + cellTolerance; }),
                 cells.end());

    SequencerCell cell;
    cell.shape = cell.shapeCopy = shape;
    cell.paintIndex = host.getPaintTool();
    cell.x1 = a;
    cell.x2 = b;

    const auto position = std::find_if (cells.begin(), cells.end(), [a] (const SequencerCell& c) { return ! (c.x1 < a); });
    return (int) std::distance (cells.begin(), cells.insert (position, cell));
}

int Sequencer::findCellAt (double x) const
{
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].x1 <= x && x <= cells[i].x2)
            return (int) i;
    return -1;
}

int Sequencer::findCellWithin (double a, double b) const
{
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].x1 >= a - cellTolerance && cells[i].x2 <= b + cellTolerance)
            return (int) i;
    return -1;
}

// The on-screen rectangle spanned by the rendered points in the column's step, from the highest to
// the lowest level among points with x in f..g. With no points there lo stays 1 and hi 0, which
// gives the full view height from the top.
juce::Rectangle<double> Sequencer::getStepBounds (int column) const
{
    const auto stepCells = host.getSequencerStepCells();
    const auto f = column / (double) host.getGridCells();
    const auto g = std::min (1.0, f + 1.0 / stepCells);

    double lo = 1.0, hi = 0.0;
    for (const auto& p : result.getPointsCopy())
    {
        if (f <= p.x && p.x <= g)
        {
            lo = std::min (lo, p.y);
            hi = std::max (hi, p.y);
        }
    }

    // The last step is clipped to the view's right edge.
    const auto edge = (double) (left + width);
    auto x = width * f + left;
    auto w = (double) (width / stepCells);
    if (x + w > edge)
    {
        x = std::min (x, edge);
        w = edge - x;
    }
    return { x, std::min (lo, hi) * height + top, w, std::abs (hi - lo) * height };
}

// Draws nothing for the height tools, and FlipX shades the columns of flipped cells. Every other
// tool draws one bar per cell from the centre, with a height proportional to its value. Negative
// values draw upward, positive ones downward, and zero draws a 2-pixel line. Tension shows
// whichever tension is larger in magnitude.
void Sequencer::drawCells (juce::Graphics& g) const
{
    if (tool == SequencerTool::TopOrBottom || tool == SequencerTool::Bottom || tool == SequencerTool::Paint)
        return;

    g.setColour (viewShadeColour);
    g.fillRect (left, top, width, height);

    if (tool == SequencerTool::FlipX)
    {
        g.setColour (flipColumnColour);
        for (const auto& c : cells)
            if (c.flip)
                g.fillRect (juce::Rectangle<double> (left + width * c.x1, top, (c.x2 - c.x1) * width, height).toFloat());
        return;
    }

    g.setColour (getToolColour (tool).withAlpha (barAlpha));
    const auto centre = top + height / 2.0;

    for (const auto& c : cells)
    {
        double w = 0.0;
        switch (tool)
        {
            case SequencerTool::AttackTension:  w = c.flip ? c.releaseTension : c.attackTension; break;
            case SequencerTool::ReleaseTension: w = c.flip ? c.attackTension : c.releaseTension; break;
            case SequencerTool::Tension:
                w = std::abs (c.attackTension) > std::abs (c.releaseTension) ? c.attackTension : c.releaseTension;
                break;
            case SequencerTool::Skew:           w = c.skew; break;
            case SequencerTool::TopOrBottom:
            case SequencerTool::Bottom:
            case SequencerTool::Paint:
            case SequencerTool::FlipX:
            default: break;
        }

        const auto e = -w;
        const auto bar = std::abs (e) * height / 2.0;
        const auto x = left + width * c.x1;
        const auto barWidth = (c.x2 - c.x1) * width;

        juce::Rectangle<double> r;
        if (e > 0.0)
            r = { x, centre - bar, barWidth, bar };
        else if (e < 0.0)
            r = { x, centre, barWidth, bar };
        else
            r = { x, centre - 1.0, barWidth, 2.0 };
        g.fillRect (r.toFloat());
    }
}

// Shades the hovered column. For the height tools it also marks the step's top and bottom lines
// from getStepBounds, rounded to whole pixels.
void Sequencer::drawHover (juce::Graphics& g) const
{
    if (! hasView())
        return;

    const auto gridCells = host.getGridCells();
    const auto stepCells = host.getSequencerStepCells();
    const auto l = std::clamp ((mouseX - left) / (double) width, 0.0, maxMousePosition);
    const auto column = (int) std::trunc (gridCells * l);

    const auto x = left + (int) std::lround (column * width / (double) gridCells);
    const auto w = std::min (width / stepCells, left + width - x);
    g.setColour (juce::Colours::white.withAlpha (hoverAlpha));
    g.fillRect (x, top, w, height);

    if (tool != SequencerTool::TopOrBottom && tool != SequencerTool::Bottom && tool != SequencerTool::Paint)
        return;

    const auto step = getStepBounds (column);
    const auto rx = (int) std::lround (step.getX());
    const auto ry = (int) std::lround (step.getY());
    const auto rw = (int) std::lround (step.getWidth());
    const auto rh = (int) std::lround (step.getHeight());

    g.setColour (hoverMarkColour);
    g.drawLine ((float) rx, (float) ry + 0.5f, (float) (rx + rw), (float) ry + 0.5f);
    g.drawLine ((float) rx, (float) (ry + rh) + 0.5f, (float) (rx + rw), (float) (ry + rh) + 0.5f);

    // The bar shows which line a press would grab.
    const auto toBottom = std::abs (mouseY - (ry + rh));
    const bool grabsBottom = mouseY > ry + rh || (toBottom < std::abs (mouseY - ry) && toBottom < grabDistancePixels);
    g.fillRect (rx, grabsBottom ? ry + rh - 1 : ry - 1, rw, 3);
}
