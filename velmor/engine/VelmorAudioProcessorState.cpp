#include "velmor/engine/VelmorAudioProcessor.h"

#include "velmor/engine/PatternBankFile.h"
#include "velmor/engine/PatternTexts.h"
#include "velmor/engine/StateStorage.h"

#include "common/plugin/StateDocument.h"

#include <climits>
#include <cmath>

namespace
{
constexpr const char* stateVersion = "1.4.0";
constexpr int midiChannelOff = -1;
constexpr int lastMidiChannel = 15;
constexpr int midiNumberCodes = 128; // 0 off, n: controller or note n - 1
constexpr int numPaintPages = 4;
constexpr int firstCellShape = (int) CellShape::Empty;
constexpr int lastCellShape = (int) CellShape::Sine;
constexpr int lastPointMode = (int) PointMode::HalfSine;

bool isMessageThread()
{
    // Without a message manager the caller is the only thread that reaches this state.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}

int readInt (const juce::ValueTree& document, const char* name, int fallback, int minimum, int maximum)
{
    if (! document.hasProperty (name))
        return fallback;
    return parseStoredInt (document[name].toString(), minimum, maximum);
}

bool readFlag (const juce::ValueTree& document, const char* name, bool fallback)
{
    return readInt (document, name, fallback ? 1 : 0, INT_MIN, INT_MAX) != 0;
}

void readPoints (Pattern& pattern, const juce::String& text)
{
    auto points = parsePatternPoints (text);
    for (auto& p : points)
        p.type = juce::jlimit (0, lastPointMode, (int) p.type);
    pattern.setPoints (std::move (points));
}

std::vector<SequencerCell> readCells (const juce::String& text)
{
    auto cells = parseSequencerCells (text);
    for (auto& c : cells)
    {
        c.shape = (CellShape) juce::jlimit (firstCellShape, lastCellShape, (int) c.shape);
        c.shapeCopy = (CellShape) juce::jlimit (firstCellShape, lastCellShape, (int) c.shapeCopy);
        c.paintIndex = juce::jlimit (0, VelmorAudioProcessor::numPaintPatterns - 1, (int) c.paintIndex);
    }
    return cells;
}

} // namespace

//==============================================================================
void VelmorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Levels the audio thread plays ahead of the points are stored as points.
    applyRequestedLevels();

    juce::ValueTree document ("PluginState");
    document.appendChild (parameters.copyState(), nullptr);

    // A restored pattern switch waits for the next block; the document already names it.
    const auto pending = pendingPattern.load();
    const auto reverbNumber = pending != 0 ? pending : reverbPattern.load()->index + 1;
    const auto sendNumber = pending != 0 ? pending : sendPattern.load()->index - numBankPatterns + 1;

    document.setProperty ("version", stateVersion, nullptr);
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
    document.setProperty ("currpattern", reverbNumber, nullptr);
    document.setProperty ("currsendpattern", sendNumber, nullptr);
    document.setProperty ("irfile", getIRFile(), nullptr);
    document.setProperty ("midiTriggerChn", (int) midiTriggerChn, nullptr);

    // While the sequencer renders into a pattern, the pattern as it was before is stored.
    for (int i = 0; i < numBankPatterns; ++i)
    {
        const auto number = juce::String (i);
        document.setProperty ("pattern" + number, pointsToText (sequencer->getStatePoints (*reverbPatterns[(size_t) i])), nullptr);
        document.setProperty ("sendpattern" + number, pointsToText (sequencer->getStatePoints (*sendPatterns[(size_t) i])), nullptr);
    }
    document.setProperty ("seqcells", getCellsText(), nullptr);

    if (auto xml = document.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sequencer->isActive())
        sequencer->close();

    const auto xml = statedocument::parseBinaryOrText (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto document = juce::ValueTree::fromXml (*xml);
    if (! document.isValid())
        return;

    const auto hasVersion = document.hasProperty ("version");
    auto& patternParameter = *parameters.getParameter ("pattern");
    auto patternNumber = 1;
    float restoredReverb = 0.0f, restoredSend = 0.0f;
    {
        // The parameters, the bank and the switch to the restored pattern reach the audio
        // thread together: until the bank is published it neither switches nor moves levels
        // between patterns and parameters.
        const PatternBankPublisher::Batch replacement (patternBank, hasVersion);
        restoreParameters (document.getChild (0));
        restoredReverb = value (pReverb);
        restoredSend = value (pSend);
        if (hasVersion)
        {
            const auto restoredNumber = (int) value (pPattern);
            patternNumber = readInt (document, "currpattern", juce::jlimit (1, numBankPatterns, restoredNumber), 1,
                                     numBankPatterns);
            restorePatterns (document, patternNumber);
            queuePatternChange (patternNumber);
        }
    }

    if (hasVersion)
    {
        // An audio block that synced the levels from the patterns it left while the
        // parameters were being replaced may have overwritten them.
        if (value (pReverb) != restoredReverb)
            setParameterNotifyingHost (*reverbParameter, restoredReverb);
        if (value (pSend) != restoredSend)
            setParameterNotifyingHost (*sendParameter, restoredSend);

        currentProgram = readInt (document, "currentProgram", 0, -1, numFactoryPrograms - 1);
        alwaysPlaying = readFlag (document, "alwaysPlaying", false);
        dualSmooth = readFlag (document, "dualSmooth", false);
        dualTension = readFlag (document, "dualTension", false);
        triggerChn = readInt (document, "triggerChn", 0, midiChannelOff, midiChannelAny);
        useSidechain = readFlag (document, "useSidechain", false);
        outputCC = readInt (document, "outputCC", 0, 0, midiNumberCodes);
        outputCCChan = readInt (document, "outputCCChan", 0, 0, lastMidiChannel);
        bipolarCC = readFlag (document, "bipolarCC", false);
        outputCV = readFlag (document, "outputCV", false);
        outputATMIDI = readInt (document, "outputATMIDI", 0, 0, midiNumberCodes);
        paintTool = readInt (document, "paintTool", 0, 0, numPaintPatterns - 1);
        paintPage = readInt (document, "paintPage", 0, 0, numPaintPages - 1);
        pointMode = readInt (document, "pointMode", (int) PointMode::Curve, 0, lastPointMode);
        audioIgnoreHitsWhilePlaying = readFlag (document, "audioIgnoreHitsWhilePlaying", false);
        revenvSidechain = readFlag (document, "revenvSidechain", false);
        revenvAutoRel = readFlag (document, "revenvAutoRel", false);
        sendenvSidechain = readFlag (document, "sendenvSidechain", false);
        sendenvAutoRel = readFlag (document, "sendenvAutoRel", false);
        midiTriggerChn = readInt (document, "midiTriggerChn", 0, midiChannelOff, midiChannelAny);
        linkSeqToGrid = readFlag (document, "linkSeqToGrid", true) ? 1 : 0;
        if (document.hasProperty ("irfile"))
            setIRFile (document["irfile"].toString());

        patternParameter.setValueNotifyingHost (patternParameter.convertTo0to1 ((float) patternNumber));

        const auto tension = globalTension();
        for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
            patternBank.getPattern (i).setTension (tension.tension, tension.attack, tension.release, tension.dual);

        if (document.hasProperty ("seqcells"))
        {
            const std::lock_guard<std::mutex> lock (restoredCellsLock);
            restoredCells = readCells (document["seqcells"].toString());
        }
    }

    restoreEditorState();
    resetEditModeSoon();
    {
        // A scratch of its own: the refresh's belongs to the audio thread.
        ImpulseResponse::Shaping shaping;
        updateIRShaping (shaping, true);
    }
    irReloadRequested = true;
}

void VelmorAudioProcessor::restoreParameters (const juce::ValueTree& stored)
{
    // A document without a usable parameter child keeps the parameters it finds instead of
    // setting them all to their defaults.
    if (! stored.hasType ("PARAMETERS") || ! stored.getChildWithName ("PARAM").isValid())
        return;

    auto sanitised = stored.createCopy();
    for (auto child : sanitised)
    {
        auto* parameter = parameters.getParameter (child["id"].toString());
        if (parameter == nullptr)
            continue;

        if (! child.hasProperty ("value"))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        else if (! std::isfinite ((float) (double) child["value"]))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);
    }

    // A parameter the document leaves out (the factory programs list 58) takes its default.
    // Given an element with that value here, it is also written into the next saved state,
    // which the tree leaves out for a parameter that was at its default already.
    for (auto* parameter : getParameters())
    {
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

void VelmorAudioProcessor::restorePatterns (const juce::ValueTree& document, int patternNumber)
{
    for (int i = 0; i < numBankPatterns; ++i)
    {
        const auto number = juce::String (i);
        auto& reverb = *reverbPatterns[(size_t) i];
        auto& send = *sendPatterns[(size_t) i];
        reverb.clear();
        send.clear();
        readPoints (reverb, document["pattern" + number].toString());
        readPoints (send, document["sendpattern" + number].toString());
        reverb.buildSegments();
        send.buildSegments();
    }

    // The stored levels belong to the patterns the queued switch makes current. Scaling the
    // patterns current until then would rewrite points the document just gave them.
    reverbPatterns[(size_t) patternNumber - 1]->setAverageLevel (value (pReverb));
    sendPatterns[(size_t) patternNumber - 1]->setAverageLevel (value (pSend));
}

void VelmorAudioProcessor::restoreEditorState()
{
    // The undo histories and the sequencer's cells are the message thread's: a restore on
    // another thread leaves them to it. Until it takes them, a state read takes the restored
    // cells from restoredCells.
    if (! isMessageThread())
    {
        messageThreadRequests.raise (requestEditorState);
        return;
    }

    for (int i = 0; i < numBankPatterns; ++i)
    {
        reverbPatterns[(size_t) i]->clearHistory();
        sendPatterns[(size_t) i]->clearHistory();
    }
    applyRestoredCells();
}

void VelmorAudioProcessor::resetEditModeSoon()
{
    if (isMessageThread())
        setUIModeAsync (0);
    else
        messageThreadRequests.raise (requestEditModeReset);
}

void VelmorAudioProcessor::applyRestoredCells()
{
    const std::lock_guard<std::mutex> lock (restoredCellsLock);
    if (restoredCells.has_value())
    {
        sequencer->cells = std::move (*restoredCells);
        restoredCells.reset();
        sequencer->publishCells();
    }
}

juce::String VelmorAudioProcessor::getCellsText()
{
    if (isMessageThread())
    {
        applyRestoredCells();
        return cellsToText (sequencer->cells);
    }

    {
        const std::lock_guard<std::mutex> lock (restoredCellsLock);
        if (restoredCells.has_value())
            return cellsToText (*restoredCells);
    }

    // The cells change on the message thread only, and every change publishes their text:
    // no need to ask that thread, which may be busy (or waiting for this very call).
    return sequencer->getCellsText();
}

//==============================================================================
void VelmorAudioProcessor::exportPatterns()
{
    if (sequencer->isActive())
        sequencer->close();
    showExportPatternsDialog (patternFileChooser, patternMessageBox, reverbPatterns, sendPatterns);
    setUIModeAsync (0);
}

void VelmorAudioProcessor::importPatterns()
{
    if (sequencer->isActive())
        sequencer->close();

    PatternTensionSettings tensions;
    tensions.dualTension = dualTension;
    tensions.tensionRelease = parameters.getRawParameterValue ("tensionrel")->load();
    tensions.tensionAttack = parameters.getRawParameterValue ("tensionatk")->load();
    tensions.tension = parameters.getRawParameterValue ("tension")->load();
    showImportPatternsDialog (patternFileChooser, reverbPatterns, sendPatterns, tensions);
    setUIModeAsync (0);
}
