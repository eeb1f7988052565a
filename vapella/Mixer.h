#pragma once

#include "vapella/Block.h"
#include "vapella/MixerLayout.h"

// Output levels of the dry, pre-delayed, early and late signals.
class Mixer : public Block
{
public:
    Mixer (const juce::String& title, juce::AudioProcessorValueTreeState&);

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    MixerLayout layout;
};
