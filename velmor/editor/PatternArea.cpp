#include "velmor/editor/PatternArea.h"

#include "velmor/engine/VelmorAudioProcessor.h"

bool isPatternSnapActive (VelmorAudioProcessor& processor, const juce::ModifierKeys& mods)
{
    return processor.isSnapOn() != mods.isShiftDown();
}
