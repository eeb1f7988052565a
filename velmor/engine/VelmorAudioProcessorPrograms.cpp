#include "velmor/engine/VelmorAudioProcessor.h"

#include "velmor/engine/StateStorage.h"




//==============================================================================
int VelmorAudioProcessor::getNumPrograms()
{
    return numFactoryPrograms;
}

int VelmorAudioProcessor::getCurrentProgram()
{
    return juce::jmax (0, (int) currentProgram);
}

void VelmorAudioProcessor::setCurrentProgram (int index)
{
    // The host's program parameter turns a value that is not finite into an index far outside
    // the list; loading "Init" for it would replace the whole project's state.
    if (index < 0 || index >= numFactoryPrograms)
        return;
    if (index != currentProgram)
        loadProgram (index);
}

const juce::String VelmorAudioProcessor::getProgramName (int index)
{
    return getFactoryProgramName (index);
}

void VelmorAudioProcessor::changeProgramName (int, const juce::String&) {}

void VelmorAudioProcessor::loadProgram (int index)
{
    // An index the host invents loads "Init" and is reported as "Init".
    if (index < -1 || index >= numFactoryPrograms)
        index = 0;

    currentProgram = index;
    if (index == -1)
        return;

    const auto document = getFactoryProgramDocument (index);
    setStateInformation (document.data, document.size);
    currentProgram = index;
}

//==============================================================================
void VelmorAudioProcessor::saveSettings()
{
    userSettings.save (paintPatterns);
}

void VelmorAudioProcessor::loadSettings()
{
    userSettings.load (paintPatterns, globalTension());
}
