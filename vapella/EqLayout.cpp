/*
 * Places the shelf EQ controls on a 330 by 450 design canvas and draws the brackets joining each
 * shelf's two knobs. Knobs take the slack through box, so they sit at the bottom; toggles are set
 * from placed knobs or from the panel's edges.
 */
#include "vapella/EqLayout.h"

EqLayout::EqLayout() : Layout (330.0f, 450.0f) {}

void EqLayout::place (juce::Rectangle<int> bounds, const std::array<juce::Component*, 5>& knobs,
                      juce::Component& cutoffToggle, juce::Component& lowShelfToggle,
                      juce::Component& highShelfToggle) const
{
    const auto scaled = scaledFor (bounds);
    const auto s = scaled.s;
    // Shelf knob centres sit at design heights 127 and 252, the rows the brackets join; the cutoff
    // knob spans 139 to 191, centred on the width of 330.
    knobs[0]->setBounds (scaled.box (70, 101, 52, 52));
    knobs[1]->setBounds (scaled.box (70, 226, 52, 52));
    knobs[2]->setBounds (scaled.box (207, 101, 52, 52));
    knobs[3]->setBounds (scaled.box (207, 226, 52, 52));
    knobs[4]->setBounds (scaled.box (139, 352, 52, 52));

    const auto toggleSize = scaled.size (19);
    const auto& cutoff = *knobs[4];
    // Reads the cutoff knob's bounds set above, so it must come after them; the toggle sits 11
    // units left of the knob, its bottom 5 units above the knob's top.
    cutoffToggle.setBounds ((int) ((float) cutoff.getX() - 11.0f * s), (int) ((float) cutoff.getY() - 5.0f * s - 19.0f * s),
                            toggleSize, toggleSize);
    lowShelfToggle.setBounds (scaled.box (20, 180, 19, 19));
    highShelfToggle.setBounds ((int) ((float) bounds.getWidth() - 19.0f * s - margin * s), scaled.top (180),
                               toggleSize, toggleSize);
}

void EqLayout::drawBrackets (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    const auto s = getScale (bounds);
    g.setColour (juce::Colour (textArgb));
    g.fillRect (49.0f * s, 127.0f * s, 12.0f * s, 1.0f);
    g.fillRect (49.0f * s, 252.0f * s, 12.0f * s, 1.0f);
    g.fillRect (49.0f * s, 127.0f * s, 1.0f, 125.0f * s);
    g.fillRect (269.0f * s, 127.0f * s, 12.0f * s, 1.0f);
    g.fillRect (269.0f * s, 252.0f * s, 12.0f * s, 1.0f);
    g.fillRect (12.0f * s + 269.0f * s - 1.0f, 127.0f * s, 1.0f, 125.0f * s);
}
