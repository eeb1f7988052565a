#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmorAudioProcessor;

// The audio-trigger panel; its knobs, toggles and input display are still to come.
class AudioWidget : public juce::Component
{
public:
    explicit AudioWidget (VelmorAudioProcessor& processor);

    void updateButtons() {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioWidget)
};
