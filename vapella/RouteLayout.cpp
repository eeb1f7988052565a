/*
 * Places and draws the route panel against a 540 by 220 design. Every box is given in those design
 * coordinates and turned into panel bounds through scaledFor. drawRoute writes the two stage names
 * and an EQ caption at fixed spots over the diagram.
 */
#include "vapella/RouteLayout.h"

RouteLayout::RouteLayout() : Layout (540.0f, 220.0f) {}

void RouteLayout::place (juce::Rectangle<int> bounds, juce::Component* diagram, juce::Component& lineCountBar,
                         juce::Component& orderSwitch) const
{
    const auto scaled = scaledFor (bounds);
    const auto s = scaled.s;
    // The drawing keeps its own bounds around its content; only its placement is scaled.
    if (diagram != nullptr)
        diagram->setTransform (juce::AffineTransform::translation (80.0f, 86.0f).scaled (s));
    lineCountBar.setBounds (scaled.fixedBox (20, 158, 148, 40));
    orderSwitch.setBounds (scaled.fixedBox (470, 15, 50, 25));
}

void RouteLayout::drawRoute (juce::Graphics& g, const juce::String& firstName, const juce::String& secondName,
                             juce::Rectangle<int> bounds) const
{
    const auto scaled = scaledFor (bounds);
    g.setColour (juce::Colour (stageNameArgb));
    g.setFont (fontFor (scaled.s, captionTextSize));
    // The first stage takes the left box and the second the right one, 189 design units further
    // along.
    g.drawText (firstName, scaled.fixedBox (166, 96, 110, 41), juce::Justification::centred, true);
    g.drawText (secondName, scaled.fixedBox (355, 96, 110, 41), juce::Justification::centred, true);
    g.drawText ("EQ", scaled.fixedBox (230, 167, 110, 41), juce::Justification::centred, true);
}
