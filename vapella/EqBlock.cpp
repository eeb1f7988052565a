/*
 * Builds the shelf EQ panel from five knobs and three round toggles bound to the shared parameter
 * state. EqLayout places them and draws the title, captions and brackets. The knobs are added in
 * one order and reordered for the layout in resized.
 */
#include "vapella/EqBlock.h"

namespace
{
// Design units between a knob's bottom edge and its caption; drawCaption multiplies it by the
// panel's scale.
constexpr float captionOffset = 7.0f;
} // namespace

EqBlock::EqBlock (const juce::String& title, juce::AudioProcessorValueTreeState& state)
    : Block (title)
{
    lowShelfToggle.style = CustomToggleButton::circle;
    highShelfToggle.style = CustomToggleButton::circle;
    cutoffToggle.style = CustomToggleButton::circle;

    addSlider ("low freq.", state, "PostLowShelfFrequency", ReverbSlider::knob);
    addSlider ("low gain", state, "PostLowShelfGain", ReverbSlider::knob);
    addSlider ("high gain", state, "PostHighShelfGain", ReverbSlider::knob);
    addSlider ("high freq.", state, "PostHighShelfFrequency", ReverbSlider::knob);
    addSlider ("cutoff", state, "PostCutoffFrequency", ReverbSlider::knob);

    lowShelfAttachment = attachButton (state, "LowShelfEnabled", lowShelfToggle);
    highShelfAttachment = attachButton (state, "HighShelfEnabled", highShelfToggle);
    cutoffAttachment = attachButton (state, "CutoffEnabled", cutoffToggle);
    addAndMakeVisible (lowShelfToggle);
    addAndMakeVisible (highShelfToggle);
    addAndMakeVisible (cutoffToggle);
}

void EqBlock::resized()
{
    // The layout takes the knobs column by column: low freq., low gain, high freq., high gain, cutoff.
    layout.place (getLocalBounds(), { sliders[0], sliders[1], sliders[3], sliders[2], sliders[4] },
                  cutoffToggle, lowShelfToggle, highShelfToggle);
}

void EqBlock::paint (juce::Graphics& g)
{
    Block::paint (g);
    layout.draw (g, getName(), getLocalBounds());
    for (auto* slider : sliders)
        layout.drawCaption (g, *slider, getLocalBounds(), captionOffset);
    // Painted last, so the bracket lines lie over everything drawn before them.
    layout.drawBrackets (g, getLocalBounds());
}
