#pragma once

#include "vapella/Layout.h"

// Multitap panel: count and seed bars on the left, the three knobs spread over the rest.
class TapLayout : public Layout
{
public:
    TapLayout();

    void place (juce::Rectangle<int> bounds, juce::Component& countBar, juce::Component& mainBar,
                juce::Component& length, juce::Component& gain, juce::Component& decay) const;
};
