#include "velmor/engine/VelmorAudioProcessor.h"

Pattern& VelmorAudioProcessor::getPatternByIndex (int paletteIndex)
{
    return patterns.paintPattern (paletteIndex);
}

void VelmorAudioProcessor::restorePaintPatterns()
{
    patterns.restorePaintPatterns();
    sendChangeMessage();
}

void VelmorAudioProcessor::setUIScale (float scale)
{
    userSettings.setScale (scale, paintPatterns);
}

void VelmorAudioProcessor::setIRFile (const juce::String& path)
{
    irFile.set (path);
    irReloadRequested = true;
}

juce::String VelmorAudioProcessor::getIRFile() const
{
    return irFile.get();
}
