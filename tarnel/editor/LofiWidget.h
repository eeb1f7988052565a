#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarnelAudioProcessorEditor;

// The crusher page of the right panel.
// Until it is built the window holds this empty component in its place, at its bounds.
class LofiWidget : public juce::Component
{
public:
    explicit LofiWidget (TarnelAudioProcessorEditor& window);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LofiWidget)
};
