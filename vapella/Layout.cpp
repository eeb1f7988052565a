/*
 * Turns a panel's pixel bounds into one scale and a slack against its design canvas, and draws
 * titles and captions in the custom font at scaled heights. Subclasses place controls through
 * Scaled, whose box adds the slack and fixedBox does not.
 */
#include "vapella/Layout.h"

#include "vapella/MyLookAndFeel.h"

namespace
{
constexpr float titleTextSize = 65.63637f;
constexpr float titleBoxWidth = 200.0f;
constexpr float titleBoxHeight = 47.0f;
constexpr float captionBoxHeight = 30.0f;
constexpr float captionLeftGap = 12.0f;
constexpr float minFontHeight = 0.1f;
constexpr float maxFontHeight = 10000.0f;
} // namespace

Layout::Layout (float designWidthToUse, float designHeightToUse)
    : designWidth (designWidthToUse), designHeight (designHeightToUse)
{
}

float Layout::getScale (juce::Rectangle<int> bounds) const
{
    // The smaller ratio keeps the whole canvas visible: a 330 by 450 canvas in 660 by 1200 pixels
    // gets min (2.67, 2) = 2.
    return juce::jmin ((float) bounds.getHeight() / designHeight, (float) bounds.getWidth() / designWidth);
}

float Layout::getSlack (juce::Rectangle<int> bounds) const
{
    // At least zero up to rounding, as the scale is at most height / designHeight; for that
    // example 1200 - 900 = 300 pixels.
    return (float) bounds.getHeight() - getScale (bounds) * designHeight;
}

Layout::Scaled Layout::scaledFor (juce::Rectangle<int> bounds) const
{
    return { getScale (bounds), getSlack (bounds) };
}

juce::Font Layout::fontFor (float scale, float designSize)
{
    // Clamped so a panel of zero or huge size still yields a usable font height.
    return getCustomFont().withHeight (juce::jlimit (minFontHeight, maxFontHeight, scale * designSize));
}

void Layout::draw (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> bounds) const
{
    const auto scaled = scaledFor (bounds);
    g.setColour (juce::Colour (textArgb));
    g.setFont (fontFor (scaled.s, titleTextSize));
    g.drawText (title, scaled.fixedBox (margin, titleTop, titleBoxWidth, titleBoxHeight),
                juce::Justification::centredLeft, true);
}

void Layout::drawCaption (juce::Graphics& g, const juce::Component& component, juce::Rectangle<int> bounds,
                          float offset) const
{
    const auto s = getScale (bounds);
    const auto c = component.getBounds();
    // Four component widths wide, starting 1.5 widths to its left, so the caption centres on the
    // component.
    const juce::Rectangle<int> area (c.getX() - (3 * c.getWidth()) / 2,
                                     (int) ((float) c.getBottom() + offset * s),
                                     4 * c.getWidth(),
                                     (int) (s * captionBoxHeight));
    g.setColour (juce::Colour (textArgb));
    g.setFont (fontFor (s, captionTextSize));
    g.drawText (component.getName(), area, juce::Justification::centred, true);
}

void Layout::drawCaptionLeft (juce::Graphics& g, const juce::Component& component, juce::Rectangle<int> bounds) const
{
    const auto s = getScale (bounds);
    const auto font = fontFor (s, captionTextSize);
    const auto c = component.getBounds();
    // The box ends at the component's left edge, wide enough for the text plus a 12-unit gap.
    const auto width = s * captionLeftGap + font.getStringWidthFloat (component.getName());
    const juce::Rectangle<int> area ((int) ((float) c.getX() - width), c.getY(), (int) width, c.getHeight());
    g.setColour (juce::Colour (textArgb));
    g.setFont (font);
    g.drawText (component.getName(), area, juce::Justification::centredLeft, true);
}
