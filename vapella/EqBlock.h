#pragma once

#include "vapella/Block.h"
#include "vapella/EqLayout.h"

// Shelf EQ inside the late lines: low and high shelves and the cutoff low-pass, each with an on switch.
class EqBlock : public Block
{
public:
    EqBlock (const juce::String& title, juce::AudioProcessorValueTreeState&);

    void resized() override;
    void paint (juce::Graphics&) override;

    CustomToggleButton lowShelfToggle;
    CustomToggleButton highShelfToggle;
    CustomToggleButton cutoffToggle;
    std::unique_ptr<ButtonAttachment> lowShelfAttachment;
    std::unique_ptr<ButtonAttachment> highShelfAttachment;
    std::unique_ptr<ButtonAttachment> cutoffAttachment;

private:
    EqLayout layout;
};
