/*
 * Saves and restores the session's stored settings as properties of a ValueTree. write stores each
 * one under a fixed property name, together with alwaysPlaying and the two pattern numbers the
 * caller passes in; read takes the settings back through readStoredInt and readStoredFlag, each
 * with a default and bounds, and hands alwaysPlaying back to the caller instead of keeping it.
 * Flags are stored as 1 or 0.
 */
#include "velmor/engine/processor/SessionSettings.h"

#include "velmor/engine/PointMode.h"
#include "velmor/engine/StateStorage.h"

namespace
{
// The highest point mode a restored state is allowed to hold.
constexpr int lastPointMode = (int) PointMode::HalfSine;
} // namespace

void SessionSettings::write (juce::ValueTree& document, bool alwaysPlaying, int reverbNumber, int sendNumber) const
{
    // Enumerations and small integers are cast to int, so each property holds a plain number.
    document.setProperty ("currentProgram", (int) currentProgram, nullptr);
    document.setProperty ("alwaysPlaying", alwaysPlaying ? 1 : 0, nullptr);
    document.setProperty ("dualSmooth", dualSmooth ? 1 : 0, nullptr);
    document.setProperty ("dualTension", dualTension ? 1 : 0, nullptr);
    document.setProperty ("triggerChn", (int) triggerChn, nullptr);
    document.setProperty ("useSidechain", useSidechain ? 1 : 0, nullptr);
    document.setProperty ("outputCC", (int) outputCC, nullptr);
    document.setProperty ("outputCCChan", (int) outputCCChan, nullptr);
    document.setProperty ("outputCV", outputCV ? 1 : 0, nullptr);
    document.setProperty ("outputATMIDI", (int) outputATMIDI, nullptr);
    document.setProperty ("bipolarCC", bipolarCC ? 1 : 0, nullptr);
    document.setProperty ("paintTool", (int) paintTool, nullptr);
    document.setProperty ("paintPage", (int) paintPage, nullptr);
    document.setProperty ("pointMode", (int) pointMode, nullptr);
    document.setProperty ("audioIgnoreHitsWhilePlaying", audioIgnoreHitsWhilePlaying ? 1 : 0, nullptr);
    document.setProperty ("revenvSidechain", revenvSidechain ? 1 : 0, nullptr);
    document.setProperty ("revenvAutoRel", revenvAutoRel ? 1 : 0, nullptr);
    document.setProperty ("sendenvSidechain", sendenvSidechain ? 1 : 0, nullptr);
    document.setProperty ("sendenvAutoRel", sendenvAutoRel ? 1 : 0, nullptr);
    document.setProperty ("linkSeqToGrid", (int) linkSeqToGrid, nullptr);
    // The pattern numbers come from the caller, and read does not take them back.
    document.setProperty ("currpattern", reverbNumber, nullptr);
    document.setProperty ("currsendpattern", sendNumber, nullptr);
    // read does not take irfile back either.
    document.setProperty ("irfile", irFile.get(), nullptr);
    document.setProperty ("midiTriggerChn", (int) midiTriggerChn, nullptr);
}

bool SessionSettings::read (const juce::ValueTree& document, int numPrograms, int numPaintPatterns)
{
    // Passed a default of 0 and bounds from -1 to numPrograms - 1, so -1 lies inside the range.
    currentProgram = readStoredInt (document, "currentProgram", 0, -1, numPrograms - 1);
    // Kept local and only returned, for the caller to apply.
    const auto alwaysPlaying = readStoredFlag (document, "alwaysPlaying", false);
    dualSmooth = readStoredFlag (document, "dualSmooth", false);
    dualTension = readStoredFlag (document, "dualTension", false);
    // Bounded from midiChannelOff to midiChannelAny, the same bounds midiTriggerChn gets.
    triggerChn = readStoredInt (document, "triggerChn", 0, midiChannelOff, midiChannelAny);
    useSidechain = readStoredFlag (document, "useSidechain", false);
    // Bounded from 0 to midiNumberCodes, as outputATMIDI is.
    outputCC = readStoredInt (document, "outputCC", 0, 0, midiNumberCodes);
    outputCCChan = readStoredInt (document, "outputCCChan", 0, 0, lastMidiChannel);
    bipolarCC = readStoredFlag (document, "bipolarCC", false);
    outputCV = readStoredFlag (document, "outputCV", false);
    outputATMIDI = readStoredInt (document, "outputATMIDI", 0, 0, midiNumberCodes);
    // The upper bound depends on the caller's numPaintPatterns: with 8 patterns it is 7.
    paintTool = readStoredInt (document, "paintTool", 0, 0, numPaintPatterns - 1);
    paintPage = readStoredInt (document, "paintPage", 0, 0, numPaintPages - 1);
    // Defaults to PointMode::Curve, while every other integer here defaults to 0.
    pointMode = readStoredInt (document, "pointMode", (int) PointMode::Curve, 0, lastPointMode);
    audioIgnoreHitsWhilePlaying = readStoredFlag (document, "audioIgnoreHitsWhilePlaying", false);
    revenvSidechain = readStoredFlag (document, "revenvSidechain", false);
    revenvAutoRel = readStoredFlag (document, "revenvAutoRel", false);
    sendenvSidechain = readStoredFlag (document, "sendenvSidechain", false);
    sendenvAutoRel = readStoredFlag (document, "sendenvAutoRel", false);
    midiTriggerChn = readStoredInt (document, "midiTriggerChn", 0, midiChannelOff, midiChannelAny);
    // Written as an int but read as a flag defaulting to true, so a state without it restores 1.
    linkSeqToGrid = readStoredFlag (document, "linkSeqToGrid", true) ? 1 : 0;
    return alwaysPlaying;
}
