#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The knob and fader of Vapella's panels: no text box, the value shows in a pop-up instead.
class ReverbSlider : public juce::Slider
{
public:
    enum Kind : int
    {
        knob = 0,
        fader = 1
    };

    ReverbSlider (const juce::String& name, int kind);

    const int kind;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbSlider)
};
