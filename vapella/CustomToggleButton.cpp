/*
 * Only hands the button text to juce::ToggleButton; style starts at circle.
 */
#include "vapella/CustomToggleButton.h"

CustomToggleButton::CustomToggleButton (const juce::String& buttonText)
    : juce::ToggleButton (buttonText)
{
}
