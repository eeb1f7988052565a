#include "velmor/engine/VelmorAudioProcessor.h"

#include "velmor/engine/PatternBankFile.h"
#include "velmor/engine/PatternTexts.h"
#include "velmor/engine/StateStorage.h"

namespace
{
bool isMessageThread()
{
    // Without a message manager the caller is the only thread that reaches this state.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}
} // namespace

//==============================================================================
void VelmorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Levels the audio thread plays ahead of the points are stored as points.
    applyRequestedLevels();

    // A restored pattern switch waits for the next block; the document already names it.
    const auto pending = pendingPattern.load();
    const auto reverbNumber = pending != 0 ? pending : reverbPattern.load()->index + 1;
    const auto sendNumber = pending != 0 ? pending : sendPattern.load()->index - numBankPatterns + 1;
    const auto document = stateDocument.write (alwaysPlaying.shown(), reverbNumber, sendNumber, *sequencer, getCellsText());

    if (auto xml = document.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sequencer->isActive())
        sequencer->close();

    const auto document = PluginStateDocument::parse (data, sizeInBytes);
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
        stateDocument.restoreParameters (document.getChild (0));
        restoredReverb = value (pReverb);
        restoredSend = value (pSend);
        if (hasVersion)
        {
            const auto restoredNumber = (int) value (pPattern);
            patternNumber = readStoredInt (document, "currpattern", juce::jlimit (1, numBankPatterns, restoredNumber), 1,
                                           numBankPatterns);
            stateDocument.restorePatterns (document, patternNumber, value (pReverb), value (pSend));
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

        alwaysPlaying.request (sessionSettings.read (document, numFactoryPrograms, numPaintPatterns));
        if (document.hasProperty ("irfile"))
            setIRFile (document["irfile"].toString());

        patternParameter.setValueNotifyingHost (patternParameter.convertTo0to1 ((float) patternNumber));

        const auto tension = globalTension();
        for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
            patternBank.getPattern (i).setTension (tension.tension, tension.attack, tension.release, tension.dual);

        if (document.hasProperty ("seqcells"))
        {
            const std::lock_guard<std::mutex> lock (restoredCellsLock);
            restoredCells = PluginStateDocument::readCells (document["seqcells"].toString(), numPaintPatterns);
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
