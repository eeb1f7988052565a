/*
 * A panel of four faders bound to the DryOut, PredelayOut, EarlyOut and MainOut parameters of the
 * state; resized() hands them to the layout, and paint() draws the block, its name and each
 * fader's caption.
 */
#include "vapella/Mixer.h"

namespace
{
constexpr float captionOffset = 15.0f;
} // namespace

Mixer::Mixer (const juce::String& title, juce::AudioProcessorValueTreeState& state)
    : Block (title)
{
    addSlider ("dry", state, "DryOut", ReverbSlider::fader);
    addSlider ("predelay", state, "PredelayOut", ReverbSlider::fader);
    addSlider ("early", state, "EarlyOut", ReverbSlider::fader);
    addSlider ("late", state, "MainOut", ReverbSlider::fader);
}

void Mixer::resized()
{
    layout.place (getLocalBounds(), { sliders[0], sliders[1], sliders[2], sliders[3] });
}

void Mixer::paint (juce::Graphics& g)
{
    // The block's own painting goes first, so the layout and captions draw over it.
    Block::paint (g);
    layout.draw (g, getName(), getLocalBounds());
    for (auto* slider : sliders)
        layout.drawCaption (g, *slider, getLocalBounds(), captionOffset);
}
