#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmorAudioProcessor;

// The panel of one envelope follower; its knobs, range slider and toggles are still to come.
class EnvelopeWidget : public juce::Component
{
public:
    EnvelopeWidget (VelmorAudioProcessor& processor, bool isSend, int layoutWidth);

    void updateButtons() {}

    // Covers the controls it takes the place of.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff181818)); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeWidget)
};
