/*
 * Positions the multitap panel's controls on a 540 by 220 design grid, scaled to the real bounds.
 */
#include "vapella/TapLayout.h"

TapLayout::TapLayout() : Layout (540.0f, 220.0f) {}

void TapLayout::place (juce::Rectangle<int> bounds, juce::Component& countBar, juce::Component& mainBar,
                       juce::Component& length, juce::Component& gain, juce::Component& decay) const
{
    const auto scaled = scaledFor (bounds);
    const auto s = scaled.s;
    countBar.setBounds (scaled.box (20, 94, 97, 40));
    mainBar.setBounds (scaled.box (20, 165, 97, 40));

    // The fixed widths add up to 267 units (97 for the bars, 65 for each large knob, 40 for
    // decay). What remains of the width after the margins is split into three equal gaps: bar to
    // length, length to gain, and gain to decay.
    const auto gap = ((float) bounds.getWidth() - 2.0f * margin * s - 267.0f * s) / 3.0f;
    const auto knobSize = scaled.size (65);
    length.setBounds ((int) ((float) mainBar.getRight() + gap), scaled.top (94), knobSize, knobSize);
    gain.setBounds ((int) ((float) length.getRight() + gap), scaled.top (94), knobSize, knobSize);
    const auto decaySize = scaled.size (40);
    // Bottom-aligns the smaller decay knob with the gain knob.
    decay.setBounds ((int) ((float) gain.getRight() + gap), (int) ((float) gain.getBottom() - 40.0f * s),
                     decaySize, decaySize);
}
