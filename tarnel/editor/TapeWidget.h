#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarnelAudioProcessorEditor;

// The tape wow and flutter page of the right panel.
// Until it is built the window holds this empty component in its place, at its bounds.
class TapeWidget : public juce::Component
{
public:
    explicit TapeWidget (TarnelAudioProcessorEditor& window);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeWidget)
};
