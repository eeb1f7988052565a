#pragma once

#include "vapella/Layout.h"

// Diffusion and delay panels: bars on the left, two large knobs in the middle, the two
// modulation knobs on the right. The stages bar and the toggle are optional.
class ThreePartLayout : public Layout
{
public:
    ThreePartLayout();

    void place (juce::Rectangle<int> bounds, juce::Component* stagesBar, juce::Component& mainBar,
                const std::array<juce::Component*, 4>& knobs, juce::Component* toggle) const;

    // Captions below the two large knobs, to the left of the modulation knobs.
    void drawCaptions (juce::Graphics&, const std::array<juce::Component*, 4>& knobs, juce::Rectangle<int> bounds) const;
};
