/*
 * Places four equal faders in one row across the bounds, scaled from a 330 by 220 design.
 */
#include "vapella/MixerLayout.h"

MixerLayout::MixerLayout() : Layout (330.0f, 220.0f) {}

void MixerLayout::place (juce::Rectangle<int> bounds, const std::array<juce::Component*, 4>& faders) const
{
    const auto scaled = scaledFor (bounds);
    const auto s = scaled.s;
    // The width left after both margins and four 25-unit faders, shared as three equal gaps
    // between them.
    const auto gap = ((float) bounds.getWidth() - 2.0f * margin * s - 4.0f * 25.0f * s) / 3.0f;

    auto x = (float) scaled.size (margin);
    for (auto* fader : faders)
    {
        fader->setBounds ((int) x, scaled.top (77), scaled.size (25), scaled.size (87));
        // Each fader starts one gap past the rounded right edge of the one before.
        x = (float) fader->getRight() + gap;
    }
}
