/*
 * Builds the early-diffusion panel from four knobs, the seed as main slider, a stages bar and a
 * square on switch, each bound to a parameter of the shared state. resized and paint both take the
 * knobs from knobs(), so placement and captions stay in step.
 */
#include "vapella/DiffusionBlock.h"

DiffusionBlock::DiffusionBlock (const juce::String& title, juce::AudioProcessorValueTreeState& state)
    : Block (title)
{
    enabledToggle.style = CustomToggleButton::square;

    addSlider ("delay", state, "DiffusionDelay", ReverbSlider::knob);
    addSlider ("feedback", state, "DiffusionFeedback", ReverbSlider::knob);
    addSlider ("mod amt.", state, "EarlyDiffusionModAmount", ReverbSlider::knob);
    addSlider ("mod rate", state, "EarlyDiffusionModRate", ReverbSlider::knob);
    setMainSlider ("seed", state, "DiffusionSeed");
    styleSlider (stagesBar);
    stagesAttachment = attachSlider (state, "DiffusionStages", stagesBar);
    enabledAttachment = attachButton (state, "DiffusionEnabled", enabledToggle);
    addAndMakeVisible (enabledToggle);
}

std::array<juce::Component*, 4> DiffusionBlock::knobs() const
{
    // The knobs in the order the constructor added them: delay, feedback, mod amt., mod rate.
    return { sliders[0], sliders[1], sliders[2], sliders[3] };
}

void DiffusionBlock::resized()
{
    layout.place (getLocalBounds(), &stagesBar, mainSlider, knobs(), &enabledToggle);
}

void DiffusionBlock::paint (juce::Graphics& g)
{
    Block::paint (g);
    layout.draw (g, getName(), getLocalBounds());
    layout.drawCaptions (g, knobs(), getLocalBounds());
}
