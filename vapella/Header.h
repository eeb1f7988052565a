#pragma once

#include "vapella/Block.h"
#include "vapella/HeaderLayout.h"

// The strip across the top: product name, cross seed, interpolation and the factory preset
// box. It has no panel colour of its own and lets clicks through to the window.
class Header : public Block
{
public:
    Header (const juce::String& title, juce::AudioProcessorValueTreeState&);

    void resized() override;
    void paint (juce::Graphics&) override;

    CustomToggleButton interpolationToggle;
    ReverbSlider crossSeedKnob { "cross seed", ReverbSlider::knob };
    juce::ComboBox presetBox;
    std::unique_ptr<ButtonAttachment> interpolationAttachment;
    std::unique_ptr<SliderAttachment> crossSeedAttachment;

private:
    HeaderLayout layout;
};
