/*
 * Turns a pattern's sorted points into segments covering the cycle, and evaluates them.
 * buildSegments wraps the last and first points around the cycle and moves clear-tails flags off
 * segments too narrow to hit. findClearTailsStarts gathers the flagged starts as sorted cycle
 * positions for clearsTailsBetween. valueAt bisects the segments and passes the one holding x to
 * evaluateSegment, which shapes the move from y1 to y2 by the segment's type, its own tension and
 * the global tension.
 */
#include "velmor/engine/PatternCurve.h"

#include "velmor/engine/PointMode.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double narrowSegmentWidth = 1e-5;   // a narrower flagged segment hands its flag on
constexpr double tensionExponentBase = 1.1;   // e = 1.1^|50 m|
constexpr double tensionExponentScale = 50.0;

// Counts grow with the square of the tension; the tension is bounded first so that a stray
// value can never overflow the integer conversion.
int countFromTension (double s, double scale, double offset)
{
    // For example, s 0.5 with scale 100 and offset 0 gives floor(25) = 25. A NaN or infinite
    // tension counts as 0.
    const auto bounded = std::isfinite (s) ? std::clamp (s, -1.0, 1.0) : 0.0;
    return (int) std::floor (scale * bounded * bounded + offset);
}

double shapedPower (double t, double e, double m)
{
    // With m >= 0 the move starts slowly (t^e), with m < 0 it starts fast (1 - (1 - t)^e); with e
    // 1 both give a straight line.
    return m >= 0.0 ? std::pow (t, e) : 1.0 - std::pow (1.0 - t, e);
}

PatternPoint edgePoint (double x, double y)
{
    PatternPoint p;
    p.x = x;
    p.y = y;
    return p;
}
} // namespace

std::vector<PatternSegment> PatternCurve::buildSegments (const std::vector<PatternPoint>& points, double flatY)
{
    std::vector<PatternSegment> segments;
    segments.reserve (points.size() + 1);

    auto add = [&segments] (const PatternPoint& a, const PatternPoint& b)
    {
        segments.push_back ({ a.x, b.x, a.y, b.y, a.tension, a.type, a.clearTails });
    };

    if (points.empty())
    {
        // The flat segment spans -1..2, wider than the cycle, so an x slightly outside 0..1 still
        // finds it.
        add (edgePoint (-1.0, flatY), edgePoint (2.0, flatY));
        return segments;
    }

    if (points.size() == 1)
    {
        const auto& only = points.front();
        add (edgePoint (-1.0, only.y), only);
        add (only, edgePoint (2.0, only.y));
        return segments;
    }

    // The last point moved one cycle back leads into the first, and the first moved one
    // cycle on follows the last: the cycle wraps around.
    auto before = points.back();
    auto after = points.front();
    // The wrapped copies drop their id and flag, so a flagged point's flag stays on its own
    // segment only.
    before.id = after.id = 0;
    before.clearTails = after.clearTails = false;
    before.x -= 1.0;
    after.x += 1.0;

    add (before, points.front());
    for (size_t i = 0; i + 1 < points.size(); ++i)
        add (points[i], points[i + 1]);
    add (points.back(), after);

    // A flagged jump is too narrow for any sample to land in, so its flag moves to the next
    // segment; walking forward hands a run of narrow flags on to the first wide one.
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].clearTails && segments[i].x2 - segments[i].x1 < narrowSegmentWidth)
            segments[(i + 1) % segments.size()].clearTails = true;

    return segments;
}

std::vector<double> PatternCurve::findClearTailsStarts (const std::vector<PatternSegment>& segments)
{
    std::vector<double> starts;
    for (const auto& segment : segments)
        if (segment.clearTails && std::isfinite (segment.x1))
            starts.push_back (cyclePosition (segment.x1));
    std::sort (starts.begin(), starts.end());
    return starts;
}

double PatternCurve::cyclePosition (double x) noexcept
{
    const auto position = x - std::floor (x);
    // A hair below a whole number of cycles comes out as 1.0: that is the cycle's start.
    return position < 1.0 ? position : 0.0;
}

bool PatternCurve::clearsTailsBetween (double from, double to, bool fromIncluded) const noexcept
{
    const auto begin = clearTailsStarts.begin(), end = clearTailsStarts.end();
    auto startsIn = [&] (double low, bool lowIncluded, double high)
    {
        const auto first = lowIncluded ? std::lower_bound (begin, end, low) : std::upper_bound (begin, end, low);
        return first != end && *first <= high;
    };
    if (from <= to)
        return startsIn (from, fromIncluded, to);
    // A wrapped span, for example 0.9 to 0.1, is checked as after 0.9 up to 1.0, then 0.0
    // (included) up to 0.1.
    return startsIn (from, fromIncluded, 1.0) || startsIn (0.0, true, to);
}

double PatternCurve::valueAt (const std::vector<PatternSegment>& segments, double x, const GlobalTension& global,
                              const PatternSegment** found) noexcept
{
    if (found != nullptr)
        *found = nullptr;
    // NaN has to be caught here because every comparison with it is false, so the bisection would
    // take the first midpoint segment as holding it.
    if (std::isnan (x))
        return -1.0;

    // The bisection needs segments that are sorted and touching. An x on a shared endpoint lands
    // in whichever of the two segments the search reaches first.
    int lo = 0, hi = (int) segments.size() - 1;
    while (lo <= hi)
    {
        const auto mid = (lo + hi) / 2;
        const auto& segment = segments[(size_t) mid];
        if (x < segment.x1)
            hi = mid - 1;
        else if (x > segment.x2)
            lo = mid + 1;
        else
        {
            if (found != nullptr)
                *found = &segment;
            return evaluateSegment (segment, x, global);
        }
    }
    return -1.0;
}

double PatternCurve::evaluateSegment (const PatternSegment& seg, double x, const GlobalTension& global) noexcept
{
    const auto x1 = seg.x1, x2 = seg.x2, y1 = seg.y1, y2 = seg.y2;
    // A zero-width segment is a jump and gives its end value; this also keeps t from dividing by
    // zero.
    if (x1 == x2)
        return y2;

    const auto t = (x - x1) / (x2 - x1);
    const auto delta = y2 - y1;
    const auto s = seg.tension;

    auto bentExponent = [&] (double& m)
    {
        const bool rising = y1 > y2; // y falls as the level rises
        const auto g = global.dual ? (rising ? -global.attack : global.release)
                                   : (rising ? -global.tension : global.tension);
        // m is s + g bounded to -1..1, and e = 1.1^|50 m|. So m 0 gives e 1, a straight line, and
        // m 1 gives 1.1^50, about 117.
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
            // Gives floor(100 s^2) pulses, at least 1. For s >= 0 each period shows y1 in its
            // first half; for s < 0 it shows y2 there. x2 itself gives y2.
            const auto n = std::max (1, countFromTension (s, 100.0, 0.0));
            const auto p = (x2 - x1) / n;
            const auto r = p == 0.0 ? 0.0 : std::fmod (x - x1, p);
            const bool firstHalf = r < p / 2.0;
            return (firstHalf == (s >= 0.0)) ? y1 : y2;
        }

        case PointMode::Wave:
        {
            // (2n - 1) half cosines, where s 0 gives a single half cosine from y1 to y2. The count
            // is odd, so the wave always ends at y2.
            const auto n = countFromTension (s, 100.0, 1.0);
            return y1 + delta / 2.0 - (delta / 2.0) * std::cos ((2.0 * n - 1.0) * M_PI * t);
        }

        case PointMode::Triangle:
        {
            const auto n = countFromTension (s, 100.0, 1.0);
            // Has 2n - 1 straight legs. With n 1, q = t/2 and the value runs straight from y1 to
            // y2.
            const auto q = t * (2.0 * n - 1.0) / 2.0;
            return y1 + delta * 2.0 * std::abs (q - std::floor (q + 0.5));
        }

        case PointMode::Stairs:
        {
            if (x == x2)
                return y2;
            // There are at least 2 steps, because the s >= 0 branch divides by n - 1. For example,
            // n 2 gives y1 before the middle and y2 after. For s < 0, steps of delta / n count up
            // from just after x1.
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
            // Each of n steps moves by delta / n, easing in with a quartic in its first half and
            // out in its second. For s < 0 the pairing is swapped.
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
