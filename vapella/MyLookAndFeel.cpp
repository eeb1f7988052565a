/*
 * Draws the plug-in's controls on top of JUCE's fourth-generation look. The constructor hands the
 * base a custom colour scheme and keeps one embedded typeface, which getLabelFont and
 * getTextButtonFont scale to each component's height. Labels, text editors and the three
 * CustomToggleButton styles are drawn as rounded fills sharing one corner size, and rotary knobs
 * are a filled disc with a rotated bar. Toggles that are not CustomToggleButton, and editors
 * placed in an AlertWindow, are left to the base drawing.
 */
#include "vapella/MyLookAndFeel.h"

#include "vapella/CustomToggleButton.h"

#include <VapellaBinaryData.h>

namespace
{
// Corner radius in pixels shared by the label, toggle and text editor fills and the label outline.
constexpr float cornerSize = 3.0f;
// Text height as a share of the component height: a 40-pixel label gets 38-pixel text.
constexpr float fontToLabelHeight = 38.0f / 40.0f;
// Gap in pixels between the knob disc and the nearer edge of the slider bounds.
constexpr float knobInsetPixels = 5.0f;
// Pointer width follows the slider width: a 65-pixel-wide slider gets a 3.5-pixel pointer.
constexpr float pointerWidthPerKnobWidth = 3.5f / 65.0f;
// The pointer runs inward from the rim over this share of the radius, so it stops 0.35 of the
// radius short of the centre.
constexpr float pointerLengthPerRadius = 0.65f;

// Builds a typeface from the font bytes compiled into the binary. The constructor calls it once,
// but getCustomFont calls it again on every call.
juce::Typeface::Ptr createEmbeddedTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (VapellaBinaryData::PragatiNarrowRegular_ttf,
                                                    (size_t) VapellaBinaryData::PragatiNarrowRegular_ttfSize);
}

// The nine colours in the order the ColourScheme constructor takes them. Four come from the class
// constants, so the scheme and the drawing code below agree.
juce::LookAndFeel_V4::ColourScheme vapellaColourScheme()
{
    return { MyLookAndFeel::windowBackgroundArgb, // window background
             MyLookAndFeel::widgetBackgroundArgb, // widget background
             0xff2b2b2b,                          // menu background
             MyLookAndFeel::outlineArgb,          // outline
             MyLookAndFeel::defaultTextArgb,      // default text
             0xff225ebd,                          // default fill
             0xfffff1ff,                          // highlighted text
             0xff227dbd,                          // highlighted fill
             0xffffffff };                        // menu text
}
} // namespace

// A font on the embedded typeface for text drawn outside this look-and-feel, at the framework's
// default height.
juce::Font getCustomFont()
{
    return juce::Font (createEmbeddedTypeface());
}

MyLookAndFeel::MyLookAndFeel()
    : juce::LookAndFeel_V4 (vapellaColourScheme()),
      typeface (createEmbeddedTypeface())
{
    // These calls come after the base constructor, so they replace what the scheme gave the slider
    // track and thumb, the label background and the popup highlight.
    setColour (juce::Slider::trackColourId, juce::Colour (sliderArgb));
    setColour (juce::Slider::thumbColourId, juce::Colour (sliderArgb));
    setColour (juce::Label::backgroundColourId, juce::Colour (widgetBackgroundArgb));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (popupHighlightArgb));
}

juce::Font MyLookAndFeel::getLabelFont (juce::Label& label)
{
    // A 20-pixel label gets 19-pixel text from the shared typeface.
    return juce::Font (typeface).withHeight ((float) label.getHeight() * fontToLabelHeight);
}

void MyLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto area = label.getLocalBounds().toFloat();
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    // The background fills the whole label as a rounded box, and the outline drawn at the end goes
    // over the same rectangle.
    g.fillRoundedRectangle (area, cornerSize);

    if (! label.isBeingEdited())
    {
        // A disabled label draws its text and outline at half opacity.
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The line limit is how many font heights fit in the text area, at least one: a 40-pixel
        // area with 19-pixel text allows two lines.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        // Only the outline colour is chosen here; the outline itself is drawn after the branch, on
        // top of the text.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        // While a label is being edited, its editor draws the text. An edited label that is
        // disabled keeps the background colour set above, so its outline blends in.
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

juce::Font MyLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Uses the height the framework passes in, not the button's own height, with the same ratio as
    // labels.
    return juce::Font (typeface).withHeight ((float) buttonHeight * fontToLabelHeight);
}

juce::Colour MyLookAndFeel::getToggleColour (bool on, bool highlighted, bool down)
{
    const auto base = juce::Colour (on ? toggleOnArgb : toggleOffArgb);
    // A press moves an on colour further (0.2) than an off colour (0.02). Hover uses 0.08 for
    // both, and a press takes precedence over hover.
    if (down)
        return base.contrasting (on ? 0.2f : 0.02f);
    if (highlighted)
        return base.contrasting (0.08f);
    return base;
}

void MyLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    auto* toggle = dynamic_cast<CustomToggleButton*> (&button);
    // Only CustomToggleButton carries a style, so any other toggle is drawn by the base look.
    if (toggle == nullptr)
    {
        juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
        return;
    }

    const auto on = button.getToggleState();
    const auto area = button.getLocalBounds().toFloat();

    switch (toggle->style)
    {
        case CustomToggleButton::circle:
            g.setColour (getToggleColour (on, highlighted, down));
            g.fillEllipse (area);
            break;
        case CustomToggleButton::square:
            g.setColour (getToggleColour (on, highlighted, down));
            g.fillRoundedRectangle (area, cornerSize);
            break;
        case CustomToggleButton::switchStyle:
        {
            // The switch track always uses the off colour with hover and press shading, inset by
            // one pixel. The state shows only in the half drawn over it.
            g.setColour (getToggleColour (false, highlighted, down));
            g.fillRoundedRectangle (area.reduced (1.0f), cornerSize);
            const auto half = area.getWidth() * 0.5f;
            g.setColour (juce::Colour (toggleOnArgb));
            // When on, the unshaded on-colour half covers the right side; when off, it covers the
            // left side.
            g.fillRoundedRectangle (on ? area.withTrimmedLeft (half) : area.withWidth (half), cornerSize);
            break;
        }
        default:
            break;
    }
}

void MyLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                      float startAngle, float endAngle, juce::Slider& slider)
{
    // The radius uses the smaller half-side in whole pixels minus the inset: a 65 by 80 slider
    // gives 32 - 5 = 27.
    const auto radius = (float) juce::jmin (height / 2, width / 2) - knobInsetPixels;
    const auto centreX = (float) x + (float) width * 0.5f;
    const auto centreY = (float) y + (float) height * 0.5f;

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);

    const auto pointerWidth = (float) width * pointerWidthPerKnobWidth;
    juce::Path pointer;
    // The bar is built pointing straight up from the origin. Rotating about the origin and then
    // moving it to the centre aims it along the knob angle.
    pointer.addRectangle (-pointerWidth * 0.5f, -radius, pointerWidth, pointerLengthPerRadius * radius);
    // Position 0..1 maps linearly between the two angles, so 0.5 lands midway between them.
    const auto angle = startAngle + position * (endAngle - startAngle);
    g.setColour (juce::Colour (knobPointerArgb));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
}

juce::Label* MyLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    const auto style = slider.getSliderStyle();
    // Linear-bar sliders get their value box on the widget background, like labels; other styles
    // keep the base colours.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
        box->setColour (juce::Label::backgroundColourId, juce::Colour (widgetBackgroundArgb));
    return box;
}

void MyLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // An editor inside an AlertWindow keeps the base background; every other editor gets a rounded
    // fill in its own background colour.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        juce::LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
        return;
    }
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
}

// Draws no outline for any text editor, including those in alert windows.
void MyLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}
