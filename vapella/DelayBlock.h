#pragma once

#include "vapella/Block.h"
#include "vapella/ThreePartLayout.h"

// Late delay: base delay, decay time, seed and modulation of the late feedback lines.
class DelayBlock : public Block
{
public:
    DelayBlock (const juce::String& title, juce::AudioProcessorValueTreeState&);

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    std::array<juce::Component*, 4> knobs() const;

    ThreePartLayout layout;
};
