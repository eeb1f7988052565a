#pragma once

#include "common/controls/ParameterControl.h"
#include "common/controls/ValueText.h"

#include <functional>

// The parameter knob of Velmor's and Tarnel's windows: a round body with a value arc and a
// pointer, and under it the label, or the value as text while the knob is dragged or
// showValue is set. Drag right or up to raise the value (400 pixels cross the range, 4000 with
// Shift), turn the wheel for steps, double-click for the default value. The drag value is not
// limited: past an end the pointer must travel back the excess before the value moves again.
//
// Tarnel's knobs differ only by arguments: the accent as arc colour, a knob raised 4 pixels
// instead of 8, and the semitoneSteps format that drags and wheels in whole units.
class Rotary : public ParameterControl
{
public:
    static constexpr float velmorKnobRaise = 8.0f;
    static constexpr float arcHalfAngleRadians = 2.2689280f; // 130 degrees either side of straight up
    static constexpr float dragDistance = 100.0f;
    static constexpr juce::uint32 bodyArgb = 0xff272727;
    static constexpr juce::uint32 shadeArgb = 0x33000000;
    static constexpr juce::uint32 pointerArgb = 0xffffffff;
    static constexpr float bodyDiameter = 32.0f, shadeDiameter = 30.0f, shadeDrop = 2.0f;
    static constexpr float arcRadius = 21.0f, arcThickness = 3.0f;
    static constexpr float pointerInnerRadius = 5.0f, pointerOuterRadius = 11.0f, pointerThickness = 3.0f;
    static constexpr float textHeight = 16.0f;

    // knobRaise: how far above the component's centre the knob sits.
    Rotary (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID, const juce::String& label,
            ValueFormat format, bool bipolar, juce::Colour arcColour, float knobRaise = velmorKnobRaise);

    // When set (by another widget), the value text replaces the label even without a drag.
    bool showValue = false;

    // Called first thing when the knob is pressed; Velmor's pattern knobs switch the edited
    // pattern with it.
    std::function<void()> onPress;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    // The knob for the normalised value v, and the text for the value u in the parameter's units.
    void drawKnob (juce::Graphics&, float v);
    void drawValueText (juce::Graphics&, double u);

    // The knob's centre in the component.
    juce::Point<float> getKnobCentre() const;

    // The text under the knob: the value while dragged or showValue is set, else the label.
    juce::String getDisplayedText() const;

private:
    // The value in the parameter's units: limited, converted and snapped to a legal value.
    double getPlainValue() const;
    juce::String textFor (double u) const;
    bool movesInWholeUnits (const juce::MouseEvent&) const;
    float wholeUnitsValue (float plainValue) const;

    const juce::String label;
    const ValueFormat format;
    const juce::Colour arcColour;
    const bool bipolar;
    const float knobRaise;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rotary)
};
