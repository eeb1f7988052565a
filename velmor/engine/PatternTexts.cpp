/*
 * Converts pattern points and sequencer cells to and from text made of numbers separated by white
 * space. The writers format each real with formatPatternNumber and write one group of fields per
 * point or cell. The readers walk the text with a PatternTextReader, which hands out one token at
 * a time and marks each number as ok, nonFinite or failed. A failed field ends the whole parse and
 * keeps the groups read so far. A group holding a nonFinite real is still read to its end and then
 * dropped, so the next group starts on the right token. Kept values are clamped to their ranges
 * before they are stored.
 */
#include "velmor/engine/PatternTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
// With chars_format::general this precision gives %g-like text: 0.1234567 is written 0.123457 and
// 1.0 is written 1.
constexpr int significantDigits = 6;
constexpr double minCellX = -1.0; // rotated cells may reach one cycle out on either side
constexpr double maxCellX = 2.0;

bool isSpace (char c)
{
    // Only these four characters separate tokens; any other byte, a comma included, stays inside a
    // token and makes it fail to parse.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

double boundTension (double t)
{
    return std::clamp (t, -1.0, 1.0);
}

double boundCoordinate (double v)
{
    return std::clamp (v, 0.0, 1.0);
}


// Both point forms share this writer. Every field is followed by a space, so the text ends in a
// space, and an empty vector gives an empty string; the clear-tails flag is written as 1 or 0 only
// when asked for.
juce::String pointsText (const std::vector<PatternPoint>& points, bool withClearTails)
{
    juce::String text;
    for (const auto& p : points)
    {
        for (auto value : { p.x, p.y, p.tension })
            text << formatPatternNumber (value) << " ";
        text << p.type << " ";
        if (withClearTails)
            text << (p.clearTails ? 1 : 0) << " ";
    }
    return text;
}

// Every field of a group, the flag included, is read before the group is kept or dropped, so a
// group skipped for a nonFinite number still uses up its flag. A flag other than 0 or 1 ends the
// parse like a missing field.
std::vector<PatternPoint> parsePoints (const juce::String& text, bool withClearTails)
{
    using Result = PatternTextReader::Result;
    const auto utf8 = text.toStdString();
    PatternTextReader reader (utf8);
    std::vector<PatternPoint> points;

    for (;;)
    {
        PatternPoint p;
        const auto values = reader.readPointValues (p);
        if (values == Result::failed)
            break;

        if (withClearTails)
        {
            int flag = 0;
            if (reader.readInt (flag) != Result::ok || (flag != 0 && flag != 1))
                break;
            p.clearTails = flag == 1;
        }

        // nonFinite groups are dropped here: "inf 0 0 1 0 0.5 1 0 1 1" keeps only the second
        // point, with x 0.5, y 1, type 1 and clearTails true.
        if (values == Result::ok)
            points.push_back (p);
    }

    return points;
}
} // namespace

// The longest six-digit general form, such as -1.23457e-308, is 13 characters, so the 32-byte
// buffer holds it and written.ptr marks the end of the text.
juce::String formatPatternNumber (double value)
{
    char buffer[32];
    const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value,
                                        std::chars_format::general, significantDigits);
    return juce::String (buffer, (size_t) (written.ptr - buffer));
}

// Skips leading white space and returns the next run of non-space characters; the token is empty
// at the end of the text. A leading '+' is removed because std::from_chars rejects it, so "+0.5"
// reads as 0.5, while a lone "+" is kept and fails.
std::string_view PatternTextReader::nextToken()
{
    while (position < text.size() && isSpace (text[position]))
        ++position;
    const auto start = position;
    while (position < text.size() && ! isSpace (text[position]))
        ++position;

    auto token = text.substr (start, position - start);
    if (token.size() > 1 && token.front() == '+')
        token.remove_prefix (1);
    return token;
}

// Returns failed for a missing token, a partly numeric one such as "0.5x", or one that is not a
// number. It returns nonFinite for inf, nan or an overflow, and ok otherwise.
PatternTextReader::Result PatternTextReader::readReal (double& value)
{
    const auto token = nextToken();
    if (token.empty())
        return Result::failed;

    const auto end = token.data() + token.size();
    const auto parsed = std::from_chars (token.data(), end, value);
    if (parsed.ptr != end)
        return Result::failed;

    if (parsed.ec == std::errc::result_out_of_range)
    {
        // Too small to hold is zero; too large is as good as infinite.
        const auto exponent = token.find_first_of ("eE");
        // An out-of-range result with a negative exponent is an underflow, so "1e-400" reads as
        // 0.0; "1e400" and other overflows report nonFinite.
        if (exponent != std::string_view::npos && exponent + 1 < token.size() && token[exponent + 1] == '-')
        {
            value = 0.0;
            return Result::ok;
        }
        return Result::nonFinite;
    }

    if (parsed.ec != std::errc())
        return Result::failed;

    return std::isfinite (value) ? Result::ok : Result::nonFinite;
}

// Integers must fill the whole token: "1.0" and "1e2" fail because from_chars stops before the
// point or the 'e', and values outside int fail too.
PatternTextReader::Result PatternTextReader::readInt (int& value)
{
    const auto token = nextToken();
    if (token.empty())
        return Result::failed;

    const auto end = token.data() + token.size();
    const auto parsed = std::from_chars (token.data(), end, value);
    return parsed.ec == std::errc() && parsed.ptr == end ? Result::ok : Result::failed;
}

// A failed real returns at once and ends the caller's parse. A nonFinite real is only noted while
// the other fields are still read, so the caller can skip the whole group.
PatternTextReader::Result PatternTextReader::readPointValues (PatternPoint& point)
{
    bool finite = true;
    for (auto* target : { &point.x, &point.y, &point.tension })
    {
        const auto r = readReal (*target);
        if (r == Result::failed)
            return r;
        finite = finite && r == Result::ok;
    }

    if (readInt (point.type) != Result::ok)
        return Result::failed;

    // Id 0 marks the point as not yet stored; the clamps below run only after the type has been
    // read.
    point.id = 0;
    point.x = boundCoordinate (point.x);
    point.y = boundCoordinate (point.y);
    point.tension = boundTension (point.tension);
    return finite ? Result::ok : Result::nonFinite;
}

juce::String pointsToText (const std::vector<PatternPoint>& points)
{
    return pointsText (points, true);
}

juce::String paintPointsToText (const std::vector<PatternPoint>& points)
{
    return pointsText (points, false);
}

// Writes shape, shapeCopy, paintIndex and flip as integers, then the seven reals, in the order
// parseSequencerCells reads them back.
juce::String cellsToText (const std::vector<SequencerCell>& cells)
{
    juce::String text;
    for (const auto& c : cells)
    {
        text << (int) c.shape << " " << (int) c.shapeCopy << " " << c.paintIndex << " " << (c.flip ? 1 : 0);
        for (auto v : { c.x1, c.x2, c.top, c.bottom, c.attackTension, c.releaseTension, c.skew })
            text << " " << formatPatternNumber (v);
        text << "\n";
    }
    return text;
}

std::vector<PatternPoint> parsePatternPoints (const juce::String& text)
{
    return parsePoints (text, true);
}

std::vector<PatternPoint> parsePaintPatternPoints (const juce::String& text)
{
    return parsePoints (text, false);
}

// Reads four integers and then seven reals per cell. A bad integer, a flip other than 0 or 1, or a
// failed real ends the parse. A cell with a nonFinite real is skipped after all seven reals are
// consumed.
std::vector<SequencerCell> parseSequencerCells (const juce::String& text)
{
    using Result = PatternTextReader::Result;
    const auto utf8 = text.toStdString();
    PatternTextReader reader (utf8);
    std::vector<SequencerCell> cells;

    for (;;)
    {
        SequencerCell c;
        int shape = 0, shapeCopy = 0, flip = 0;
        if (reader.readInt (shape) != Result::ok || reader.readInt (shapeCopy) != Result::ok
            || reader.readInt (c.paintIndex) != Result::ok || reader.readInt (flip) != Result::ok
            || (flip != 0 && flip != 1))
            break;

        bool finite = true, complete = true;
        for (auto* target : { &c.x1, &c.x2, &c.top, &c.bottom, &c.attackTension, &c.releaseTension, &c.skew })
        {
            const auto r = reader.readReal (*target);
            complete = complete && r != Result::failed;
            finite = finite && r == Result::ok;
            if (! complete)
                break;
        }
        if (! complete)
            break;
        if (! finite)
            continue;

        c.shape = (CellShape) shape;
        c.shapeCopy = (CellShape) shapeCopy;
        c.flip = flip == 1;
        // x1 and x2 keep the wider -1..2 range that rotated cells need; the other fields are
        // bounded like point fields.
        c.x1 = std::clamp (c.x1, minCellX, maxCellX);
        c.x2 = std::clamp (c.x2, minCellX, maxCellX);
        c.top = boundCoordinate (c.top);
        c.bottom = boundCoordinate (c.bottom);
        c.attackTension = boundTension (c.attackTension);
        c.releaseTension = boundTension (c.releaseTension);
        c.skew = boundTension (c.skew);
        cells.push_back (c);
    }

    return cells;
}

// The function-local static is built once, and C++ runs its initialiser only once even if first
// calls overlap. Each table row lists one pattern's points as x, y, tension and mode. Ids stay 0
// and clear-tails false, and pointsToText writes them in the state form.
const juce::StringArray& getDefaultPaintPatterns()
{
    static const juce::StringArray texts = []
    {
        struct Row { double x, y, tension; PointMode type; };
        const std::vector<std::vector<Row>> table {
            { { 0, 1, 0, PointMode::Curve }, { 1, 0, 0, PointMode::Curve } },
            { { 0.005, 1, 0, PointMode::Curve }, { 0.995, 0, 0, PointMode::Curve } },
            { { 0, 1, 0, PointMode::Curve }, { 0.5, 0, 0, PointMode::Curve }, { 1, 1, 0, PointMode::Curve } },
            { { 0.005, 1, 0, PointMode::Pulse }, { 0.995, 0, 0, PointMode::Curve } },
            { { 0, 1, -0.3, PointMode::Curve }, { 0.5, 0, -0.3, PointMode::Curve }, { 1, 1, 0, PointMode::Curve } },
            { { 0.005, 1, 0.35, PointMode::SCurve }, { 0.995, 0, 0, PointMode::Curve } },
            { { 0.25, 1, 0.2, PointMode::SCurve }, { 0.75, 0, 0.2, PointMode::SCurve } },
            { { 0, 1, 0, PointMode::Curve }, { 0, 0, -0.25, PointMode::Curve }, { 0.25, 1, 0, PointMode::Curve },
              { 0.25, 0.375, -0.25, PointMode::Curve }, { 0.5, 1, 0, PointMode::Curve }, { 0.5, 0, -0.25, PointMode::Curve },
              { 0.75, 1, 0, PointMode::Curve }, { 0.75, 0.375, -0.25, PointMode::Curve }, { 1, 1, 0, PointMode::Curve } },
        };

        juce::StringArray built;
        for (const auto& rows : table)
        {
            std::vector<PatternPoint> points;
            for (const auto& r : rows)
            {
                PatternPoint p;
                p.x = r.x;
                p.y = r.y;
                p.tension = r.tension;
                p.type = (int32_t) r.type;
                points.push_back (p);
            }
            built.add (pointsToText (points));
        }
        return built;
    }();

    return texts;
}
