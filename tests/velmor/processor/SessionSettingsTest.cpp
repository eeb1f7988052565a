/*
 * Checks that SessionSettings writes its attributes into a PluginState tree in a fixed order,
 * reads them back unchanged, falls back when they are absent and clamps stored numbers to their
 * ranges. The helper written() runs write() on a fresh tree and turns it into one line of XML
 * without a header, so whole saved states compare as strings. The range test reads a hand-set
 * attribute, writes the result and parses it back to see the value that would be kept.
 */
#include "velmor/engine/processor/SessionSettings.h"

#include <gtest/gtest.h>

namespace
{

// These are the bounds handed to read(): currentProgram is clamped to numPrograms - 1 (12 becomes
// 10), and paintTool to numPaintPatterns - 1 (40 becomes 31).
constexpr int numPrograms = 11;
constexpr int numPaintPatterns = 32;

juce::String written (const SessionSettings& settings, bool alwaysPlaying, int reverbNumber, int sendNumber)
{
    juce::ValueTree document ("PluginState");
    // The last three arguments come out as the alwaysPlaying, currpattern and currsendpattern
    // attributes: true, 3, 5 give 1, 3 and 5 in the expected string below.
    settings.write (document, alwaysPlaying, reverbNumber, sendNumber);
    return document.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

TEST (SessionSettings, WritesItsAttributesInTheSavedOrder)
{
    // Saved states compare byte for byte: the order and the number forms are fixed.
    SessionSettings settings;
    EXPECT_EQ (written (settings, true, 3, 5),
               "<PluginState currentProgram=\"-1\" alwaysPlaying=\"1\" dualSmooth=\"1\" dualTension=\"0\" "
               "triggerChn=\"9\" useSidechain=\"0\" outputCC=\"0\" outputCCChan=\"0\" outputCV=\"0\" "
               "outputATMIDI=\"0\" bipolarCC=\"0\" paintTool=\"0\" paintPage=\"0\" pointMode=\"1\" "
               "audioIgnoreHitsWhilePlaying=\"0\" revenvSidechain=\"0\" revenvAutoRel=\"1\" "
               "sendenvSidechain=\"0\" sendenvAutoRel=\"1\" linkSeqToGrid=\"1\" currpattern=\"3\" "
               "currsendpattern=\"5\" irfile=\"\" midiTriggerChn=\"0\"/>");
}

TEST (SessionSettings, ReadsWhatItWrote)
{
    SessionSettings source;
    source.currentProgram = 4;
    source.dualSmooth = false;
    source.dualTension = true;
    source.triggerChn = SessionSettings::midiChannelOff;
    source.midiTriggerChn = SessionSettings::midiChannelAny;
    source.useSidechain = true;
    source.audioIgnoreHitsWhilePlaying = true;
    source.outputCC = 128;
    source.outputCCChan = 15;
    source.outputATMIDI = 61;
    source.bipolarCC = true;
    source.outputCV = true;
    source.paintTool = 31;
    source.paintPage = 3;
    source.pointMode = 8;
    source.linkSeqToGrid = 0;
    source.revenvSidechain = true;
    source.sendenvSidechain = true;
    source.revenvAutoRel = false;
    source.sendenvAutoRel = false;
    juce::ValueTree document ("PluginState");
    source.write (document, true, 2, 2);

    SessionSettings restored;
    EXPECT_TRUE (restored.read (document, numPrograms, numPaintPatterns));
    // Comparing the two written strings checks every saved attribute at once, not field by field.
    EXPECT_EQ (written (restored, true, 2, 2), written (source, true, 2, 2));
}

TEST (SessionSettings, AbsentAttributesTakeTheirFallbacks)
{
    SessionSettings settings;
    // An empty tree makes read() return false, but it still sets the fields. The fallbacks differ
    // from the constructed defaults written in the first test: currentProgram 0 rather than -1,
    // triggerChn 0 rather than 9, and both auto-release flags off rather than on.
    EXPECT_FALSE (settings.read (juce::ValueTree ("PluginState"), numPrograms, numPaintPatterns));
    EXPECT_EQ (settings.currentProgram.load(), 0);
    EXPECT_FALSE (settings.dualSmooth.load());
    EXPECT_EQ (settings.triggerChn.load(), 0);
    EXPECT_EQ (settings.midiTriggerChn.load(), 0);
    EXPECT_EQ (settings.pointMode.load(), 1);
    EXPECT_EQ (settings.linkSeqToGrid.load(), 1);
    EXPECT_FALSE (settings.revenvAutoRel.load());
    EXPECT_FALSE (settings.sendenvAutoRel.load());
}

TEST (SessionSettings, StoredValuesAreLimitedToTheirRanges)
{
    struct Case { const char* name; const char* text; int expected; };
    const Case cases[] = {
        { "currentProgram", "12", 10 }, { "currentProgram", "-7", -1 }, { "triggerChn", "99", 16 },
        { "triggerChn", "-3", -1 },     { "midiTriggerChn", "17", 16 }, { "outputCC", "-5", 0 },
        { "outputCC", "300", 128 },     { "outputCCChan", "16", 15 },   { "outputATMIDI", "129", 128 },
        { "paintTool", "40", 31 },      { "paintPage", "4", 3 },        { "pointMode", "9", 8 },
        { "pointMode", "x", 0 },        { "linkSeqToGrid", "2", 1 },    { "dualTension", "2", 1 },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree document ("PluginState");
        document.setProperty (c.name, c.text, nullptr);
        SessionSettings settings;
        settings.read (document, numPrograms, numPaintPatterns);
        // Each value is checked through a write and a parse, so the test sees the clamped number
        // that would be saved. A non-numeric text such as "x" reads as 0.
        const auto tree = juce::ValueTree::fromXml (written (settings, false, 1, 1));
        EXPECT_EQ ((int) tree[c.name], c.expected) << c.name << " " << c.text;
    }
}

} // namespace
