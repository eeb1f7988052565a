/*
 * Base panel for the editor's stage blocks. It fills its background and offers helpers that style
 * sliders and bind sliders and buttons to value-tree parameters. addSlider creates each slider,
 * keeps it and its attachment in the block's lists, and shows a value popup on it.
 */
#include "vapella/Block.h"

namespace
{
constexpr int popupHoverTimeoutMs = 2000;
} // namespace

Block::Block (const juce::String& title)
    : juce::Component (title)
{
}

void Block::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelArgb));
}

void Block::setMainSlider (const juce::String& name, juce::AudioProcessorValueTreeState& state,
                           const juce::String& parameterID)
{
    mainSlider.setName (name);
    styleSlider (mainSlider);
    // The slider is styled, and so made visible, even when the attachment comes back empty.
    mainAttachment = attachSlider (state, parameterID, mainSlider);
}

ReverbSlider& Block::addSlider (const juce::String& caption, juce::AudioProcessorValueTreeState& state,
                                const juce::String& parameterID, int kind)
{
    auto* slider = sliders.add (std::make_unique<ReverbSlider> (caption, kind));
    enableValuePopup (*slider);
    attachments.add (attachSlider (state, parameterID, *slider));
    addAndMakeVisible (*slider);
    return *slider;
}

void Block::styleSlider (juce::Slider& slider)
{
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

void Block::enableValuePopup (juce::Slider& slider)
{
    // The popup is parented to this block and shows while dragging and on hover. It hides 2000 ms
    // after the hover ends.
    slider.setPopupDisplayEnabled (true, true, this, popupHoverTimeoutMs);
}

std::unique_ptr<Block::SliderAttachment> Block::attachSlider (juce::AudioProcessorValueTreeState& state,
                                                              const juce::String& parameterID, juce::Slider& slider)
{
    // An unknown id gives an empty pointer, so the control stays on screen but is bound to no
    // parameter.
    if (state.getParameter (parameterID) == nullptr)
        return {};
    return std::make_unique<SliderAttachment> (state, parameterID, slider);
}

std::unique_ptr<Block::ButtonAttachment> Block::attachButton (juce::AudioProcessorValueTreeState& state,
                                                              const juce::String& parameterID, juce::Button& button)
{
    if (state.getParameter (parameterID) == nullptr)
        return {};
    return std::make_unique<ButtonAttachment> (state, parameterID, button);
}
