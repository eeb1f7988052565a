/*
 * Builds the input panel: four knobs and two round filter toggles bound to the shared state,
 * placed by InputLayout, each knob's caption drawn 15 design units below it.
 */
#include "vapella/InputBlock.h"

namespace
{
constexpr float captionOffset = 15.0f;
} // namespace

InputBlock::InputBlock (const juce::String& title, juce::AudioProcessorValueTreeState& state)
    : Block (title)
{
    lowCutToggle.style = CustomToggleButton::circle;
    highCutToggle.style = CustomToggleButton::circle;

    addSlider ("blend", state, "InputMix", ReverbSlider::knob);
    addSlider ("predelay", state, "PreDelay", ReverbSlider::knob);
    // The low cut knob drives the HighPass parameter and the high cut knob LowPass; the toggles
    // keep the same pairing.
    addSlider ("low cut", state, "HighPass", ReverbSlider::knob);
    addSlider ("high cut", state, "LowPass", ReverbSlider::knob);

    lowCutAttachment = attachButton (state, "HiPassEnabled", lowCutToggle);
    highCutAttachment = attachButton (state, "LowPassEnabled", highCutToggle);
    addAndMakeVisible (lowCutToggle);
    addAndMakeVisible (highCutToggle);
}

void InputBlock::resized()
{
    layout.place (getLocalBounds(), { sliders[0], sliders[1], sliders[2], sliders[3] }, lowCutToggle, highCutToggle);
}

void InputBlock::paint (juce::Graphics& g)
{
    Block::paint (g);
    layout.draw (g, getName(), getLocalBounds());
    for (auto* slider : sliders)
        layout.drawCaption (g, *slider, getLocalBounds(), captionOffset);
}
