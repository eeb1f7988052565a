/*
 * Keeps a pattern's points and turns them into published curves. Each point edit runs under
 * pointsLock, and most of them empty the level backup; the edits that reshape the whole list also
 * take a new version, while inserting, removing and sorting do not. Apart from setAverageLevel,
 * undo and redo, an edit does not rebuild the curve, so the caller calls buildSegments after it.
 * buildSegments numbers its copy of the points, builds outside the lock, and installs the curve
 * under curveLock only if no later copy is installed, then tells the listener. The level of a
 * point is 1 - y throughout, and the history and the clipboard hold whole point lists.
 */
#include "velmor/engine/Pattern.h"

#include "common/dsp/Random15.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double rotateEdgeNudge = 1e-9;      // keeps points at 0 and 1 apart across a wrap
// Random points are clamped into [randomEdgeLow, randomEdgeHigh], so none lands on the fixed end
// points at 0 and 1.
constexpr double randomEdgeLow = 1e-6;
constexpr double randomEdgeHigh = 0.9999999;

// Both counters start at 1, so 0 is never handed out: giveIds treats id 0 as no id yet.
std::atomic<uint64_t> pointIdCounter { 1 };
std::atomic<uint64_t> versionCounter { 1 };

std::mutex clipboardLock;
// Built on first use; every read and write of it shown here takes clipboardLock.
std::vector<PatternPoint>& clipboard()
{
    static std::vector<PatternPoint> points;
    return points;
}

// Mean of raw y (not of level 1 - y); flatY stands in for an empty list.
double meanY (const std::vector<PatternPoint>& points, double flatY)
{
    if (points.empty())
        return flatY;
    double sum = 0.0;
    for (const auto& p : points)
        sum += p.y;
    return sum / (double) points.size();
}
} // namespace

// Starts with an empty curve, so getCurve never returns null before the first buildSegments.
Pattern::Pattern (int patternIndex)
    : version (nextPatternVersion()),
      index (patternIndex),
      curve (std::make_shared<const PatternCurve>())
{
}

uint64_t Pattern::nextPatternVersion()
{
    // Relaxed is enough: each call still gets a distinct value, and no other data is ordered by
    // it.
    return versionCounter.fetch_add (1, std::memory_order_relaxed);
}

uint64_t Pattern::nextPointId()
{
    return pointIdCounter.fetch_add (1, std::memory_order_relaxed);
}

void Pattern::takeNewVersion()
{
    version.store (nextPatternVersion(), std::memory_order_relaxed);
}

int Pattern::insertPoint (double x, double y, double pointTension, int type, bool sort, bool clearTails)
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    const auto position = insertPointUnlocked (x, y, pointTension, type, sort);
    if (position >= 0)
        points[(size_t) position].clearTails = clearTails;
    return position;
}

int Pattern::insertPointUnlocked (double x, double y, double pointTension, int type, bool sort)
{
    // Any edit ends a run of level changes, so the next setAverageLevel backs up the edited shape
    // rather than scaling an older one.
    levelBackup.clear();
    PatternPoint point;
    point.id = nextPointId();
    point.x = x;
    point.y = y;
    point.tension = pointTension;
    point.type = type;
    points.push_back (point);

    if (! sort)
        return (int) points.size() - 1;

    // Stable, so a new point at the same x as existing ones lands after them; it is then found by
    // its fresh id.
    std::stable_sort (points.begin(), points.end(), comparePointX);
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].id == point.id)
            return (int) i;

    return -1;
}

void Pattern::removePoint (int position)
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    // An out-of-range position is ignored.
    levelBackup.clear();
    if (position >= 0 && (size_t) position < points.size())
        points.erase (points.begin() + position);
}

void Pattern::removePointsInRange (double a, double b)
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    levelBackup.clear();
    removePointsInRangeUnlocked (a, b);
}

void Pattern::removePointsInRangeUnlocked (double a, double b)
{
    // Both ends inclusive: removing [0.2, 0.5] drops points at exactly 0.2 and 0.5; with a > b
    // nothing goes.
    points.erase (std::remove_if (points.begin(), points.end(),
                                  [a, b] (const PatternPoint& p) { return a <= p.x && p.x <= b; }),
                  points.end());
}

void Pattern::sortPoints()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    levelBackup.clear();
    std::stable_sort (points.begin(), points.end(), comparePointX);
}

void Pattern::clear()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    // An emptied pattern stands at its former mean level, so the output does not jump.
    emptyY = 1.0 - averageLevelUnlocked();
    clearUnlocked();
}

void Pattern::clearUnlocked()
{
    levelBackup.clear();
    points.clear();
    takeNewVersion();
}

void Pattern::invert()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    levelBackup.clear();
    // Level 1 - y becomes y: a point at level 0.2 ends at level 0.8.
    for (auto& p : points)
        p.y = 1.0 - p.y;
    takeNewVersion();
}

void Pattern::reverse()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    levelBackup.clear();
    std::reverse (points.begin(), points.end());

    // Taken before the loop, which overwrites the first point's type and tension; the defaults
    // serve only an empty list, where the loop does not run.
    const auto firstType = points.empty() ? (int32_t) PointMode::Curve : points.front().type;
    const auto firstTension = points.empty() ? 0.0 : points.front().tension;

    // A segment keeps its shape but now runs backwards from the point after it.
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Example: points at 0, 0.3, 1 with types A, B, C reverse to x 0, 0.7, 1; the segment from
        // 0.7 to 1 is the old one from 0 to 0.3, so the point at 0.7 takes A from the point after
        // it, and the last point takes C, the type of the wrap segment.
        points[i].x = 1.0 - points[i].x;
        const bool last = i + 1 == points.size();
        points[i].tension = -(last ? firstTension : points[i + 1].tension);
        points[i].type = last ? firstType : points[i + 1].type;
    }

    takeNewVersion();
}

void Pattern::rotate (double offset)
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    rotateUnlocked (offset);
}

void Pattern::rotateUnlocked (double offset)
{
    levelBackup.clear();
    // Clamped to one cycle either way, so one add or subtract of 1 below brings each nudged x back
    // into [0, 1].
    const auto o = std::clamp (offset, -1.0, 1.0);

    for (auto& p : points)
    {
        // Example: rotating by 0.25 moves a point at 1 to 0.25 - 1e-9 and one at 0 to 0.25 + 1e-9,
        // so the former end point sorts just before the former start instead of landing on it.
        if (p.x == 0.0)
            p.x = rotateEdgeNudge;
        else if (p.x == 1.0)
            p.x = 1.0 - rotateEdgeNudge;

        p.x += o;
        if (p.x < 0.0)
            p.x += 1.0;
        if (p.x > 1.0)
            p.x -= 1.0;
    }

    // Wrapped points now lie out of x order, hence the re-sort.
    std::stable_sort (points.begin(), points.end(), comparePointX);
    takeNewVersion();
}

void Pattern::doublePattern()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    levelBackup.clear();
    // Copied first, as the loop below appends to points.
    const auto original = points;

    for (const auto& p : original)
    {
        auto repeat = p;
        repeat.id = nextPointId();
        // Repeats sit one cycle later, then every x is halved: a point at 0.3 ends at 0.15 and its
        // repeat at 0.65, with the originals first in the list.
        repeat.x = p.x + 1.0;
        repeat.clearTails = false;
        points.push_back (repeat);
    }

    for (auto& p : points)
        p.x *= 0.5;

    takeNewVersion();
}

void Pattern::buildRandom (int count)
{
    auto& random = Random15::shared();
    const std::lock_guard<std::mutex> lock (pointsLock);
    clearUnlocked();

    // Both end points share one level, so the wrap from 1 back to 0 is flat.
    const auto level = random.nextUnit();
    insertPointUnlocked (0.0, level, 0.0, (int) PointMode::Curve, true);
    insertPointUnlocked (1.0, level, 0.0, (int) PointMode::Curve, true);

    for (int i = 0; i < count; ++i)
    {
        // Each point falls in its own slot: with u from nextUnit, x = (i + u) / count, e.g. count
        // 4, i 2, u 0.5 gives 0.625. A count of 0 or less leaves only the two end points.
        auto x = i / (double) count + random.nextUnit() / count;
        const auto y = random.nextUnit();
        if (x <= randomEdgeLow)
            x = randomEdgeLow;
        if (x >= randomEdgeHigh)
            x = randomEdgeHigh;
        insertPointUnlocked (x, y, 0.0, (int) PointMode::Curve, true);
    }

    takeNewVersion();
}

void Pattern::buildTriangle()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    clearUnlocked();
    // y 1 is level 0 and y 0 is level 1: level 0 at both ends, 1 at the middle.
    insertPointUnlocked (0.0, 1.0, 0.0, (int) PointMode::Curve, true);
    insertPointUnlocked (0.5, 0.0, 0.0, (int) PointMode::Curve, true);
    insertPointUnlocked (1.0, 1.0, 0.0, (int) PointMode::Curve, true);
    takeNewVersion();
}

void Pattern::buildSine()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    clearUnlocked();
    insertPointUnlocked (0.0, 1.0, 0.0, (int) PointMode::HalfSine, true);
    insertPointUnlocked (0.5, 0.0, 0.0, (int) PointMode::HalfSine, true);
    insertPointUnlocked (1.0, 1.0, 0.0, (int) PointMode::HalfSine, true);
    // Moves the y 1 points to just either side of 0.25 and the y 0 point to 0.75, so no point
    // stays at 0 or 1; it also takes a new version.
    rotateUnlocked (0.25);
    takeNewVersion();
}

void Pattern::copy()
{
    // Copied under pointsLock first and only then stored under clipboardLock, so the two locks are
    // never held together.
    auto copied = getPointsCopy();
    const std::lock_guard<std::mutex> lock (clipboardLock);
    clipboard() = std::move (copied);
}

void Pattern::paste()
{
    std::vector<PatternPoint> pasted;
    {
        const std::lock_guard<std::mutex> lock (clipboardLock);
        // Copied out so that pointsLock is never taken while clipboardLock is held.
        pasted = clipboard();
    }

    // An empty clipboard leaves the pattern as it is; pasted points keep the ids they were copied
    // with.
    if (pasted.empty())
        return;

    {
        const std::lock_guard<std::mutex> lock (pointsLock);
        levelBackup.clear();
        points.swap (pasted);
    }
    takeNewVersion();
}

double Pattern::averageLevelUnlocked() const
{
    // An empty pattern reports the level kept in emptyY.
    if (points.empty())
        return 1.0 - emptyY;

    double sum = 0.0;
    for (const auto& p : points)
        sum += 1.0 - p.y;
    return sum / (double) points.size();
}

double Pattern::getAverageLevel() const
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    return averageLevelUnlocked();
}

void Pattern::setAverageLevel (double level)
{
    // NaN or infinite levels change nothing, not even emptyY.
    if (! std::isfinite (level))
        return;

    {
        const std::lock_guard<std::mutex> lock (pointsLock);
        // Stored as y: level 0.7 gives target 0.3, which is also what the pattern holds if it is
        // emptied.
        const auto target = 1.0 - std::clamp (level, 0.0, 1.0);
        emptyY = target;

        // A run of level changes scales from the shape as it was when the run began.
        if (! levelBackupMatches())
            levelBackup = points;

        // Indexing points by backup index holds because the backup either matched points in size
        // or was just copied from them.
        const LevelMap map (meanY (levelBackup, emptyY), target);
        for (size_t i = 0; i < levelBackup.size(); ++i)
            points[i].y = map.apply (levelBackup[i].y);
    }

    takeNewVersion();
    // Rebuilds the curve itself, and that rebuild also carries the backup's shape while the run
    // lasts.
    buildSegments();
}

bool Pattern::levelBackupMatches() const
{
    // An empty backup never matches, so a pattern without points always takes a fresh, empty one.
    return ! levelBackup.empty() && levelBackup.size() == points.size();
}

void Pattern::clearLevelBackup()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    levelBackup.clear();
}

void Pattern::createUndoPoint()
{
    pushUndo (getPointsCopy());
}

bool Pattern::pushUndoStep (std::vector<PatternPoint> before)
{
    {
        const std::lock_guard<std::mutex> lock (pointsLock);
        // Compared under the lock but pushed after it, since the history is not guarded by
        // pointsLock.
        if (pointsEqual (before, points))
            return false;
    }
    pushUndo (std::move (before));
    return true;
}

void Pattern::pushUndo (std::vector<PatternPoint> step)
{
    // The check runs before the push, so the stack can hold maxUndoSteps + 1 steps. Every new step
    // drops all redo steps.
    if (undoStack.size() > maxUndoSteps)
        undoStack.erase (undoStack.begin());
    undoStack.push_back (std::move (step));
    redoStack.clear();
}

// Moves the live points onto the other stack and makes the top of from live; an empty from changes
// nothing.
void Pattern::restoreFromHistory (std::vector<std::vector<PatternPoint>>& from,
                                  std::vector<std::vector<PatternPoint>>& to)
{
    if (from.empty())
        return;

    {
        const std::lock_guard<std::mutex> lock (pointsLock);
        levelBackup.clear();
        to.push_back (std::move (points));
        points = std::move (from.back());
        from.pop_back();
    }

    takeNewVersion();
    buildSegments();
}

void Pattern::undo()
{
    restoreFromHistory (undoStack, redoStack);
}

void Pattern::redo()
{
    restoreFromHistory (redoStack, undoStack);
}

void Pattern::clearHistory()
{
    undoStack.clear();
    redoStack.clear();
}

std::vector<PatternPoint> Pattern::getPointsCopy() const
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    return points;
}

size_t Pattern::getNumPoints() const
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    return points.size();
}

void Pattern::giveIds (std::vector<PatternPoint>& newPoints)
{
    // Ids already set are kept, so a restored list keeps the identity of its points.
    for (auto& p : newPoints)
        if (p.id == 0)
            p.id = nextPointId();
}

void Pattern::setPoints (std::vector<PatternPoint> newPoints)
{
    setPointsUnless ([] { return false; }, std::move (newPoints));
}

void Pattern::setClearTails (int position, bool clearTails)
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    // Changes only the flag: the level backup stays and no new version is taken.
    if (position >= 0 && (size_t) position < points.size())
        points[(size_t) position].clearTails = clearTails;
}

void Pattern::buildSegments()
{
    std::vector<PatternPoint> shape, backup;
    double flatY = 0.5, average = 0.5;
    uint64_t copy = 0;
    {
        const std::lock_guard<std::mutex> lock (pointsLock);
        // Pre-incremented under pointsLock: the first copy is 1, above installedCopy's 0, and a
        // higher copy always holds newer points.
        copy = ++pointsCopies;
        shape = points;
        flatY = emptyY;
        average = averageLevelUnlocked();
        // The backup travels with the copy only during a run of level changes, when it has as many
        // points as the shape.
        if (levelBackupMatches())
            backup = levelBackup;
    }

    auto next = std::make_shared<PatternCurve>();
    // Built with neither lock held, so editors and evaluations are not kept waiting.
    next->segments = PatternCurve::buildSegments (shape, flatY);
    next->clearTailsStarts = PatternCurve::findClearTailsStarts (next->segments);
    next->averageLevel = average;
    next->pointsCopy = copy;
    if (! backup.empty())
    {
        next->levelSegments = PatternCurve::buildSegments (backup, flatY);
        next->levelMeanY = meanY (backup, flatY);
    }
    else
    {
        next->levelMeanY = meanY (shape, flatY);
    }

    std::shared_ptr<const PatternCurve> published (std::move (next));
    {
        const std::lock_guard<std::mutex> lock (curveLock);
        // A rebuild that copied the points later has finished first: its curve stays, and
        // its own notification publishes it.
        if (copy < installedCopy)
            return;
        installedCopy = copy;
        curve.swap (published);
    }
    // The old curve (or the one not installed) is freed here, outside the lock, or by a
    // reader still holding it.

    if (listener != nullptr)
        listener->patternCurveChanged (*this);
}

std::shared_ptr<const PatternCurve> Pattern::getCurve() const
{
    const std::lock_guard<std::mutex> lock (curveLock);
    return curve;
}

std::vector<PatternSegment> Pattern::getSegments() const
{
    return getCurve()->segments;
}

double Pattern::getValueAt (double x, bool update)
{
    const std::lock_guard<std::mutex> lock (curveLock);
    // Cleared first, so a call that finds no segment reports no crossing.
    if (update)
        crossedClearTails.store (false, std::memory_order_relaxed);

    const PatternSegment* found = nullptr;
    const auto y = PatternCurve::valueAt (curve->segments, x, getTension(), &found);
    if (found != nullptr && update)
        crossedClearTails.store (crossings.moveTo (*curve, x), std::memory_order_relaxed);
    return y;
}

double Pattern::lastX() const
{
    const std::lock_guard<std::mutex> lock (curveLock);
    return crossings.lastPosition();
}

void Pattern::setTension (double newTension, double attack, double release, bool dual)
{
    // Each value is stored on its own, so a getTension running meanwhile can pair new and old
    // values.
    dualTension.store (dual, std::memory_order_relaxed);
    tensionAttack.exchange (attack);
    tensionRelease.exchange (release);
    tension.exchange (newTension);
}

GlobalTension Pattern::getTension() const
{
    return { tension.load (std::memory_order_relaxed), tensionAttack.load (std::memory_order_relaxed),
             tensionRelease.load (std::memory_order_relaxed), dualTension.load (std::memory_order_relaxed) };
}
