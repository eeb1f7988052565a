/*
 * Lays out the header on a 1418 by 110 canvas: the title in large type from the left margin, the
 * three controls in fixed boxes.
 */
#include "vapella/HeaderLayout.h"

namespace
{
constexpr float headerTitleTextSize = 107.09091f;
} // namespace

HeaderLayout::HeaderLayout() : Layout (1418.0f, 110.0f) {}

void HeaderLayout::draw (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> bounds) const
{
    const auto s = getScale (bounds);
    g.setColour (juce::Colour (textArgb));
    g.setFont (fontFor (s, headerTitleTextSize));
    g.drawText (title, juce::Rectangle<int> ((int) (s * margin), 0, bounds.getWidth(), bounds.getHeight()),
                juce::Justification::centredLeft, true);
}

void HeaderLayout::place (juce::Rectangle<int> bounds, juce::Component& crossSeed, juce::Component& interpolation,
                          juce::Component& presetBox) const
{
    const auto scaled = scaledFor (bounds);
    // fixedBox adds no slack, so extra height goes below these controls; their centres sit near
    // the canvas middle at 55.
    crossSeed.setBounds (scaled.fixedBox (655, 35, 40, 40));
    interpolation.setBounds (scaled.fixedBox (943, 46, 19, 19));
    presetBox.setBounds (scaled.fixedBox (1100, 40, 200, 35));
}
