#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Vapella's dark look: the fourth-generation look with its own colour scheme, the embedded
// "Pragati Narrow" typeface for every label and button, and own knobs, toggles, labels and
// text fields. The editor owns one and sets it on itself, so every panel inherits it.
class MyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr juce::uint32 windowBackgroundArgb = 0xff2b2b2b;
    static constexpr juce::uint32 widgetBackgroundArgb = 0xff484848;
    static constexpr juce::uint32 outlineArgb = 0xff121212;
    static constexpr juce::uint32 defaultTextArgb = 0xffd6d6d6;
    static constexpr juce::uint32 sliderArgb = 0xff2660bd;
    static constexpr juce::uint32 popupHighlightArgb = 0xff383838;
    static constexpr juce::uint32 toggleOnArgb = 0xff269cbd;
    static constexpr juce::uint32 toggleOffArgb = 0xff555555;
    static constexpr juce::uint32 knobPointerArgb = 0xff343434;

    MyLookAndFeel();

    juce::Font getLabelFont (juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // The colour a custom toggle is filled with for its state and the pointer's interaction.
    static juce::Colour getToggleColour (bool on, bool highlighted, bool down);

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};

// The embedded "Pragati Narrow" at the framework's default height.
juce::Font getCustomFont();
