#pragma once

#include "vapella/Block.h"
#include "vapella/ThreePartLayout.h"

// Early diffusion: the allpass chain before the late lines, with its stages, seed and modulation.
class DiffusionBlock : public Block
{
public:
    DiffusionBlock (const juce::String& title, juce::AudioProcessorValueTreeState&);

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
