/*
 * Builds the top strip: fills the preset box from the factory preset names, binds the cross-seed
 * knob and interpolation toggle to the shared state, and leaves placement to HeaderLayout.
 */
#include "vapella/Header.h"

#include "vapella/FactoryPresets.h"

Header::Header (const juce::String& title, juce::AudioProcessorValueTreeState& state)
    : Block (title)
{
    interpolationToggle.style = CustomToggleButton::circle;
    interpolationToggle.setName ("interpolation");
    enableValuePopup (crossSeedKnob);

    // Item id = preset number = factory preset row + 1.
    int id = 1;
    // Ids start at 1 since a JUCE ComboBox treats id 0 as no selection.
    for (const auto* name : vapella::factoryPresetNames)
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
    // Block::paint is not called: only the title and the two captions are drawn, each caption to
    // the left of its control.
    layout.draw (g, getName(), getLocalBounds());
    layout.drawCaptionLeft (g, crossSeedKnob, getLocalBounds());
    layout.drawCaptionLeft (g, interpolationToggle, getLocalBounds());
}
