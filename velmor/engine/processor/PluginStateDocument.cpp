/*
 * Writes and reads the "PluginState" value tree: the parameter tree as a child, the session
 * settings and version as properties, each bank pattern's points as text properties "pattern<i>"
 * and "sendpattern<i>", and the sequencer cells as "seqcells". A restore runs parse to get the
 * tree, restoreParameters to repair the parameter child before handing it to the value tree state,
 * restorePatterns to rebuild every bank pattern from its text, and readCells to clamp each stored
 * cell into range.
 */
#include "velmor/engine/processor/PluginStateDocument.h"

#include "velmor/engine/PatternTexts.h"

#include "common/plugin/StateDocument.h"

#include <cmath>

namespace
{
// These bounds rely on CellShape running from Empty to Sine and PointMode ending at HalfSine;
// reordering those enums changes what stored values survive.
constexpr int firstCellShape = (int) CellShape::Empty;
constexpr int lastCellShape = (int) CellShape::Sine;
constexpr int lastPointMode = (int) PointMode::HalfSine;

void readPoints (Pattern& pattern, const juce::String& text)
{
    auto points = parsePatternPoints (text);
    for (auto& p : points)
        p.type = juce::jlimit (0, lastPointMode, (int) p.type);
    pattern.setPoints (std::move (points));
}

} // namespace

PluginStateDocument::PluginStateDocument (juce::AudioProcessorValueTreeState& parameterTree, SessionSettings& session,
                                          const PatternBank& reverbBank, const PatternBank& sendBank)
    : parameters (parameterTree), settings (session), reverbPatterns (reverbBank), sendPatterns (sendBank)
{
}

juce::ValueTree PluginStateDocument::write (bool alwaysPlaying, int reverbNumber, int sendNumber,
                                            const Sequencer& sequencer, const juce::String& cellsText) const
{
    juce::ValueTree document ("PluginState");
    // The parameter tree is the document's first child, the one restoreParameters is later handed.
    document.appendChild (parameters.copyState(), nullptr);

    document.setProperty ("version", version, nullptr);
    settings.write (document, alwaysPlaying, reverbNumber, sendNumber);

    for (int i = 0; i < patternsPerBank; ++i)
    {
        const auto number = juce::String (i);
        // Keys count from 0, so the first patterns are "pattern0" and "sendpattern0".
        document.setProperty ("pattern" + number, pointsToText (sequencer.getStatePoints (*reverbPatterns[(size_t) i])), nullptr);
        document.setProperty ("sendpattern" + number, pointsToText (sequencer.getStatePoints (*sendPatterns[(size_t) i])), nullptr);
    }
    document.setProperty ("seqcells", cellsText, nullptr);
    return document;
}

juce::ValueTree PluginStateDocument::parse (const void* data, int sizeInBytes)
{
    const auto xml = statedocument::parseBinaryOrText (data, sizeInBytes);
    // Unreadable data yields an invalid tree, which callers can test with isValid before
    // restoring.
    if (xml == nullptr)
        return {};
    return juce::ValueTree::fromXml (*xml);
}

void PluginStateDocument::restoreParameters (const juce::ValueTree& stored)
{
    // A document without a usable parameter child keeps the parameters it finds instead of
    // setting them all to their defaults.
    if (! stored.hasType ("PARAMETERS") || ! stored.getChildWithName ("PARAM").isValid())
        return;

    // Works on a copy, so the stored tree passed in stays as it was.
    auto sanitised = stored.createCopy();
    for (auto child : sanitised)
    {
        auto* parameter = parameters.getParameter (child["id"].toString());
        if (parameter == nullptr)
            continue;

        // A missing value takes the default converted to the parameter's own range; a non-finite
        // one such as NaN keeps the present value. Children whose id matches no parameter pass
        // through unchanged.
        if (! child.hasProperty ("value"))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        else if (! std::isfinite ((float) (double) child["value"]))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);
    }

    // A parameter the document leaves out (the factory programs list 58) takes its default.
    // Given an element with that value here, it is also written into the next saved state,
    // which the tree leaves out for a parameter that was at its default already.
    for (auto* parameter : parameters.processor.getParameters())
    {
        // Parameters that are not ranged have no id to match and are skipped.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || sanitised.getChildWithProperty ("id", ranged->paramID).isValid())
            continue;
        juce::ValueTree element ("PARAM");
        element.setProperty ("id", ranged->paramID, nullptr);
        element.setProperty ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
        sanitised.appendChild (element, nullptr);
    }

    parameters.replaceState (sanitised);
}

void PluginStateDocument::restorePatterns (const juce::ValueTree& document, int patternNumber, float reverbLevel,
                                           float sendLevel)
{
    for (int i = 0; i < patternsPerBank; ++i)
    {
        const auto number = juce::String (i);
        auto& reverb = *reverbPatterns[(size_t) i];
        auto& send = *sendPatterns[(size_t) i];
        // A missing property reads as an empty text, so each pattern is filled only from what its
        // own key holds.
        reverb.clear();
        send.clear();
        readPoints (reverb, document["pattern" + number].toString());
        readPoints (send, document["sendpattern" + number].toString());
        reverb.buildSegments();
        send.buildSegments();
    }

    // The stored levels belong to the patterns the queued switch makes current. Scaling the
    // patterns current until then would rewrite points the document just gave them.
    reverbPatterns[(size_t) patternNumber - 1]->setAverageLevel (reverbLevel);
    // patternNumber is used as a 1-based slot with no check, so callers pass 1..patternsPerBank.
    sendPatterns[(size_t) patternNumber - 1]->setAverageLevel (sendLevel);
}

std::vector<SequencerCell> PluginStateDocument::readCells (const juce::String& text, int numPaintPatterns)
{
    auto cells = parseSequencerCells (text);
    for (auto& c : cells)
    {
        // Shapes outside Empty..Sine are clamped to the nearest end, and a paintIndex of
        // numPaintPatterns or more becomes the last palette slot.
        c.shape = (CellShape) juce::jlimit (firstCellShape, lastCellShape, (int) c.shape);
        c.shapeCopy = (CellShape) juce::jlimit (firstCellShape, lastCellShape, (int) c.shapeCopy);
        c.paintIndex = juce::jlimit (0, numPaintPatterns - 1, (int) c.paintIndex);
    }
    return cells;
}
