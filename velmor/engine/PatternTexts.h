#pragma once

#include "velmor/engine/PatternPoint.h"
#include "velmor/engine/SequencerCell.h"

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

// The text forms in which patterns and cells travel through states, settings and files.
// Numbers are written like printf's %g (6 significant digits, no trailing zeros) and read in
// any decimal or exponent notation, separated by any white space. Values read back are
// bounded: coordinates to 0..1, tensions to -1..1; a group holding a non-finite number is
// dropped.

juce::String formatPatternNumber (double value);

// State form: x, y, tension, type, clearTails, each followed by a space.
juce::String pointsToText (const std::vector<PatternPoint>& points);
// Paint palette form: x, y, tension, type, each followed by a space.
juce::String paintPointsToText (const std::vector<PatternPoint>& points);
// One line per cell: the eleven fields separated by single spaces, ended by a line feed.
juce::String cellsToText (const std::vector<SequencerCell>& cells);

// Each reader stops at the first group that does not parse completely; points get id 0.
std::vector<PatternPoint> parsePatternPoints (const juce::String& text);
std::vector<PatternPoint> parsePaintPatternPoints (const juce::String& text);
std::vector<SequencerCell> parseSequencerCells (const juce::String& text);

// The eight built-in paint patterns in the state form, built once on first use.
const juce::StringArray& getDefaultPaintPatterns();

// Reads white-space separated numbers one at a time.
class PatternTextReader
{
public:
    enum class Result { ok, nonFinite, failed };

    explicit PatternTextReader (std::string_view textToRead) : text (textToRead) {}

    Result readReal (double& value);
    Result readInt (int& value);

    // Reads x, y, tension (reals) and type (integer), bounded; nonFinite asks to skip the group.
    Result readPointValues (PatternPoint& point);

private:
    std::string_view nextToken();

    std::string_view text;
    size_t position = 0;
};
