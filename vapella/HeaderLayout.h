#pragma once

#include "vapella/Layout.h"

// The header strip across the window: the product name in large type, then the cross-seed
// knob, the interpolation toggle and the preset box, all fixed to the top.
class HeaderLayout : public Layout
{
public:
    HeaderLayout();

    void draw (juce::Graphics&, const juce::String& title, juce::Rectangle<int> bounds) const override;

    void place (juce::Rectangle<int> bounds, juce::Component& crossSeed, juce::Component& interpolation,
                juce::Component& presetBox) const;
};
