#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmorAudioProcessor;

// The panel of one envelope follower; its knobs, range slider and toggles are still to come.
class EnvelopeWidget : public juce::Component
{
public:
    EnvelopeWidget (VelmorAudioProcessor& processor, bool isSend, int layoutWidth);

    void updateButtons() {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeWidget)
};
