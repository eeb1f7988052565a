/*
 * Paints the knob from the parameter's normalised value and the text from its plain value, and
 * edits with ParameterControl's gestures. onPress runs before the base's press handling. A drag
 * adds takeDragStep's steps to dragValue and writes it either as is or rounded to a whole unit,
 * and any excess stays in dragValue. A whole-unit wheel turn writes one unit inside its own change
 * gesture.
 */
#include "common/controls/Rotary.h"

#include "common/controls/CustomLookAndFeel.h"

namespace
{
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    // The angle runs clockwise from straight up; screen y grows downward, so angle 0 gives
    // (centre.x, centre.y - radius).
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}
} // namespace

Rotary::Rotary (juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& labelText,
                ValueFormat valueFormat, bool isBipolar, juce::Colour arc, float raise)
    : ParameterControl (tree, id),
      label (labelText),
      format (valueFormat),
      arcColour (arc),
      bipolar (isBipolar),
      knobRaise (raise)
{
    setName (label);
}

juce::Point<float> Rotary::getKnobCentre() const
{
    // With a raise of 8, a 60 x 80 component puts the knob at (30, 32), which leaves the bottom
    // strip for the text.
    return { (float) getWidth() / 2.0f, (float) getHeight() / 2.0f - knobRaise };
}

bool Rotary::movesInWholeUnits (const juce::MouseEvent& e) const
{
    // Shift turns whole-unit moves off, so a semitoneSteps knob can still be set to fractions.
    return format == ValueFormat::semitoneSteps && ! e.mods.isShiftDown();
}

float Rotary::wholeUnitsValue (float plainValue) const
{
    const auto& range = parameter.getNormalisableRange();
    // Snapping also clamps to the range, so a step past an end stays at that end.
    return range.convertTo0to1 (range.snapToLegalValue (plainValue));
}

void Rotary::mouseDown (const juce::MouseEvent& e)
{
    if (onPress != nullptr)
        onPress();
    ParameterControl::mouseDown (e);
}

void Rotary::mouseDrag (const juce::MouseEvent& e)
{
    // Moves before the base class has begun a drag are ignored.
    if (! isDragging())
        return;
    dragValue += takeDragStep (e, dragDistance);

    if (movesInWholeUnits (e))
        setValueNotifyingHost (wholeUnitsValue (std::round (parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, dragValue)))));
    else
        setValueNotifyingHost (dragValue);
}

void Rotary::mouseDoubleClick (const juce::MouseEvent&)
{
    setValueNotifyingHost (parameter.getDefaultValue());
}

void Rotary::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel does nothing while a button is held, so it cannot fight a drag.
    if (e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    if (! movesInWholeUnits (e))
    {
        turnWheel (wheel, e.mods.isShiftDown());
        return;
    }

    // One wheel event moves one whole unit as its own gesture: at 3, with a direction of 1, it
    // writes the normalised value of 4.
    parameter.beginChangeGesture();
    const auto current = parameter.convertFrom0to1 (parameter.getValue());
    setValueNotifyingHost (wholeUnitsValue (current + (float) wheelDirection (wheel)));
    parameter.endChangeGesture();
}

void Rotary::paint (juce::Graphics& g)
{
    drawKnob (g, parameter.getValue());
    drawValueText (g, getPlainValue());
}

void Rotary::drawKnob (juce::Graphics& g, float v)
{
    const auto centre = getKnobCentre();

    g.setColour (juce::Colour (bodyArgb));
    g.fillEllipse (juce::Rectangle<float> (bodyDiameter, bodyDiameter).withCentre (centre));
    g.setColour (juce::Colour (shadeArgb));
    g.fillEllipse (juce::Rectangle<float> (shadeDiameter, shadeDiameter).withCentre (centre.translated (0.0f, shadeDrop)));

    const juce::PathStrokeType arcStroke (arcThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, -arcHalfAngleRadians, arcHalfAngleRadians,
                         true);
    g.setColour (juce::Colour (bodyArgb));
    g.strokePath (track, arcStroke);

    // v = 0 points 130 degrees left of up, 0.5 points straight up, and 1 points 130 degrees right.
    const auto angle = -arcHalfAngleRadians + 2.0f * arcHalfAngleRadians * v;
    const auto restingValue = bipolar ? 0.5f : 0.0f;
    // At the resting value the arc would have no length, so it is skipped; a bipolar arc grows
    // from the top, a unipolar one from the left end.
    if (v != restingValue)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f,
                                bipolar ? 0.0f : -arcHalfAngleRadians, angle, true);
        g.setColour (arcColour);
        g.strokePath (valueArc, arcStroke);
    }

    juce::Path pointer;
    pointer.startNewSubPath (pointOnCircle (centre, pointerInnerRadius, angle));
    pointer.lineTo (pointOnCircle (centre, pointerOuterRadius, angle));
    g.setColour (juce::Colour (pointerArgb));
    g.strokePath (pointer, juce::PathStrokeType (pointerThickness, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

double Rotary::getPlainValue() const
{
    const auto& range = parameter.getNormalisableRange();
    return (double) range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

juce::String Rotary::textFor (double u) const
{
    if (! isDragging() && ! showValue)
        return label;
    // The sample rate matters only to the crushRate format.
    return formatValueText (format, u, parameter, parameters.processor.getSampleRate());
}

juce::String Rotary::getDisplayedText() const
{
    return textFor (getPlainValue());
}

void Rotary::drawValueText (juce::Graphics& g, double u)
{
    const auto text = textFor (u);
    g.setColour (juce::Colours::white);
    g.setFont (CustomLookAndFeel::getFont (textHeight));
    // The text sits in a strip textHeight tall along the bottom edge, at full width.
    g.drawText (text, juce::Rectangle<float> (0.0f, (float) getHeight() - textHeight, (float) getWidth(), textHeight),
                juce::Justification::centred, true);
}
