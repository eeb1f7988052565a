/*
 * Builds the multitap panel from the parameter state and hands its controls to a TapLayout for
 * placement and caption drawing. The length, gain and decay knobs go into sliders in that order,
 * the seed slider becomes the main slider, and the count bar is styled and attached separately.
 */
#include "vapella/TapBlock.h"

namespace
{
constexpr float captionOffset = 15.0f;
} // namespace

TapBlock::TapBlock (const juce::String& title, juce::AudioProcessorValueTreeState& state)
    : Block (title)
{
    // The order of these three calls fixes sliders[0], [1] and [2], which resized passes as
    // length, gain and decay.
    addSlider ("length", state, "TapLength", ReverbSlider::knob);
    addSlider ("gain", state, "TapGain", ReverbSlider::knob);
    addSlider ("decay", state, "TapDecay", ReverbSlider::knob);
    setMainSlider ("seed", state, "TapSeed");
    styleSlider (countBar);
    countAttachment = attachSlider (state, "TapCount", countBar);
}

void TapBlock::resized()
{
    layout.place (getLocalBounds(), countBar, mainSlider, *sliders[0], *sliders[1], *sliders[2]);
}

void TapBlock::paint (juce::Graphics& g)
{
    Block::paint (g);
    layout.draw (g, getName(), getLocalBounds());
    for (auto* slider : sliders)
        layout.drawCaption (g, *slider, getLocalBounds(), captionOffset);
}
