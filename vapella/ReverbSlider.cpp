/*
 * Sets up a panel slider by its kind: knob gets a rotary drag, fader a vertical track, and any
 * other kind keeps the default style; none shows a text box.
 */
#include "vapella/ReverbSlider.h"

namespace
{
constexpr int fullRangeDragPixels = 300;
constexpr int shownDecimalPlaces = 2;
} // namespace

ReverbSlider::ReverbSlider (const juce::String& name, int kindToUse)
    : juce::Slider (name), kind (kindToUse)
{
    if (kind == knob)
        setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    else if (kind == fader)
        setSliderStyle (juce::Slider::LinearVertical);

    // A drag of 300 pixels sweeps the whole range.
    setMouseDragSensitivity (fullRangeDragPixels);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setNumDecimalPlacesToDisplay (shownDecimalPlaces);
}
