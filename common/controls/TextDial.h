#pragma once

#include "common/controls/ParameterControl.h"

// A knob without a knob: a dark box that shows a frequency parameter as text ("0.25 Hz",
// "440 Hz", "1.6 kHz") and edits it with the knob's gestures. Slower than the knob (2000 pixels
// cross the range, 20000 with Shift), and its drag value stops at the ends, so dragging back
// moves the value at once.
class TextDial : public ParameterControl
{
public:
    static constexpr juce::uint32 backgroundArgb = 0xff181818;
    static constexpr float dragDistance = 500.0f;

    TextDial (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID, float fontHeight,
              juce::Colour textColour);

    // The dial's text for a frequency: two decimals below 10 Hz, kilohertz with one decimal
    // above 1000 Hz, whole hertz between; no trailing zeros.
    static juce::String formatFrequency (double hertz);

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    const float fontHeight;
    const juce::Colour textColour;
    std::atomic<float>& rawValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextDial)
};
