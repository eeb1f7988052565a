#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A toggle drawn by MyLookAndFeel in one of three shapes; its button text is never drawn.
class CustomToggleButton : public juce::ToggleButton
{
public:
    enum Style : int
    {
        circle = 0,
        square = 1,
        switchStyle = 2
    };

    explicit CustomToggleButton (const juce::String& buttonText = {});

    int style = circle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToggleButton)
};
