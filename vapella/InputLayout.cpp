/*
 * Spreads the four input knobs evenly across the panel's actual width on a 540 by 220 canvas, then
 * sets each filter toggle from its knob's placed bounds.
 */
#include "vapella/InputLayout.h"

InputLayout::InputLayout() : Layout (540.0f, 220.0f) {}

void InputLayout::place (juce::Rectangle<int> bounds, const std::array<juce::Component*, 4>& knobs,
                         juce::Component& lowCutToggle, juce::Component& highCutToggle) const
{
    const auto scaled = scaledFor (bounds);
    const auto s = scaled.s;
    const auto knobSize = scaled.size (52);
    // Spare width split over the three gaps; at scale 1 and width 540 it is (540 - 40 - 208) / 3 =
    // 97.3, giving knobs at x 20, 169, 318 and 467.
    const auto gap = ((float) bounds.getWidth() - 2.0f * margin * s - 4.0f * 52.0f * s) / 3.0f;

    auto x = (float) scaled.size (margin);
    for (auto* knob : knobs)
    {
        knob->setBounds ((int) x, scaled.top (108), knobSize, knobSize);
        x = (float) knob->getRight() + gap;
    }

    const auto toggleSize = scaled.size (19);
    const auto placeToggle = [&] (juce::Component& toggle, const juce::Component& knob)
    {
        toggle.setBounds ((int) ((float) knob.getX() - 11.0f * s), (int) ((float) knob.getY() - 5.0f * s - 19.0f * s),
                          toggleSize, toggleSize);
    };
    placeToggle (lowCutToggle, *knobs[2]);
    placeToggle (highCutToggle, *knobs[3]);
}
