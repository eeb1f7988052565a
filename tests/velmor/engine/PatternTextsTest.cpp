/*
 * Tests the text forms of patterns: point text with five values per point, including the
 * clear-tails flag, paint text with four values per point and no flag, numbers written like printf
 * %g, and readers that stop at the first incomplete or invalid group, clamp values and drop groups
 * holding nan or overflowing values. It also round-trips sequencer cells of eleven values per line
 * and checks the eight built-in paint pattern texts.
 */
#include "velmor/engine/PatternTexts.h"

#include <gtest/gtest.h>

namespace
{

// Builds a point with its id left at the default, so compared points differ only in the fields set
// here.
PatternPoint point (double x, double y, double tension, int type, bool clearTails = false)
{
    PatternPoint p;
    p.x = x;
    p.y = y;
    p.tension = tension;
    p.type = type;
    p.clearTails = clearTails;
    return p;
}

// Fields are compared exactly, and a point read from text must have id 0. The clear-tails flag is
// compared only when withFlags is set, because paint text does not carry it.
void expectSamePoints (const std::vector<PatternPoint>& a, const std::vector<PatternPoint>& b, bool withFlags)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].x, b[i].x) << i;
        EXPECT_EQ (a[i].y, b[i].y) << i;
        EXPECT_EQ (a[i].tension, b[i].tension) << i;
        EXPECT_EQ (a[i].type, b[i].type) << i;
        EXPECT_EQ (a[i].id, 0u) << i;
        if (withFlags)
            EXPECT_EQ (a[i].clearTails, b[i].clearTails) << i;
    }
}

// Six significant digits with trailing zeros dropped; exponent form is used below 1e-4 or from 1e6
// up. Example: 1234567 rounds to 1.23457e+06, while 123456 stays plain.
TEST (PatternTexts, NumbersAreWrittenLikePrintfG)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0" }, { 1.0, "1" }, { 0.5, "0.5" }, { -0.3, "-0.3" }, { 1e-05, "1e-05" },
        { 1.0 / 3.0, "0.333333" }, { 0.123456789, "0.123457" }, { 0.0001, "0.0001" },
        { 123456.0, "123456" }, { 1e6, "1e+06" }, { 1234567.0, "1.23457e+06" }, { 0.00003246, "3.246e-05" },
    };
    for (auto [value, text] : cases)
        EXPECT_EQ (formatPatternNumber (value), juce::String (text)) << value;
}

TEST (PatternTexts, PointTextsRoundTrip)
{
    const std::vector<std::vector<PatternPoint>> tables = {
        {},
        { point (0, 0, 0, 1) },
        { point (0.0625, 0, 0.376, 1), point (0.125, 1, -0.388, 1, true), point (0.125, 1, -0.388, 1, true) },
        { point (1e-08, 1, 0, 1), point (0.25, 0.586919, 0.2, 2), point (0.75, 0.00353246, -1, 8), point (1, 0.5, 1, 0) },
    };

    for (const auto& points : tables)
    {
        // The tables include an empty one and a pair of identical points. Both formats must give
        // back the same values.
        expectSamePoints (parsePatternPoints (pointsToText (points)), points, true);
        expectSamePoints (parsePaintPatternPoints (paintPointsToText (points)), points, false);
    }

    // Each value is followed by one space: x, y, tension, type, clear tails.
    EXPECT_EQ (pointsToText ({ point (0, 0, 0, 1) }), "0 0 0 1 0 ");
    // The flag is left out, and 1/3 is written with six significant digits.
    EXPECT_EQ (paintPointsToText ({ point (0.5, 1.0 / 3.0, -0.3, 2, true) }), "0.5 0.333333 -0.3 2 ");
}

TEST (PatternTexts, ReadersStopAtTheFirstIncompleteGroup)
{
    // Six values: one point with clear tails on; the half group is ignored.
    const auto one = parsePatternPoints ("0.25 0.5 0 1 1 0.75");
    ASSERT_EQ (one.size(), 1u);
    EXPECT_TRUE (one[0].clearTails);

    // Fourteen values: two complete groups of five.
    EXPECT_EQ (parsePatternPoints ("0 0 0 1 0\t0.5 1 0 1 0\r\n1 0 0 1").size(), 2u);
    // A clear-tails value other than 0 or 1 ends the text.
    EXPECT_EQ (parsePatternPoints ("0 0 0 1 0 0.5 1 0 1 2 1 0 0 1 0").size(), 1u);
    // A non-number ends it too; an integer field must be an integer.
    EXPECT_EQ (parsePatternPoints ("0 0 0 1 0 x 1 0 1 0").size(), 1u);
    // A type of 1.5 is not an integer, so not even the first group is read.
    EXPECT_EQ (parsePatternPoints ("0 0 0 1.5 0").size(), 0u);
    EXPECT_TRUE (parsePatternPoints ("").empty());
    // Any exponent or sign notation reads.
    const auto signs = parsePaintPatternPoints ("+2.5E-1 5e-1 -.5 +3 ");
    ASSERT_EQ (signs.size(), 1u);
    EXPECT_EQ (signs[0].x, 0.25);
    EXPECT_EQ (signs[0].tension, -0.5);
    EXPECT_EQ (signs[0].type, 3);
}

TEST (PatternTexts, ValuesReadAreBounded)
{
    const auto points = parsePatternPoints ("1.5 -2 -3 1 0 nan 0 0 1 0 0.5 1e999 0 1 0 0.2 0.3 1e300 4 0 1e-400 0 0 1 0");
    // Five groups are read. In the first, x 1.5 is clamped to 1, y -2 to 0 and tension -3 to -1.
    // The groups holding nan and 1e999 are skipped. In the fourth group, tension 1e300 is clamped
    // to 1. In the last, x 1e-400 reads as 0.
    ASSERT_EQ (points.size(), 3u);
    EXPECT_EQ (points[0].x, 1.0);
    EXPECT_EQ (points[0].y, 0.0);
    EXPECT_EQ (points[0].tension, -1.0);
    // The groups with nan and an overflowing value are dropped; reading goes on.
    EXPECT_EQ (points[1].x, 0.2);
    EXPECT_EQ (points[1].tension, 1.0);
    EXPECT_EQ (points[2].x, 0.0); // underflow reads as 0
}

TEST (PatternTexts, CellTextsRoundTripAndAreBounded)
{
    SequencerCell a;
    a.shape = a.shapeCopy = CellShape::PaintPattern;
    a.paintIndex = 7;
    a.flip = true;
    a.x1 = 0.25;
    a.x2 = 0.5;
    a.top = 0.1;
    a.bottom = 0.9;
    a.attackTension = -0.5;
    a.releaseTension = 0.25;
    a.skew = 0.125;
    SequencerCell b;
    b.x1 = -0.125;
    b.x2 = 0.125;

    const std::vector<SequencerCell> cells { a, b };
    const auto text = cellsToText (cells);
    // The values per line are shape, shape copy, paint index, flip, x1, x2, top, bottom, attack
    // tension, release tension and skew. The default cell's shape is written as 3, which reads
    // back as RampDown.
    EXPECT_EQ (text, "6 6 7 1 0.25 0.5 0.1 0.9 -0.5 0.25 0.125\n3 3 0 0 -0.125 0.125 0 1 0 0 0\n");
    const auto back = parseSequencerCells (text);
    EXPECT_TRUE (cellsEqual (back, cells));
    EXPECT_EQ (back[1].shapeCopy, CellShape::RampDown);

    // A half-written last cell is dropped.
    EXPECT_EQ (parseSequencerCells (text + "5 5 0 0 0 0.5 0").size(), 2u);

    // In the first line, x1 is clamped to -1, x2 to 2, top to 0, bottom to 1, both tensions to ±1
    // and skew to 1. The line with inf is dropped, so bounded[1] is the third line, whose flip is
    // 1.
    const auto bounded = parseSequencerCells ("3 3 99 0 -5 7 -1 2 -3 3 9\n3 3 0 0 inf 1 0 1 0 0 0\n2 2 0 1 0 1 0 1 0 0 0\n");
    ASSERT_EQ (bounded.size(), 2u);
    EXPECT_EQ (bounded[0].paintIndex, 99); // kept; it renders as an empty cell
    EXPECT_EQ (bounded[0].x1, -1.0);
    EXPECT_EQ (bounded[0].x2, 2.0);
    EXPECT_EQ (bounded[0].top, 0.0);
    EXPECT_EQ (bounded[0].bottom, 1.0);
    EXPECT_EQ (bounded[0].attackTension, -1.0);
    EXPECT_EQ (bounded[0].releaseTension, 1.0);
    EXPECT_EQ (bounded[0].skew, 1.0);
    EXPECT_TRUE (bounded[1].flip);
}

TEST (PatternTexts, BuiltInPaintPatterns)
{
    const char* const expected[] = {
        "0 1 0 1 0 1 0 0 1 0 ",
        "0.005 1 0 1 0 0.995 0 0 1 0 ",
        "0 1 0 1 0 0.5 0 0 1 0 1 1 0 1 0 ",
        "0.005 1 0 3 0 0.995 0 0 1 0 ",
        "0 1 -0.3 1 0 0.5 0 -0.3 1 0 1 1 0 1 0 ",
        "0.005 1 0.35 2 0 0.995 0 0 1 0 ",
        "0.25 1 0.2 2 0 0.75 0 0.2 2 0 ",
        "0 1 0 1 0 0 0 -0.25 1 0 0.25 1 0 1 0 0.25 0.375 -0.25 1 0 0.5 1 0 1 0 0.5 0 -0.25 1 0 "
        "0.75 1 0 1 0 0.75 0.375 -0.25 1 0 1 1 0 1 0 ",
    };

    const auto& texts = getDefaultPaintPatterns();
    ASSERT_EQ (texts.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (texts[i], juce::String (expected[i])) << i;

    // Text 7: nine points with vertical jumps at 0, 0.25, 0.5 and 0.75.
    const auto points = parsePatternPoints (texts[7]);
    // Text 7 has 45 values, which is nine groups of five.
    ASSERT_EQ (points.size(), 9u);
    int jumps = 0;
    // A jump is two neighbouring points with the same x. The k-th jump found must sit at 0.25 × k.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i].x == points[i + 1].x)
            EXPECT_EQ (points[i].x, 0.25 * jumps++);
    EXPECT_EQ (jumps, 4);
}

} // namespace
