#pragma once

#include "vapella/Block.h"
#include "vapella/TapLayout.h"

// Multitap delay: tap count and seed bars, span, gain and decay of the early reflections.
class TapBlock : public Block
{
public:
    TapBlock (const juce::String& title, juce::AudioProcessorValueTreeState&);

    void resized() override;
    void paint (juce::Graphics&) override;

    juce::Slider countBar;
    std::unique_ptr<SliderAttachment> countAttachment;

private:
    TapLayout layout;
};
