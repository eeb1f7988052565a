#pragma once

#include "common/controls/ParameterControl.h"

class TarnelAudioProcessorEditor;

// A text field showing one delay time: a free time ("500 ms", "1.25 s") or a tempo division
// ("1/8", "1/8 T", "1/8 ."). Dragging down or left raises the value, up or right lowers it: a
// seconds picker crosses its range in 1200 pixels, a division picker in 600 (ten times that
// with Shift). The drag value is not limited: past an end the pointer must come back the excess
// before the value moves again, while the parameter only ever receives 0..1. A wheel notch moves
// one unit of the parameter (a second, a division); a double-click restores the default.
//
// Message thread only, apart from parameterChanged (see ParameterControl).
class TimePicker : public ParameterControl
{
public:
    static constexpr float dragRange = 150.0f;
    static constexpr juce::uint32 boxArgb = 0xff101010;
    static constexpr float fontHeight = 16.0f;

    TimePicker (TarnelAudioProcessorEditor& window, const juce::String& parameterID);

    // 0: the parameter is a time in seconds; 1, 2, 3: a straight, triplet or dotted division.
    int syncKind = 0;

    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The text shown for the parameter's current value.
    juce::String getText() const;
    // The division text for a choice value: "1/64" .. "1/1" (any other index "1/64"), with
    // " T" for a triplet and " ." for a dotted division.
    juce::String getDivisionText (float value) const;
    // A time in seconds: whole milliseconds up to 1 s, else seconds with up to two decimals.
    static juce::String getSecondsText (float seconds);

private:
    float plainValue() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimePicker)
};
