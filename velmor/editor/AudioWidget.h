#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmorAudioProcessor;

// The audio-trigger panel; its knobs, toggles and input display are still to come.
class AudioWidget : public juce::Component
{
public:
    explicit AudioWidget (VelmorAudioProcessor& processor);

    void updateButtons() {}

    // Covers the controls it takes the place of.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff181818)); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioWidget)
};
