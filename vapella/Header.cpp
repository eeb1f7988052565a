#include "vapella/Header.h"

namespace
{
// Item id = preset number = factory preset row + 1.
const char* const presetNames[] = { "Chorus Delay", "Dull Echoes", "Hyperplane", "Medium Space", "Noise in the Hallway",
                                    "Rubi-Ka Fields", "Small Room", "The 90s Are Back", "Through the Looking Glass" };
} // namespace

Header::Header (const juce::String& title, juce::AudioProcessorValueTreeState& state)
    : Block (title)
{
    interpolationToggle.style = CustomToggleButton::circle;
    interpolationToggle.setName ("interpolation");
    enableValuePopup (crossSeedKnob);

    int id = 1;
    for (const auto* name : presetNames)
        presetBox.addItem (name, id++);

    interpolationAttachment = attachButton (state, "Interpolation", interpolationToggle);
    crossSeedAttachment = attachSlider (state, "CrossSeed", crossSeedKnob);
    addAndMakeVisible (interpolationToggle);
    addAndMakeVisible (crossSeedKnob);
    addAndMakeVisible (presetBox);

    setInterceptsMouseClicks (false, true);
}

void Header::resized()
{
    layout.place (getLocalBounds(), crossSeedKnob, interpolationToggle, presetBox);
}

void Header::paint (juce::Graphics& g)
{
    layout.draw (g, getName(), getLocalBounds());
    layout.drawCaptionLeft (g, crossSeedKnob, getLocalBounds());
    layout.drawCaptionLeft (g, interpolationToggle, getLocalBounds());
}
