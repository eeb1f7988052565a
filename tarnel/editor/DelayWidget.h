#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarnelAudioProcessorEditor;

// The delay-time panel: each channel's time or division, its sync mode, the link and the delay mode.
// Until it is built the window holds this empty component in its place, at its bounds.
class DelayWidget : public juce::Component
{
public:
    explicit DelayWidget (TarnelAudioProcessorEditor& window);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayWidget)
};
