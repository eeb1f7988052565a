/*
 * Tests the envelope pattern engine: the shape formulas that evaluate one segment, how global
 * tension bends segments, segment building with wraparound past the cycle's ends, clear-tails
 * flags and crossing detection, point edits with undo and redo, level rescaling, random patterns,
 * and evaluation running alongside rebuilds. Most tests use the same order of calls: insert
 * points, call buildSegments, then read values or segments. getValueAt with true as its second
 * argument also records the last x and whether a flagged segment was just entered. The helpers
 * fill and expectPoints keep the point tables short, and a row of P lists only the fields that
 * differ from their defaults.
 */
#include "velmor/engine/Pattern.h"

#include "common/dsp/Random15.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{

// Compact point description for the tables: a row that gives only {x, y} is a Curve point with
// tension 0 and no clear-tails flag.
struct P
{
    double x, y, tension = 0.0;
    PointMode type = PointMode::Curve;
    bool clearTails = false;
};

// Inserts every point first and builds the segments once at the end, so a value read afterwards
// reflects the whole table.
void fill (Pattern& pattern, std::initializer_list<P> points)
{
    for (const auto& p : points)
        pattern.insertPoint (p.x, p.y, p.tension, (int) p.type, false, p.clearTails);
    pattern.buildSegments();
}

// Checks x to 1e-15 and y to 1e-12, because rescaled y values carry rounding error; tension and
// type must match exactly, and clear-tails flags are not compared.
void expectPoints (const Pattern& pattern, std::initializer_list<P> expected)
{
    const auto points = pattern.getPointsCopy();
    ASSERT_EQ (points.size(), expected.size());
    size_t i = 0;
    for (const auto& e : expected)
    {
        EXPECT_NEAR (points[i].x, e.x, 1e-15) << i;
        EXPECT_NEAR (points[i].y, e.y, 1e-12) << i;
        EXPECT_DOUBLE_EQ (points[i].tension, e.tension) << i;
        EXPECT_EQ (points[i].type, (int) e.type) << i;
        ++i;
    }
}

// A segment spanning x 0 to 1 that goes from y1 to y2 with no clear-tails flag. At x = t its value
// is y1 + (y2 - y1) times the shaped t, so with the defaults the result is the shape itself.
PatternSegment unitSegment (PointMode type, double tension, double y1 = 0.0, double y2 = 1.0)
{
    return { 0.0, 1.0, y1, y2, tension, (int32_t) type, false };
}

// 1.1^25 and 1.1^50: the exponents at |m| = 0.5 and |m| = 1.
constexpr double exponentHalf = 10.834705943388395;
// exponentFull is exponentHalf squared, because 50 = 2 × 25.
constexpr double exponentFull = 117.39085287969579;

// One sample of one shape: the segment type and own tension, the x to evaluate at, and the value
// expected there; name is reported on failure.
struct ShapeCase
{
    const char* name;
    PointMode type;
    double tension, x, expected;
};

// A segment from y 0 at x 0 to y 1 at x 1 (a falling level, so the global tension adds).
// Values worked from the shape formulas by hand.
const ShapeCase shapeCases[] = {
    { "hold keeps y1", PointMode::Hold, 0.0, 0.7, 0.0 },
    { "hold keeps y1 at its end", PointMode::Hold, 0.0, 1.0, 0.0 },
    { "curve at 0 is a line", PointMode::Curve, 0.0, 0.25, 0.25 },
    { "curve at 0.5 is t^1.1^25", PointMode::Curve, 0.5, 0.5, std::pow (0.5, exponentHalf) },
    { "curve at -0.5 eases out", PointMode::Curve, -0.5, 0.5, 1.0 - std::pow (0.5, exponentHalf) },
    { "curve at 1 is t^117.39", PointMode::Curve, 1.0, 0.9, std::pow (0.9, exponentFull) },
    { "s-curve at 0 is a line", PointMode::SCurve, 0.0, 0.25, 0.25 },
    { "s-curve first half eases in", PointMode::SCurve, 0.5, 0.25, 0.5 * std::pow (0.5, exponentHalf) },
    { "s-curve second half eases out", PointMode::SCurve, 0.5, 0.75, 0.5 + 0.5 * (1.0 - std::pow (0.5, exponentHalf)) },
    { "s-curve negative first half", PointMode::SCurve, -0.5, 0.25, 0.5 * (1.0 - std::pow (0.5, exponentHalf)) },
    { "s-curve negative second half", PointMode::SCurve, -0.5, 0.75, 0.5 + 0.5 * std::pow (0.5, exponentHalf) },
    { "pulse at 0: first half y1", PointMode::Pulse, 0.0, 0.25, 0.0 },
    { "pulse at 0: second half y2", PointMode::Pulse, 0.0, 0.75, 1.0 },
    { "pulse end is y2", PointMode::Pulse, 0.3, 1.0, 1.0 },
    // 25 pulses of width 0.04; negative tension starts each pulse at y2.
    { "pulse negative starts at y2", PointMode::Pulse, -0.5, 0.01, 1.0 },
    { "pulse negative second half y1", PointMode::Pulse, -0.5, 0.03, 0.0 },
    { "wave at 0 is a half cosine", PointMode::Wave, 0.0, 0.25, 0.5 - 0.5 * std::cos (M_PI * 0.25) },
    // n = 5: nine half cycles, the first ends at t = 1/9.
    { "wave at 0.2 has nine half cycles", PointMode::Wave, 0.2, 1.0 / 9.0, 1.0 },
    { "triangle at 0 is a line", PointMode::Triangle, 0.0, 0.3, 0.3 },
    // n = 2: three straight half periods, peaks at 1/3, back to y1 at 2/3.
    { "triangle at 0.1 peaks at a third", PointMode::Triangle, 0.1, 1.0 / 3.0, 1.0 },
    { "triangle at 0.1 returns at two thirds", PointMode::Triangle, 0.1, 2.0 / 3.0, 0.0 },
    { "stairs at 0: first step y1", PointMode::Stairs, 0.0, 0.3, 0.0 },
    { "stairs at 0: second step y2", PointMode::Stairs, 0.0, 0.6, 1.0 },
    // n = 6: step k = 3 of 5 rises.
    { "stairs at 0.2", PointMode::Stairs, 0.2, 0.5, 0.6 },
    // n = 6: ceil(0.5 / 0.2) = 3 steps of 1/6.
    { "stairs at -0.2", PointMode::Stairs, -0.2, 0.5, 0.5 },
    { "stairs at -0.2 starts at y1", PointMode::Stairs, -0.2, 0.0, 0.0 },
    { "stairs end is y2", PointMode::Stairs, -0.2, 1.0, 1.0 },
    { "smooth stairs first half", PointMode::SmoothStairs, 0.0, 0.25, 0.5 * 0.0625 },
    { "smooth stairs second half", PointMode::SmoothStairs, 0.0, 0.75, 0.5 + 0.5 * (1.0 - 0.0625) },
    { "smooth stairs rounded", PointMode::SmoothStairs, -0.01, 0.25, 0.5 * (1.0 - 0.0625) },
    { "half sine at 0", PointMode::HalfSine, 0.0, 0.25, (1.0 - std::cos (M_PI * 0.25)) / 2.0 },
    { "half sine at 0.5", PointMode::HalfSine, 0.5, 0.25, std::pow ((1.0 - std::cos (M_PI * 0.25)) / 2.0, exponentHalf) },
    { "unknown type", (PointMode) 9, 0.0, 0.5, -1.0 },
};

// Global tension is all zeros and dual is off, so only each segment's own tension shapes the
// value. Example: Curve at tension 0.5 and x 0.5 gives 0.5^10.83, about 0.00055.
TEST (Pattern, ShapesFollowTheirFormulas)
{
    for (const auto& c : shapeCases)
        EXPECT_NEAR (PatternCurve::evaluateSegment (unitSegment (c.type, c.tension), c.x, { 0.0, 0.0, 0.0, false }),
                     c.expected, 1e-12) << c.name;
}

// A segment whose start and end are both x 0.5 must give its end y of 0.7, not 0.2 or a shaped
// value, for each of the nine type numbers 0 to 8, even with tension 0.4.
TEST (Pattern, ZeroWidthSegmentsYieldTheirEnd)
{
    for (int type = 0; type <= 8; ++type)
        EXPECT_EQ (PatternCurve::evaluateSegment ({ 0.5, 0.5, 0.2, 0.7, 0.4, type, false }, 0.5, { 0.0, 0.0, 0.0, false }), 0.7)
            << type;
}

// The third check below shows that with dual on, the first field (0.9) has no effect and the
// second field (0.5) sets the bend of a rising segment.
TEST (Pattern, GlobalTensionBendsRisingAndFallingSegmentsOppositely)
{
    // Rising level (y 1 -> 0) with global tension 0.5: m = -0.5, u = 1 - (1 - t)^e.
    const auto rising = unitSegment (PointMode::Curve, 0.0, 1.0, 0.0);
    // Trace: with m = -0.5, u at t 0.5 is 1 - 0.5^e, and the value y1 + (y2 - y1)u = 1 - u is
    // 0.5^e.
    EXPECT_NEAR (PatternCurve::evaluateSegment (rising, 0.5, { 0.5, 0.0, 0.0, false }), std::pow (0.5, exponentHalf), 1e-12);
    // Falling level with the same global tension: m = +0.5.
    EXPECT_NEAR (PatternCurve::evaluateSegment (unitSegment (PointMode::Curve, 0.0), 0.5, { 0.5, 0.0, 0.0, false }),
                 std::pow (0.5, exponentHalf), 1e-12);
    // Dual: attack for rising, release for falling; the plain tension is ignored.
    EXPECT_NEAR (PatternCurve::evaluateSegment (rising, 0.5, { 0.9, 0.5, 0.0, true }), std::pow (0.5, exponentHalf), 1e-12);
    // With dual on, the third field (-0.5) bends this falling segment, giving u = 1 - 0.5^e, and
    // the value 0 + u is returned directly.
    EXPECT_NEAR (PatternCurve::evaluateSegment (unitSegment (PointMode::Curve, 0.0), 0.5, { 0.9, 0.0, -0.5, true }),
                 1.0 - std::pow (0.5, exponentHalf), 1e-12);
    // Own tension plus global is limited to 1.
    EXPECT_NEAR (PatternCurve::evaluateSegment (unitSegment (PointMode::Curve, 0.8), 0.9, { 0.5, 0.0, 0.0, false }),
                 std::pow (0.9, exponentFull), 1e-12);
}

// A pattern with no points reads 0.5 everywhere. One point makes a flat line at its own y before,
// at and after its x, whatever its Pulse type and 0.7 tension.
TEST (Pattern, EmptyAndSinglePointPatternsAreFlat)
{
    Pattern empty (0);
    empty.buildSegments();
    EXPECT_EQ (empty.getValueAt (0.3, false), 0.5);

    Pattern single (0);
    fill (single, { { 0.4, 0.2, 0.7, PointMode::Pulse } });
    for (auto x : { 0.0, 0.4, 0.9, 1.0 })
        EXPECT_DOUBLE_EQ (single.getValueAt (x, false), 0.2) << x;
}

// Two points give three segments: the middle one, one leading in from the last point shifted back
// by 1, and one leading out to the first point shifted forward by 1.
TEST (Pattern, SegmentsWrapAroundTheCycle)
{
    Pattern pattern (0);
    fill (pattern, { { 0.25, 0.2 }, { 0.75, 0.8 } });
    const auto segments = pattern.getSegments();
    ASSERT_EQ (segments.size(), 3u);
    EXPECT_DOUBLE_EQ (segments[0].x1, -0.25);
    EXPECT_DOUBLE_EQ (segments[0].y1, 0.8);
    EXPECT_DOUBLE_EQ (segments[2].x2, 1.25);
    EXPECT_DOUBLE_EQ (segments[2].y2, 0.2);
    // Before the first point: halfway from the last point (0.8) to the first (0.2).
    EXPECT_NEAR (pattern.getValueAt (0.0, false), 0.5, 1e-12);
    // x 0.9 lies on the last segment, which runs from 0.75 to 1.25 and from y 0.8 to 0.2: t = 0.15
    // / 0.5 = 0.3, so the value is 0.62.
    EXPECT_NEAR (pattern.getValueAt (0.9, false), 0.8 - 0.6 * 0.3, 1e-12);
    // NaN and x outside the cycle both return -1.
    EXPECT_EQ (pattern.getValueAt (std::nan (""), false), -1.0);
    EXPECT_EQ (pattern.getValueAt (5.0, false), -1.0);
}

TEST (Pattern, ClearTailsMoveOffZeroWidthSegments)
{
    // A run of two flagged jumps at 0.5 hands the flag to the first wide segment.
    Pattern run (0);
    // Five points give six segments: two wrap segments and four between neighbours. Segments 2 and
    // 3 start at the two flagged points at 0.5 and have zero width; segment 4, from 0.5 to 0.8, is
    // the first wide one.
    fill (run, { { 0.2, 0.0 }, { 0.5, 1.0, 0, PointMode::Curve, true }, { 0.5, 0.0, 0, PointMode::Curve, true },
                 { 0.5, 1.0 }, { 0.8, 0.0 } });
    const auto s = run.getSegments();
    ASSERT_EQ (s.size(), 6u);
    const bool expected[] = { false, false, true, true, true, false };
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ (s[i].clearTails, expected[i]) << i;

    // A flagged jump as the last segment hands its flag to the first.
    Pattern last (0);
    // The points at 0 and 1 make both wrap segments zero-width. Segment 2 starts at the flagged
    // point at x 1, and segment 0 carries the flag as well.
    fill (last, { { 0.0, 0.0 }, { 1.0, 1.0, 0, PointMode::Curve, true } });
    const auto w = last.getSegments();
    ASSERT_EQ (w.size(), 3u);
    EXPECT_TRUE (w[0].clearTails);
    EXPECT_FALSE (w[1].clearTails);
    EXPECT_TRUE (w[2].clearTails);
}

// The flag is recomputed on each updating read: it is true only for the read that moves from
// before x 0.5 to after it, and false again at 0.7 within the same segment.
TEST (Pattern, CrossingIsReportedOnlyWhenEnteringFromBefore)
{
    Pattern pattern (0);
    fill (pattern, { { 0.0, 1.0 }, { 0.5, 0.0, 0, PointMode::Curve, true } });

    pattern.getValueAt (0.4, true);
    EXPECT_FALSE (pattern.crossedClearTails.load());
    pattern.getValueAt (0.6, true);
    EXPECT_TRUE (pattern.crossedClearTails.load());
    pattern.getValueAt (0.7, true);
    EXPECT_FALSE (pattern.crossedClearTails.load());
    pattern.getValueAt (0.6, false); // no update: neither flag nor last x change
    EXPECT_EQ (pattern.lastX(), 0.7);
    // An out-of-range x returns before any update, so the last x stays at 0.7.
    pattern.getValueAt (5.0, true);
    EXPECT_EQ (pattern.lastX(), 0.7);
}

TEST (Pattern, AnEvaluationLandingOnAFlaggedPointOrWrappingIntoItEntersItOnce)
{
    // Points at 0 and 0.5, both flagged. x landing exactly on 0.5 belongs to the segment that
    // ends there, yet enters the one that starts there; the cycle's end wraps into x 0.
    Pattern pattern (0);
    fill (pattern, { { 0.0, 1.0, 0, PointMode::Curve, true }, { 0.5, 0.0, 0, PointMode::Curve, true } });
    const std::pair<double, bool> reads[] = { { 0.45, false }, { 0.5, true }, { 0.55, false },
                                              { 0.95, false }, { 0.0, true }, { 0.05, false } };
    // Trace: 0.45 to 0.5 lands on the flagged point; 0.95 to 0.0 wraps into the flagged point at
    // 0. Each of the two entries reports true for one read only.
    for (const auto& [x, entered] : reads)
    {
        pattern.getValueAt (x, true);
        EXPECT_EQ (pattern.crossedClearTails.load(), entered) << x;
    }
}

// One edit applied to the three starting points, and the points it must leave.
struct EditCase
{
    const char* name;
    std::function<void (Pattern&)> edit;
    std::vector<P> expected;
};

TEST (Pattern, EditsGiveTheirPointsAndUndoRedoRestoreThem)
{
    // Worked rotate by 0.25: x 0 moves to 0.25, x 0.5 to 0.75, and x 1 to 1.25, which wraps to
    // 0.25. The two points that meet there sit 1e-9 apart, with the wrapped Hold point first.
    // Double halves x and repeats the points, so x 0.5 appears twice.
    const std::vector<EditCase> cases = {
        { "invert", [] (Pattern& p) { p.invert(); },
          { { 0, 0, 0.2 }, { 0.5, 1, 0.4, PointMode::SCurve }, { 1, 0, 0, PointMode::Hold } } },
        // Order reversed, x mirrored, each point takes the negated tension and type of the next.
        { "reverse", [] (Pattern& p) { p.reverse(); },
          { { 0, 1, -0.4, PointMode::SCurve }, { 0.5, 0, -0.2 }, { 1, 1, -0.0, PointMode::Hold } } },
        { "rotate", [] (Pattern& p) { p.rotate (0.25); },
          { { 0.25 - 1e-9, 1, 0, PointMode::Hold }, { 0.25 + 1e-9, 1, 0.2 }, { 0.75, 0, 0.4, PointMode::SCurve } } },
        { "double", [] (Pattern& p) { p.doublePattern(); },
          { { 0, 1, 0.2 }, { 0.25, 0, 0.4, PointMode::SCurve }, { 0.5, 1, 0, PointMode::Hold },
            { 0.5, 1, 0.2 }, { 0.75, 0, 0.4, PointMode::SCurve }, { 1, 1, 0, PointMode::Hold } } },
        { "remove range includes both ends", [] (Pattern& p) { p.removePointsInRange (0.5, 1.0); }, { { 0, 1, 0.2 } } },
        { "remove point", [] (Pattern& p) { p.removePoint (1); }, { { 0, 1, 0.2 }, { 1, 1, 0, PointMode::Hold } } },
        { "insert sorted", [] (Pattern& p) { EXPECT_EQ (p.insertPoint (0.25, 0.5, 0, 1, true, false), 1); },
          { { 0, 1, 0.2 }, { 0.25, 0.5 }, { 0.5, 0, 0.4, PointMode::SCurve }, { 1, 1, 0, PointMode::Hold } } },
        { "clear", [] (Pattern& p) { p.clear(); }, {} },
        { "triangle", [] (Pattern& p) { p.buildTriangle(); }, { { 0, 1 }, { 0.5, 0 }, { 1, 1 } } },
        { "sine", [] (Pattern& p) { p.buildSine(); },
          { { 0.25 - 1e-9, 1, 0, PointMode::HalfSine }, { 0.25 + 1e-9, 1, 0, PointMode::HalfSine },
            { 0.75, 0, 0, PointMode::HalfSine } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Pattern pattern (0);
        fill (pattern, { { 0, 1, 0.2 }, { 0.5, 0, 0.4, PointMode::SCurve }, { 1, 1, 0, PointMode::Hold } });
        const auto before = pattern.getPointsCopy();

        // The undo point is taken before the edit, so undo returns to before and redo returns to
        // after.
        pattern.createUndoPoint();
        c.edit (pattern);
        const auto after = pattern.getPointsCopy();
        ASSERT_EQ (after.size(), c.expected.size());
        for (size_t i = 0; i < after.size(); ++i)
        {
            EXPECT_NEAR (after[i].x, c.expected[i].x, 1e-15) << i;
            EXPECT_DOUBLE_EQ (after[i].y, c.expected[i].y) << i;
            EXPECT_DOUBLE_EQ (after[i].tension, c.expected[i].tension) << i;
            EXPECT_EQ (after[i].type, (int) c.expected[i].type) << i;
        }

        pattern.undo();
        EXPECT_TRUE (pointsEqual (pattern.getPointsCopy(), before));
        pattern.redo();
        EXPECT_TRUE (pointsEqual (pattern.getPointsCopy(), after));
    }
}

// With one point at y 0.2 and one at 0.6, the line between them averages y 0.4 over the cycle.
// Clear leaves a flat line at that mean.
TEST (Pattern, ClearKeepsTheMeanLevelAndHistoryMovesAreNoOpsWhenEmpty)
{
    Pattern pattern (0);
    fill (pattern, { { 0, 0.2 }, { 0.5, 0.6 } });
    pattern.clear();
    pattern.buildSegments();
    EXPECT_NEAR (pattern.getValueAt (0.3, false), 0.4, 1e-12);
    // The average level is 1 minus the mean y, so a mean y of 0.4 reads as level 0.6.
    EXPECT_NEAR (pattern.getAverageLevel(), 0.6, 1e-12);

    // With nothing to undo or redo, the version counter must not move.
    const auto version = pattern.version.load();
    pattern.undo();
    pattern.redo();
    EXPECT_EQ (pattern.version.load(), version);
}

TEST (Pattern, UndoKeepsAtMostOneHundredAndOneSteps)
{
    Pattern pattern (0);
    for (int i = 0; i < 102; ++i)
    {
        pattern.insertPoint (i / 200.0, 0.5, 0, 1, false, false);
        pattern.createUndoPoint();
    }
    // 102 undo points were made, each holding one more point than the last (1 up to 102), so
    // keeping 101 drops the first one.
    ASSERT_EQ (pattern.getUndoSteps().size(), 101u);
    // The oldest step (one point) was dropped; the oldest kept holds two.
    EXPECT_EQ (pattern.getUndoSteps().front().size(), 2u);
}

// The target has another index (12) and its own points, yet paste replaces them with the source's
// points and bumps its version.
TEST (Pattern, CopyAndPasteGoThroughTheSharedClipboard)
{
    Pattern source (0), target (12);
    fill (source, { { 0.1, 0.3 }, { 0.6, 0.9 } });
    fill (target, { { 0.0, 0.0 } });
    source.copy();
    const auto version = target.version.load();
    target.paste();
    EXPECT_TRUE (pointsEqual (target.getPointsCopy(), source.getPointsCopy()));
    EXPECT_NE (target.version.load(), version);
}

TEST (Pattern, LevelChangesScaleFromTheBackup)
{
    Pattern pattern (0);
    // Mean y 0.25 is level 0.75. Level 0.5 asks for mean y 0.5: 0.25 + 0.75 / 3 = 0.5.
    fill (pattern, { { 0, 0.0 }, { 0.5, 0.5 } }); // mean y 0.25
    pattern.setAverageLevel (0.5); // towards the bottom: y = b + (1 - b) / 3
    expectPoints (pattern, { { 0, 1.0 / 3.0 }, { 0.5, 0.5 + 0.5 / 3.0 } });
    // Level 0.9 asks for mean y 0.1 = 0.4 × 0.25, scaled from the original points and not from the
    // previous result.
    pattern.setAverageLevel (0.9); // towards the top, from the backup: y = 0.4 b
    expectPoints (pattern, { { 0, 0.0 }, { 0.5, 0.2 } });

    Pattern a (0), b (0);
    fill (a, { { 0, 0.1 }, { 0.3, 0.7 }, { 0.6, 0.4 } });
    fill (b, { { 0, 0.1 }, { 0.3, 0.7 }, { 0.6, 0.4 } });
    // a goes through level 0.2 before 0.7, while b goes straight to 0.7. Because each rescale
    // starts from the backup, the final y values must match exactly.
    a.setAverageLevel (0.2);
    a.setAverageLevel (0.7);
    b.setAverageLevel (0.7);
    const auto pa = a.getPointsCopy(), pb = b.getPointsCopy();
    for (size_t i = 0; i < pa.size(); ++i)
        EXPECT_DOUBLE_EQ (pa[i].y, pb[i].y) << i;
    EXPECT_NEAR (a.getAverageLevel(), 0.7, 1e-12);
}

// buildRandom(8) gives 8 inner points plus end points at x 0 and 1 that share a y. Inner point i
// lies within [(i - 1) / 8, i / 8], so the points come out sorted.
TEST (Pattern, RandomPatternsAreSortedAndInRange)
{
    Random15::shared().seed (7);
    Pattern pattern (0);
    pattern.buildRandom (8);
    const auto points = pattern.getPointsCopy();
    ASSERT_EQ (points.size(), 10u);
    EXPECT_EQ (points.front().x, 0.0);
    EXPECT_EQ (points.back().x, 1.0);
    EXPECT_EQ (points.front().y, points.back().y);
    for (size_t i = 1; i + 1 < points.size(); ++i)
    {
        EXPECT_GE (points[i].x, (i - 1) / 8.0);
        EXPECT_LE (points[i].x, i / 8.0);
        EXPECT_GE (points[i].y, 0.0);
        EXPECT_LE (points[i].y, 1.0);
        EXPECT_LE (points[i - 1].x, points[i].x);
    }

    // Reseeding the shared generator with the same value must repeat the same y values.
    Random15::shared().seed (7);
    Pattern again (0);
    again.buildRandom (8);
    const auto repeat = again.getPointsCopy();
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ (repeat[i].y, points[i].y);
}

// Two new patterns start with different versions, and each point gets a nonzero id that differs
// across patterns.
TEST (Pattern, PointIdsAndVersionsAreUniqueAcrossPatterns)
{
    Pattern a (0), b (1);
    EXPECT_NE (a.version.load(), b.version.load());
    a.insertPoint (0.1, 0, 0, 1, false, false);
    b.insertPoint (0.1, 0, 0, 1, false, false);
    EXPECT_NE (a.getPointsCopy()[0].id, 0u);
    EXPECT_NE (a.getPointsCopy()[0].id, b.getPointsCopy()[0].id);
}

// The reader evaluates with updates on while the main thread inserts, removes and rebuilds 500
// times. Every y the points ever take lies within [0, 1], so any value outside that range fails,
// including the -1 returned for a bad x.
TEST (Pattern, EvaluationRunsAlongsideRebuilds)
{
    Pattern pattern (0);
    fill (pattern, { { 0.0, 1.0 }, { 0.5, 0.0 } });
    std::atomic<bool> stop { false };
    std::thread reader ([&]
    {
        double x = 0.0;
        while (! stop.load())
        {
            const auto y = pattern.getValueAt (x, true);
            EXPECT_GE (y, 0.0);
            EXPECT_LE (y, 1.0);
            // fmod keeps x in [0, 1), so every read is in range.
            x = std::fmod (x + 0.01, 1.0);
        }
    });

    for (int i = 0; i < 500; ++i)
    {
        pattern.insertPoint (0.25, 0.5, 0, 1, true, false);
        pattern.buildSegments();
        pattern.removePointsInRange (0.2, 0.3);
        pattern.buildSegments();
    }
    stop = true;
    reader.join();
}

TEST (Pattern, OfTwoRebuildsOnTwoThreadsTheNewerPointsStayInstalled)
{
    // A rebuild of 20000 points starts on one thread; meanwhile another thread replaces them
    // with three and rebuilds, which is done long before the first. Where the second took its
    // copy after the first, its curve is the newer one and must stay; in the other order both
    // copies hold the three points. Either way the curve ends as the points are: four
    // segments for three points.
    std::vector<PatternPoint> many (20000), few (3);
    for (size_t i = 0; i < many.size(); ++i)
        many[i].x = (double) i / (double) many.size();
    for (size_t i = 0; i < few.size(); ++i)
        few[i].x = (double) i / (double) few.size();

    Pattern pattern (0);
    // Counts the trials whose final segment count differs from few.size() + 1 = 4.
    int stale = 0;
    for (int trial = 0; trial < 10; ++trial)
    {
        pattern.setPoints (many);
        std::atomic<bool> started { false };
        std::thread slow ([&]
        {
            started = true;
            pattern.buildSegments();
        });
        // Waits until the slow thread is running before replacing the points, so the two rebuilds
        // overlap in either order.
        while (! started)
            std::this_thread::yield();
        pattern.setPoints (few);
        pattern.buildSegments();
        slow.join();
        if (pattern.getSegments().size() != few.size() + 1)
            ++stale;
    }
    EXPECT_EQ (stale, 0) << "curves older than their points, of 10";
}

} // namespace
