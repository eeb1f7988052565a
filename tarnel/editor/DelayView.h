#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarnelAudioProcessorEditor;

// The echo display: the echoes of one impulse through the delay's current settings.
// Until it is built the window holds this empty component in its place, at its bounds.
class DelayView : public juce::Component
{
public:
    explicit DelayView (TarnelAudioProcessorEditor& window);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayView)
};
