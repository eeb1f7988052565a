/*
 * A look and feel that paints with one accent colour and an embedded typeface, and chooses how to
 * draw buttons, combo boxes and linear sliders from each component's ID. Each instance makes
 * itself the default look and feel when constructed and joins a module-wide list. When destroyed,
 * it leaves the list and, if it is still the default, passes the default to the newest instance
 * left, or to none. Fonts come from getFont by height, and once the typeface has loaded, every
 * font maps to it.
 */
#include "common/controls/CustomLookAndFeel.h"

#include <ControlsBinaryData.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int popupMenuBorderSize = 5;
constexpr float comboCornerSize = 3.0f;
constexpr float comboArrowRightInset = 13.0f;
constexpr float barCornerSize = 3.0f;
// Thumb diameters scale with the slider. A 20 px wide vertical slider gets a 12 px thumb, and a 30
// px high symmetric slider gets a 15 px thumb.
constexpr float verticalThumbPerWidth = 0.6f;
constexpr float symmetricThumbPerHeight = 0.5f;

// The instances alive in this module, oldest first.
std::vector<CustomLookAndFeel*>& liveInstances()
{
    // A function-local static, so the list exists on first use. It has no lock; only the
    // constructor and destructor here use it.
    static std::vector<CustomLookAndFeel*> instances;
    return instances;
}

// Returns true at the first style equal to the ID, and false when none matches.
bool isOneOf (const juce::String& id, std::initializer_list<const char*> styles)
{
    for (const auto* style : styles)
        if (id == style)
            return true;
    return false;
}
} // namespace

CustomLookAndFeel::CustomLookAndFeel (juce::Colour accentColour, float cornerSize)
    : accent (accentColour), buttonCornerSize (cornerSize)
{
    const juce::Colour panelBackground (panelBackgroundArgb);
    setColour (juce::ComboBox::backgroundColourId, panelBackground);
    setColour (juce::ComboBox::textColourId, accent);
    setColour (juce::ComboBox::arrowColourId, accent);
    setColour (juce::ComboBox::outlineColourId, accent);
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (tooltipBackgroundArgb));
    // The popup background is a darker, partly transparent shade of the accent, and its highlight
    // is another shade of it.
    setColour (juce::PopupMenu::backgroundColourId, shade (accent, popupBackgroundShade).withAlpha (popupBackgroundAlpha));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, shade (accent, popupHighlightShade));
    setColour (juce::TextButton::buttonColourId, accent);
    setColour (juce::TextButton::buttonOnColourId, accent);
    // Text on an on button uses the panel background, so it stands out against the accent fill.
    setColour (juce::TextButton::textColourOnId, panelBackground);
    setColour (juce::TextButton::textColourOffId, accent);
    setColour (juce::BubbleComponent::backgroundColourId, shade (accent, bubbleShade));
    // A fully transparent outline leaves the bubble with no visible border.
    setColour (juce::BubbleComponent::outlineColourId, juce::Colours::white.withAlpha ((juce::uint8) 0));
    setColour (juce::ScrollBar::thumbColourId, accent);
    setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);

    // The typeface is built from font data embedded in the binary and made the default sans serif,
    // the name getFont asks for.
    typeface = juce::Typeface::createSystemTypefaceFor (ControlsBinaryData::UbuntuM_ttf,
                                                        (size_t) ControlsBinaryData::UbuntuM_ttfSize);
    setDefaultSansSerifTypeface (typeface);
    // Every new instance becomes the default, so with several alive the newest one wins. The list
    // lets the destructor fall back to the next newest.
    liveInstances().push_back (this);
    juce::LookAndFeel::setDefaultLookAndFeel (this);
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    auto& instances = liveInstances();
    // Removing itself first keeps the fallback below from choosing this instance.
    instances.erase (std::remove (instances.begin(), instances.end(), this), instances.end());

    // After the framework has shut down there is no desktop left to hand anything back to.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        // Only the default is replaced; if another instance is the default, it stays. With no
        // instance left, passing null returns the framework to its standard look and feel.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
            juce::LookAndFeel::setDefaultLookAndFeel (instances.empty() ? nullptr : instances.back());

        // The cache keeps the typefaces the default look and feel handed out.
        juce::Typeface::clearTypefaceCache();
    }
}

juce::Font CustomLookAndFeel::getFont (float height)
{
    return { juce::Font::getDefaultSansSerifFontName(), "Regular", height };
}

// Multiplies red, green and blue by factor and truncates each result, keeping alpha. For example,
// factor 0.5 on (200, 100, 51) gives (100, 50, 25).
juce::Colour CustomLookAndFeel::shade (juce::Colour colour, float factor)
{
    const auto scaled = [factor] (juce::uint8 component) { return (juce::uint8) ((float) component * factor); };
    return juce::Colour (scaled (colour.getRed()), scaled (colour.getGreen()), scaled (colour.getBlue()),
                         colour.getAlpha());
}

// Components whose ID is the small style get the small height; every other component gets the
// normal one.
juce::Font CustomLookAndFeel::getFontFor (const juce::Component& component)
{
    return getFont (component.getComponentID() == smallStyle ? smallFontHeight : fontHeight);
}

// Falls back to the base class only when the embedded typeface failed to load. Otherwise every
// font maps to the embedded typeface, whatever its name.
juce::Typeface::Ptr CustomLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (typeface == nullptr)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    return typeface;
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    const auto id = button.getComponentID();
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();

    // For plain styles a toggled-on button is filled. An off button gets a 1 px outline inset by
    // half a pixel, so the stroke lands on whole pixels, except the no-border style, which draws
    // nothing when off. Highlight and press states are ignored.
    if (isOneOf (id, { buttonStyle, smallStyle, buttonNoBorderStyle }))
    {
        g.setColour (backgroundColour);
        if (button.getToggleState())
            g.fillRoundedRectangle (0.0f, 0.0f, width, height, buttonCornerSize);
        else if (id != buttonNoBorderStyle)
            g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f),
                                    buttonCornerSize, 1.0f);
        return;
    }

    // Pattern styles are always filled. The left style rounds only its left corners, the right
    // style only its right ones, and the plain pattern style rounds none.
    if (isOneOf (id, { patternStyle, leftPatternStyle, rightPatternStyle }))
    {
        const auto left = id == leftPatternStyle;
        const auto right = id == rightPatternStyle;
        juce::Path shape;
        shape.addRoundedRectangle (0.0f, 0.0f, width, height, buttonCornerSize, buttonCornerSize, left, right, left,
                                   right);
        g.setColour (backgroundColour);
        g.fillPath (shape);
        return;
    }

    // Any other ID gets the base class's drawing, including its highlight and press states.
    juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                                shouldDrawButtonAsDown);
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    return getFontFor (button);
}

// Draws a 10 px triangle centred in area in the accent colour, ignoring the colour passed in. It
// points down when open and right when closed.
void CustomLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                                  bool isOpen, bool)
{
    const auto centre = area.getCentre();
    const auto cx = centre.x;
    const auto cy = centre.y;
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle (cx - 5.0f, cy - 5.0f, cx, cy + 5.0f, cx + 5.0f, cy - 5.0f);
    else
        triangle.addTriangle (cx - 5.0f, cy - 5.0f, cx + 5.0f, cy, cx - 5.0f, cy + 5.0f);
    g.setColour (accent);
    g.fillPath (triangle);
}

int CustomLookAndFeel::getPopupMenuBorderSize()
{
    return popupMenuBorderSize;
}

// Colours are read from the box, so colours set on a single box override the defaults set in the
// constructor. The arrow is a chevron 8 px wide and 4 px tall, centred 13 px from the right edge,
// and drawn at 0.2 alpha when the box is disabled.
void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto h = (float) height;
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, comboCornerSize);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), comboCornerSize,
                            1.0f);

    const auto cx = w - comboArrowRightInset;
    const auto cy = h / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (cx - 4.0f, cy - 2.0f);
    arrow.lineTo (cx, cy + 2.0f);
    arrow.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return getFontFor (box);
}

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label leaves 1 px at the left, top and bottom for the outline and 20 px on the right for
    // the arrow. For example, a 120 by 24 box gives a 100 by 22 label.
    label.setBounds (1, 1, box.getWidth() - 20, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void CustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // Only the three bar style IDs get custom drawing; the slider's own style value is used only
    // by the base class.
    const auto id = slider.getComponentID();
    if (id == verticalStyle)
        drawBarSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, BarStyle::vertical, slider);
    else if (id == symmetricVerticalStyle)
        drawBarSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, BarStyle::symmetricVertical,
                       slider);
    else if (id == symmetricStyle)
        drawBarSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, BarStyle::symmetric, slider);
    else
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
}

void CustomLookAndFeel::drawBarSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float minSliderPos, float maxSliderPos, BarStyle style, juce::Slider& slider)
{
    const auto left = (float) x;
    const auto top = (float) y;
    const auto w = (float) width;
    const auto h = (float) height;
    // The symmetric styles treat the midpoint of the thumb's range as zero, and their bar runs
    // from there to the thumb in either direction.
    const auto centre = (minSliderPos + maxSliderPos) / 2.0f;
    const auto background = slider.findColour (juce::Slider::backgroundColourId);
    const auto bar = slider.findColour (juce::Slider::trackColourId);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);

    if (style == BarStyle::symmetric)
    {
        // The symmetric track is a quarter of the height, centred vertically. For example, height
        // 40 at y 0 gives a 10 px track from 15 to 25.
        const auto cy = (float) (y + height / 2);
        const auto trackTop = cy - h / 8.0f;
        g.setColour (background);
        g.fillRoundedRectangle (left, trackTop, w, h / 4.0f, barCornerSize);
        g.setColour (bar);
        g.fillRoundedRectangle (juce::jmin (centre, sliderPos), trackTop, std::abs (sliderPos - centre), h / 4.0f,
                                barCornerSize);
        // The thumb scales with the whole slider's height, not with the height of the area being
        // drawn.
        const auto diameter = symmetricThumbPerHeight * (float) slider.getHeight();
        g.setColour (thumb);
        g.fillEllipse (sliderPos - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
        return;
    }

    // The vertical track is a quarter of the width, centred horizontally. For example, width 40 at
    // x 0 spans 15 to 25.
    const auto trackLeft = left + w / 2.0f - w / 8.0f;
    g.setColour (background);
    g.fillRoundedRectangle (trackLeft, top, w / 4.0f, h, barCornerSize);

    g.setColour (bar);
    if (style == BarStyle::vertical)
    {
        // The vertical bar fills from the thumb down to the bottom. The thumb position is clamped
        // into the area, so the bar never extends past the track.
        const auto barTop = juce::jlimit (top, top + h, sliderPos);
        g.fillRoundedRectangle (trackLeft, barTop, w / 4.0f, top + h - barTop, barCornerSize);
    }
    else
    {
        // The symmetric vertical bar fills between the midpoint and the thumb, whether the thumb
        // is above or below it.
        g.fillRoundedRectangle (trackLeft, juce::jmin (centre, sliderPos), w / 4.0f, std::abs (sliderPos - centre),
                                barCornerSize);
    }

    // The thumb is centred on the track horizontally and on sliderPos vertically, so at the
    // extremes it can overhang the track's ends.
    const auto diameter = verticalThumbPerWidth * (float) slider.getWidth();
    g.setColour (thumb);
    g.fillEllipse (left + w / 2.0f - diameter / 2.0f, sliderPos - diameter / 2.0f, diameter, diameter);
}
