/*
 * A panel with four knobs for the late lines' delay, decay, modulation amount and rate, and a main
 * slider for the delay seed, placed and captioned by a ThreePartLayout.
 */
#include "vapella/DelayBlock.h"

DelayBlock::DelayBlock (const juce::String& title, juce::AudioProcessorValueTreeState& state)
    : Block (title)
{
    addSlider ("delay", state, "LineDelay", ReverbSlider::knob);
    addSlider ("decay", state, "LineDecay", ReverbSlider::knob);
    addSlider ("mod amt.", state, "LineModAmount", ReverbSlider::knob);
    addSlider ("mod rate", state, "LineModRate", ReverbSlider::knob);
    setMainSlider ("seed", state, "DelaySeed");
}

std::array<juce::Component*, 4> DelayBlock::knobs() const
{
    return { sliders[0], sliders[1], sliders[2], sliders[3] };
}

void DelayBlock::resized()
{
    layout.place (getLocalBounds(), nullptr, mainSlider, knobs(), nullptr);
}

void DelayBlock::paint (juce::Graphics& g)
{
    // The base panel first, so the title and captions lie over it.
    Block::paint (g);
    layout.draw (g, getName(), getLocalBounds());
    layout.drawCaptions (g, knobs(), getLocalBounds());
}
