/*
 * Shows a delay time parameter in a box and edits it by drag, double-click and mouse wheel.
 * syncKind picks the text: 0 shows seconds or milliseconds, any other kind shows a note division,
 * marked for triplet (2) or dotted (3). Every edit sends a normalised value through
 * setValueNotifyingHost, and plainValue converts the parameter back into a snapped plain value.
 */
#include "tarnel/editor/TimePicker.h"

#include "tarnel/editor/PanelDrawing.h"
#include "tarnel/editor/TarnelAudioProcessorEditor.h"
#include "tarnel/engine/TempoSync.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ValueText.h"

#include <cmath>

namespace
{
constexpr float boxCornerSize = 5.0f;
// A free time drags at half the speed of a division.
constexpr float secondsDragSlowdown = 2.0f;
constexpr int tripletKind = 2, dottedKind = 3;
} // namespace

TimePicker::TimePicker (TarnelAudioProcessorEditor& window, const juce::String& id)
    : ParameterControl (window.audioProcessor.parameters, id)
{
}

float TimePicker::plainValue() const
{
    const auto& range = parameter.getNormalisableRange();
    // The clamp keeps the normalised value inside 0..1 before conversion, and snapping yields a
    // legal plain value.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

juce::String TimePicker::getSecondsText (float seconds)
{
    const auto v = (double) seconds;
    // Times up to one second show whole milliseconds, e.g. 0.25 gives "250 ms"; longer times go to
    // formatShortest and get " s".
    if (v <= 1.0)
        return juce::String ((juce::int64) std::round (v * 1000.0)) + " ms";
    return formatShortest (v, 2) + " s";
}

juce::String TimePicker::getDivisionText (float value) const
{
    // Truncation turns the value into an index into noteDivisions; an index outside
    // 0..delayDivisionCount-1 shows the first division's label.
    const auto index = (int) value;
    const auto* label = index >= 0 && index < delayDivisionCount ? noteDivisions[(size_t) index].label
                                                                   : noteDivisions.front().label;
    juce::String text (label);
    if (syncKind == tripletKind)
        text << " T";
    else if (syncKind == dottedKind)
        text << " .";
    return text;
}

juce::String TimePicker::getText() const
{
    return syncKind == 0 ? getSecondsText (plainValue()) : getDivisionText (plainValue());
}

void TimePicker::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> box (0.5f, 0.5f, juce::jmax ((float) getWidth() - 1.0f, 0.0f),
                                      juce::jmax ((float) getHeight() - 1.0f, 0.0f));
    drawPanelBackground (g, box, boxCornerSize, juce::Colour (boxArgb));
    g.setColour (juce::Colours::white);
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
    g.drawText (getText(), box, juce::Justification::centred, false);
}

void TimePicker::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDragging())
        return;
    // Down and left raise the value: the opposite of a knob's step.
    dragValue -= takeDragStep (e, syncKind == 0 ? dragRange * secondsDragSlowdown : dragRange);
    setValueNotifyingHost (dragValue);
}

void TimePicker::mouseDoubleClick (const juce::MouseEvent&)
{
    setValueNotifyingHost (parameter.getDefaultValue());
}

void TimePicker::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel event while a mouse button is held is ignored.
    if (e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;
    const auto& range = parameter.getNormalisableRange();
    // Adds wheelDirection's step to the plain value and snaps the result to a legal value before
    // converting it back to 0..1.
    const auto stepped = range.snapToLegalValue (plainValue() + (float) wheelDirection (wheel));
    setValueNotifyingHost (range.convertTo0to1 (stepped));
}
