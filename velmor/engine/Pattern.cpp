#include "velmor/engine/Pattern.h"

#include "common/dsp/Random15.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double narrowSegmentWidth = 1e-5;   // a narrower flagged segment hands its flag on
constexpr double rotateEdgeNudge = 1e-9;      // keeps points at 0 and 1 apart across a wrap
constexpr double randomEdgeLow = 1e-6;
constexpr double randomEdgeHigh = 0.9999999;
constexpr double tensionExponentBase = 1.1;   // e = 1.1^|50 m|
constexpr double tensionExponentScale = 50.0;
constexpr double fullLevelBackupMean = 1.0 - 1e-10;

std::atomic<uint64_t> pointIdCounter { 1 };
std::atomic<uint64_t> versionCounter { 1 };

std::mutex clipboardLock;
std::vector<PatternPoint>& clipboard()
{
    static std::vector<PatternPoint> points;
    return points;
}

// Counts grow with the square of the tension; the tension is bounded first so that a stray
// value can never overflow the integer conversion.
int countFromTension (double s, double scale, double offset)
{
    const auto bounded = std::isfinite (s) ? std::clamp (s, -1.0, 1.0) : 0.0;
    return (int) std::floor (scale * bounded * bounded + offset);
}

double shapedPower (double t, double e, double m)
{
    return m >= 0.0 ? std::pow (t, e) : 1.0 - std::pow (1.0 - t, e);
}
} // namespace

Pattern::Pattern (int patternIndex)
    : version (nextPatternVersion()),
      index (patternIndex),
      segments (std::make_shared<const SegmentList>())
{
}

uint64_t Pattern::nextPatternVersion()
{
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
    levelBackup.clear();
    PatternPoint point;
    point.id = nextPointId();
    point.x = x;
    point.y = y;
    point.tension = pointTension;
    point.type = type;
    points.push_back (point);

    if (sort)
        std::stable_sort (points.begin(), points.end(), comparePointX);

    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].id == point.id)
            return (int) i;

    return -1;
}

void Pattern::removePoint (int position)
{
    const std::lock_guard<std::mutex> lock (pointsLock);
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
    for (auto& p : points)
        p.y = 1.0 - p.y;
    takeNewVersion();
}

void Pattern::reverse()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    levelBackup.clear();
    std::reverse (points.begin(), points.end());

    const auto firstType = points.empty() ? (int32_t) PointMode::Curve : points.front().type;
    const auto firstTension = points.empty() ? 0.0 : points.front().tension;

    // A segment keeps its shape but now runs backwards from the point after it.
    for (size_t i = 0; i < points.size(); ++i)
    {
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
    const auto o = std::clamp (offset, -1.0, 1.0);

    for (auto& p : points)
    {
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

    std::stable_sort (points.begin(), points.end(), comparePointX);
    takeNewVersion();
}

void Pattern::doublePattern()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    levelBackup.clear();
    const auto original = points;

    for (const auto& p : original)
    {
        auto repeat = p;
        repeat.id = nextPointId();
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

    const auto level = random.nextUnit();
    insertPointUnlocked (0.0, level, 0.0, (int) PointMode::Curve, true);
    insertPointUnlocked (1.0, level, 0.0, (int) PointMode::Curve, true);

    for (int i = 0; i < count; ++i)
    {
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
    rotateUnlocked (0.25);
    takeNewVersion();
}

void Pattern::copy()
{
    auto copied = getPointsCopy();
    const std::lock_guard<std::mutex> lock (clipboardLock);
    clipboard() = std::move (copied);
}

void Pattern::paste()
{
    std::vector<PatternPoint> pasted;
    {
        const std::lock_guard<std::mutex> lock (clipboardLock);
        pasted = clipboard();
    }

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
    if (points.empty())
        return 1.0 - emptyY;

    double sum = 0.0;
    for (const auto& p : points)
        sum += 1.0 - p.y;
    return sum / (double) points.size();
}

double Pattern::getAverageLevel()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    return averageLevelUnlocked();
}

void Pattern::setAverageLevel (double level)
{
    if (! std::isfinite (level))
        return;

    {
        const std::lock_guard<std::mutex> lock (pointsLock);
        const auto target = 1.0 - std::clamp (level, 0.0, 1.0);
        emptyY = target;

        // A run of level changes scales from the shape as it was when the run began.
        if (levelBackup.empty() || levelBackup.size() != points.size())
            levelBackup = points;

        if (! levelBackup.empty())
        {
            double mean = 0.0;
            for (const auto& b : levelBackup)
                mean += b.y;
            mean /= (double) levelBackup.size();
            if (mean == 1.0)
                mean = fullLevelBackupMean;

            for (size_t i = 0; i < points.size(); ++i)
            {
                const auto b = levelBackup[i].y;
                points[i].y = target >= mean ? b + (1.0 - b) * (target - mean) / (1.0 - mean)
                                             : b * (1.0 - (mean - target) / mean);
            }
        }
    }

    takeNewVersion();
    buildSegments();
}

void Pattern::clearLevelBackup()
{
    const std::lock_guard<std::mutex> lock (pointsLock);
    levelBackup.clear();
}

void Pattern::createUndoPoint()
{
    // Callers hold pointsLock or are the only writer, so the points are read as they stand.
    if (undoStack.size() > maxUndoSteps)
        undoStack.erase (undoStack.begin());
    undoStack.push_back (points);
    redoStack.clear();
}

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

void Pattern::buildSegments()
{
    std::vector<PatternPoint> extended;
    double flatY;
    {
        const std::lock_guard<std::mutex> lock (pointsLock);
        extended = points;
        flatY = emptyY;
    }

    auto edgePoint = [] (double x, double y)
    {
        PatternPoint p;
        p.x = x;
        p.y = y;
        return p;
    };

    if (extended.empty())
    {
        extended.push_back (edgePoint (-1.0, flatY));
        extended.push_back (edgePoint (2.0, flatY));
    }
    else if (extended.size() == 1)
    {
        const auto y = extended.front().y;
        extended.insert (extended.begin(), edgePoint (-1.0, y));
        extended.push_back (edgePoint (2.0, y));
    }
    else
    {
        auto before = extended.back();
        auto after = extended.front();
        before.id = after.id = 0;
        before.clearTails = after.clearTails = false;
        before.x -= 1.0;
        after.x += 1.0;
        extended.insert (extended.begin(), before);
        extended.push_back (after);
    }

    auto fresh = std::make_unique<SegmentList>();
    fresh->reserve (extended.size() - 1);
    for (size_t i = 0; i + 1 < extended.size(); ++i)
    {
        const auto& a = extended[i];
        const auto& b = extended[i + 1];
        fresh->push_back ({ a.x, b.x, a.y, b.y, a.tension, a.type, a.clearTails });
    }

    // A flagged jump is too narrow for any sample to land in, so its flag moves to the next
    // segment; walking forward hands a run of narrow flags on to the first wide one.
    auto& list = *fresh;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].clearTails && list[i].x2 - list[i].x1 < narrowSegmentWidth)
            list[(i + 1) % list.size()].clearTails = true;

    std::shared_ptr<const SegmentList> published (std::move (fresh));
    {
        const std::lock_guard<std::mutex> lock (segmentsLock);
        segments.swap (published);
    }
    // The old list is freed outside the lock the audio thread takes: here, or by a reader
    // that still holds it.
}

std::vector<PatternSegment> Pattern::getSegments() const
{
    std::shared_ptr<const SegmentList> published;
    {
        const std::lock_guard<std::mutex> lock (segmentsLock);
        published = segments;
    }
    return *published;
}

double Pattern::getValueAt (double x, bool update)
{
    const std::lock_guard<std::mutex> lock (segmentsLock);
    if (update)
        crossedClearTails.store (false, std::memory_order_relaxed);

    if (std::isnan (x))
        return -1.0;

    const auto& list = *segments;
    int lo = 0, hi = (int) list.size() - 1;
    const PatternSegment* found = nullptr;

    while (lo <= hi)
    {
        const auto mid = (lo + hi) / 2;
        if (x < list[(size_t) mid].x1)
            hi = mid - 1;
        else if (x > list[(size_t) mid].x2)
            lo = mid + 1;
        else
        {
            found = &list[(size_t) mid];
            break;
        }
    }

    if (found == nullptr)
        return -1.0;

    if (update)
    {
        crossedClearTails.store (found->clearTails && found->x1 > lastX.load (std::memory_order_relaxed),
                                 std::memory_order_relaxed);
        lastX.store (x, std::memory_order_relaxed);
    }

    return evaluateSegment (*found, x,
                            tension.load (std::memory_order_relaxed),
                            tensionAttack.load (std::memory_order_relaxed),
                            tensionRelease.load (std::memory_order_relaxed),
                            dualTension.load (std::memory_order_relaxed));
}

void Pattern::setTension (double newTension, double attack, double release, bool dual)
{
    dualTension.store (dual, std::memory_order_relaxed);
    tensionAttack.exchange (attack);
    tensionRelease.exchange (release);
    tension.exchange (newTension);
}

double Pattern::evaluateSegment (const PatternSegment& seg, double x, double globalTension,
                                 double globalAttack, double globalRelease, bool dual)
{
    const auto x1 = seg.x1, x2 = seg.x2, y1 = seg.y1, y2 = seg.y2;
    if (x1 == x2)
        return y2;

    const auto t = (x - x1) / (x2 - x1);
    const auto delta = y2 - y1;
    const auto s = seg.tension;

    auto bentExponent = [&] (double& m)
    {
        const bool rising = y1 > y2; // y falls as the level rises
        const auto g = dual ? (rising ? -globalAttack : globalRelease)
                            : (rising ? -globalTension : globalTension);
        m = std::max (std::min (s + g, 1.0), -1.0);
        return std::pow (tensionExponentBase, std::abs (tensionExponentScale * m));
    };

    switch ((PointMode) seg.type)
    {
        case PointMode::Hold:
            return y1;

        case PointMode::Curve:
        {
            double m;
            const auto e = bentExponent (m);
            return y1 + delta * shapedPower (t, e, m);
        }

        case PointMode::SCurve:
        {
            double m;
            const auto e = bentExponent (m);
            const auto xm = (x1 + x2) / 2.0, ym = (y1 + y2) / 2.0;
            if (x < xm)
            {
                const auto v = (x - x1) / (xm - x1);
                return y1 + (ym - y1) * shapedPower (v, e, m);
            }
            // The second half mirrors the first: an ease-out where the first half eased in.
            const auto w = (x - xm) / (x2 - xm);
            return ym + (y2 - ym) * shapedPower (w, e, m >= 0.0 ? -1.0 : 1.0);
        }

        case PointMode::Pulse:
        {
            if (x == x2)
                return y2;
            const auto n = std::max (1, countFromTension (s, 100.0, 0.0));
            const auto p = (x2 - x1) / n;
            const auto r = p == 0.0 ? 0.0 : std::fmod (x - x1, p);
            const bool firstHalf = r < p / 2.0;
            return (firstHalf == (s >= 0.0)) ? y1 : y2;
        }

        case PointMode::Wave:
        {
            const auto n = countFromTension (s, 100.0, 1.0);
            return y1 + delta / 2.0 - (delta / 2.0) * std::cos ((2.0 * n - 1.0) * M_PI * t);
        }

        case PointMode::Triangle:
        {
            const auto n = countFromTension (s, 100.0, 1.0);
            const auto q = t * (2.0 * n - 1.0) / 2.0;
            return y1 + delta * 2.0 * std::abs (q - std::floor (q + 0.5));
        }

        case PointMode::Stairs:
        {
            if (x == x2)
                return y2;
            const auto n = std::max (2, countFromTension (s, 150.0, 0.0));
            if (s >= 0.0)
            {
                const auto k = std::floor ((x - x1) / ((x2 - x1) / n));
                return y1 + k * delta / (n - 1);
            }
            const auto k = std::ceil ((x - x1) / ((x2 - x1) / (n - 1)));
            return y1 + k * delta / n;
        }

        case PointMode::SmoothStairs:
        {
            const auto n = std::max (1, countFromTension (s, 150.0, 0.0));
            const auto w = (x2 - x1) / n;
            const auto d = delta / n;
            const auto k = std::floor ((x - x1) / w);
            const auto xs = x1 + k * w, xe = x1 + (k + 1.0) * w;
            const auto ys = y1 + k * d, ye = y1 + (k + 1.0) * d;
            const auto xm = (xs + xe) / 2.0, ym = (ys + ye) / 2.0;
            if (x < xm)
            {
                const auto v = (x - xs) / (xm - xs);
                return ys + (ym - ys) * (s >= 0.0 ? std::pow (v, 4.0) : 1.0 - std::pow (1.0 - v, 4.0));
            }
            const auto v = (x - xm) / (xe - xm);
            return ym + (ye - ym) * (s >= 0.0 ? 1.0 - std::pow (1.0 - v, 4.0) : std::pow (v, 4.0));
        }

        case PointMode::HalfSine:
        {
            double m;
            const auto e = bentExponent (m);
            const auto c = (1.0 - std::cos (M_PI * t)) / 2.0;
            return y1 + delta * shapedPower (c, e, m);
        }

        default:
            return -1.0;
    }
}
