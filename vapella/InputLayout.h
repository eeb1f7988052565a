#pragma once

#include "vapella/Layout.h"

// Input panel: four knobs in a row, the filter toggles above the left edge of their knobs.
class InputLayout : public Layout
{
public:
    InputLayout();

    void place (juce::Rectangle<int> bounds, const std::array<juce::Component*, 4>& knobs,
                juce::Component& lowCutToggle, juce::Component& highCutToggle) const;
};
