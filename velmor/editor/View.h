#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmorAudioProcessor;

// The pattern editor canvas; its drawing and editing are still to come.
class View : public juce::Component
{
public:
    explicit View (VelmorAudioProcessor& processor);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (View)
};
