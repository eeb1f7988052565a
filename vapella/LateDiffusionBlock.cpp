/*
 * Builds the late-diffusion panel with the same controls and three-part layout as the early one,
 * bound to the late diffusion parameters and to PostDiffusionSeed for the seed.
 */
#include "vapella/LateDiffusionBlock.h"

LateDiffusionBlock::LateDiffusionBlock (const juce::String& title, juce::AudioProcessorValueTreeState& state)
    : Block (title)
{
    enabledToggle.style = CustomToggleButton::square;

    addSlider ("delay", state, "LateDiffusionDelay", ReverbSlider::knob);
    addSlider ("feedback", state, "LateDiffusionFeedback", ReverbSlider::knob);
    addSlider ("mod amt.", state, "LateDiffusionModAmount", ReverbSlider::knob);
    addSlider ("mod rate", state, "LateDiffusionModRate", ReverbSlider::knob);
    setMainSlider ("seed", state, "PostDiffusionSeed");
    styleSlider (stagesBar);
    stagesAttachment = attachSlider (state, "LateDiffusionStages", stagesBar);
    enabledAttachment = attachButton (state, "LateDiffusionEnabled", enabledToggle);
    addAndMakeVisible (enabledToggle);
}

std::array<juce::Component*, 4> LateDiffusionBlock::knobs() const
{
    // Delay, feedback, mod amt. and mod rate, in the order added; resized and paint both take them
    // from here so placement and captions match.
    return { sliders[0], sliders[1], sliders[2], sliders[3] };
}

void LateDiffusionBlock::resized()
{
    layout.place (getLocalBounds(), &stagesBar, mainSlider, knobs(), &enabledToggle);
}

void LateDiffusionBlock::paint (juce::Graphics& g)
{
    Block::paint (g);
    layout.draw (g, getName(), getLocalBounds());
    layout.drawCaptions (g, knobs(), getLocalBounds());
}
