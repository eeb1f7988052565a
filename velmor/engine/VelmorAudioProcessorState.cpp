#include "velmor/engine/VelmorAudioProcessor.h"

#include "velmor/engine/StateStorage.h"

//==============================================================================
void VelmorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Levels the audio thread plays ahead of the points are stored as points.
    applyRequestedLevels();

    // A restored pattern switch waits for the next block; the document already names it.
    const auto pending = pendingPattern.load();
    const auto reverbNumber = pending != 0 ? pending : reverbPattern.load()->index + 1;
    const auto sendNumber = pending != 0 ? pending : sendPattern.load()->index - numBankPatterns + 1;
    const auto document = stateDocument.write (alwaysPlaying.shown(), reverbNumber, sendNumber, *sequencer, editing.getCellsText());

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
        restoreStoredSettings (document, patternNumber, restoredReverb, restoredSend);

    restoreEditorState();
    resetEditModeSoon();
    {
        // A scratch of its own: the refresh's belongs to the audio thread.
        ImpulseResponse::Shaping shaping;
        updateIRShaping (shaping, true);
    }
    irReloadRequested = true;
}

// After the parameters and patterns: the levels as restored, the stored flags and file, the
// "pattern" parameter, the tensions and the sequencer's cells.
void VelmorAudioProcessor::restoreStoredSettings (const juce::ValueTree& document, int patternNumber, float restoredReverb,
                                                  float restoredSend)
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

    auto& patternParameter = *parameters.getParameter ("pattern");
    patternParameter.setValueNotifyingHost (patternParameter.convertTo0to1 ((float) patternNumber));

    const auto tension = globalTension();
    for (int i = 0; i < PatternBankCurves::numPatterns; ++i)
        patternBank.getPattern (i).setTension (tension.tension, tension.attack, tension.release, tension.dual);

    if (document.hasProperty ("seqcells"))
        editing.storeRestoredCells (PluginStateDocument::readCells (document["seqcells"].toString(), numPaintPatterns));
}

void VelmorAudioProcessor::restoreEditorState()
{
    // The undo histories and the sequencer's cells are the message thread's: a restore on
    // another thread leaves them to it.
    if (! editing.restoreEditorState())
        messageThreadRequests.raise (requestEditorState);
}

void VelmorAudioProcessor::resetEditModeSoon()
{
    if (! editing.resetEditModeSoon())
        messageThreadRequests.raise (requestEditModeReset);
}
