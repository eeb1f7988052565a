/*
 * Paints the tree's raw value, already in hertz, instead of converting the normalised value. Edits
 * go through ParameterControl's drag and wheel steps, with the drag value clamped to 0..1 and a
 * double-click reset wrapped in a change gesture.
 */
#include "common/controls/TextDial.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ValueText.h"

namespace
{
constexpr double twoDecimalsBelowHertz = 10.0;
constexpr double kiloHertzAboveHertz = 1000.0;
} // namespace

TextDial::TextDial (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float height,
                    juce::Colour colour)
    : ParameterControl (tree, id),
      fontHeight (height),
      textColour (colour),
      rawValue (*tree.getRawParameterValue (id))
{
}

juce::String TextDial::formatFrequency (double hertz)
{
    // The test is strictly above 1000, so 1000 reads "1000 Hz" while 1550 reads "1.6 kHz".
    if (hertz > kiloHertzAboveHertz)
        return formatShortest (hertz / 1000.0, 1) + " kHz";
    // 9.994 rounds to "9.99 Hz"; 0.5 is trimmed to "0.5 Hz".
    return formatShortest (hertz, hertz < twoDecimalsBelowHertz ? 2 : 0) + " Hz";
}

void TextDial::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDragging())
        return;
    dragValue = juce::jlimit (0.0f, 1.0f, dragValue + takeDragStep (e, dragDistance));
    setValueNotifyingHost (dragValue);
}

void TextDial::mouseDoubleClick (const juce::MouseEvent&)
{
    parameter.beginChangeGesture();
    setValueNotifyingHost (parameter.getDefaultValue());
    parameter.endChangeGesture();
}

void TextDial::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Any held button, the middle one included, blocks the wheel.
    if (e.mods.isLeftButtonDown() || e.mods.isRightButtonDown() || e.mods.isMiddleButtonDown())
        return;
    turnWheel (wheel, e.mods.isShiftDown());
}

void TextDial::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundArgb));
    g.setColour (textColour);
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
    g.drawText (formatFrequency ((double) rawValue.load()), getLocalBounds().toFloat(),
                juce::Justification::centredLeft, true);
}
