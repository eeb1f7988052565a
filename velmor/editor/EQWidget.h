#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmorAudioProcessorEditor;

// The panel of one four-band EQ (0 the post EQ, 1 the decay EQ); its display and knobs are still to come.
class EQWidget : public juce::Component
{
public:
    EQWidget (VelmorAudioProcessorEditor& editor, int eqIndex);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQWidget)
};
