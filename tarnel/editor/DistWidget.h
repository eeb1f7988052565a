#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarnelAudioProcessorEditor;

// The saturation page of the right panel.
// Until it is built the window holds this empty component in its place, at its bounds.
class DistWidget : public juce::Component
{
public:
    explicit DistWidget (TarnelAudioProcessorEditor& window);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistWidget)
};
