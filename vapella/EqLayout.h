#pragma once

#include "vapella/Layout.h"

// Shelf EQ panel: the two shelves as two columns of knobs joined by brackets, the cutoff
// knob below them.
class EqLayout : public Layout
{
public:
    EqLayout();

    // Knobs in the order low freq., low gain, high freq., high gain, cutoff.
    void place (juce::Rectangle<int> bounds, const std::array<juce::Component*, 5>& knobs,
                juce::Component& cutoffToggle, juce::Component& lowShelfToggle, juce::Component& highShelfToggle) const;

    // Drawn without slack, so they meet the knobs only while the panel is no taller than its canvas.
    void drawBrackets (juce::Graphics&, juce::Rectangle<int> bounds) const;
};
