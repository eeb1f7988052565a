#pragma once

#include "vapella/Block.h"
#include "vapella/InputLayout.h"

// Input stage: channel blend, pre-delay and the input filters with their on switches.
class InputBlock : public Block
{
public:
    InputBlock (const juce::String& title, juce::AudioProcessorValueTreeState&);

    void resized() override;
    void paint (juce::Graphics&) override;

    CustomToggleButton lowCutToggle;
    CustomToggleButton highCutToggle;
    std::unique_ptr<ButtonAttachment> lowCutAttachment;
    std::unique_ptr<ButtonAttachment> highCutAttachment;

private:
    InputLayout layout;
};
