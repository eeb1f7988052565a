#pragma once

#include "vapella/Block.h"
#include "vapella/ThreePartLayout.h"

// Late diffusion: the allpass stages inside each late line, with their stages, seed and modulation.
class LateDiffusionBlock : public Block
{
public:
    LateDiffusionBlock (const juce::String& title, juce::AudioProcessorValueTreeState&);

    void resized() override;
    void paint (juce::Graphics&) override;

    juce::Slider stagesBar;
    CustomToggleButton enabledToggle;
    std::unique_ptr<SliderAttachment> stagesAttachment;
    std::unique_ptr<ButtonAttachment> enabledAttachment;

private:
    std::array<juce::Component*, 4> knobs() const;

    ThreePartLayout layout;
};
