/*
 * Checks the custom look-and-feel: its colour scheme and control colours, the toggle colour for
 * each state, how a knob and each toggle style paint, the fonts it gives labels and buttons, the
 * slider text box it builds, and the setup of each slider kind. The fixture gives each test a GUI
 * initialiser and a fresh look-and-feel. The painting tests attach that look-and-feel to a
 * component, paint it into an image with render, detach it, then check chosen pixels with
 * expectColour.
 */
#include "vapella/CustomToggleButton.h"
#include "vapella/MyLookAndFeel.h"
#include "vapella/ReverbSlider.h"

#include <gtest/gtest.h>

namespace
{

// The initialiser is declared before the look-and-feel, so it is built first and destroyed last,
// and the look-and-feel always exists inside a running GUI context.
class MyLookAndFeelTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    MyLookAndFeel lookAndFeel;
};

// The image is cleared to fully transparent, so any pixel the component leaves unpainted reads
// 0x00000000. The knob and toggle tests rely on that to find points outside a shape.
juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// Each channel is compared within a tolerance, one step of 255 by default, so small rounding in
// antialiased or blended pixels does not fail a check. On failure the actual colour is printed.
void expectColour (juce::Colour actual, juce::uint32 expected, int tolerance = 1)
{
    const juce::Colour wanted (expected);
    EXPECT_NEAR (actual.getRed(), wanted.getRed(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), wanted.getGreen(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), wanted.getBlue(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getAlpha(), wanted.getAlpha(), tolerance) << actual.toDisplayString (true);
}

TEST_F (MyLookAndFeelTest, SchemeAndControlColours)
{
    const auto scheme = lookAndFeel.getCurrentColourScheme();
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    // Each scheme entry must match its ARGB value exactly, alpha included.
    const std::pair<UI, juce::uint32> table[] = {
        { UI::windowBackground, 0xff2b2b2b }, { UI::widgetBackground, 0xff484848 }, { UI::menuBackground, 0xff2b2b2b },
        { UI::outline, 0xff121212 },          { UI::defaultText, 0xffd6d6d6 },      { UI::defaultFill, 0xff225ebd },
        { UI::highlightedText, 0xfffff1ff },  { UI::highlightedFill, 0xff227dbd },  { UI::menuText, 0xffffffff },
    };
    for (const auto& [entry, argb] : table)
        EXPECT_EQ (scheme.getUIColour (entry).getARGB(), argb) << (int) entry;

    // These colours are set per control id, apart from the scheme.
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::trackColourId).getARGB(), 0xff2660bdu);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::thumbColourId).getARGB(), 0xff2660bdu);
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::backgroundColourId).getARGB(), 0xff484848u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff383838u);
}

TEST_F (MyLookAndFeelTest, ToggleColourFollowsStateAndPointer)
{
    // The framework's contrasting overlay: black over the on colour (perceived brightness
    // 0.55), white over the off grey (0.33), at the alpha of each case.
    const auto on = juce::Colour (0xff269cbd);
    const auto off = juce::Colour (0xff555555);
    struct Case { bool on, highlighted, down; juce::Colour expected; };
    // Pressed takes precedence over highlighted: the on, highlighted and pressed case expects the
    // same 0.2 black overlay as pressed alone.
    const Case cases[] = {
        { true, false, false, on },
        { false, false, false, off },
        { true, false, true, on.overlaidWith (juce::Colours::black.withAlpha (0.2f)) },
        { true, true, false, on.overlaidWith (juce::Colours::black.withAlpha (0.08f)) },
        { false, false, true, off.overlaidWith (juce::Colours::white.withAlpha (0.02f)) },
        { false, true, false, off.overlaidWith (juce::Colours::white.withAlpha (0.08f)) },
        { true, true, true, on.overlaidWith (juce::Colours::black.withAlpha (0.2f)) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MyLookAndFeel::getToggleColour (c.on, c.highlighted, c.down).getARGB(), c.expected.getARGB())
            << c.on << c.highlighted << c.down;
}

TEST_F (MyLookAndFeelTest, KnobIsABlueDiscWithAPointerFromTheRim)
{
    // 65 x 65: radius 32 - 5 = 27 about (32.5, 32.5); at half travel of the default rotary
    // angles (1.2 pi .. 2.8 pi) the pointer points straight up, 3.5 wide, 0.65 x 27 = 17.55 long.
    ReverbSlider knob ("knob", ReverbSlider::knob);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);
    knob.setBounds (0, 0, 65, 65);
    const auto image = render (knob);
    // Detaching after painting leaves the slider with no pointer to the fixture's look-and-feel.
    knob.setLookAndFeel (nullptr);

    // The pointer runs from 27 - 17.55 = 9.45 units from the centre out to the rim, 27 units.
    // Above the centre that covers rows from about y 5.5 to y 23, so y 24 and the centre itself
    // show the disc.
    expectColour (image.getPixelAt (32, 32), 0xff2660bd);
    expectColour (image.getPixelAt (32, 24), 0xff2660bd);      // 8.5 from the centre: below the pointer's end
    expectColour (image.getPixelAt (32, 8), 0xff343434);       // 24.5 from the centre: on the pointer
    expectColour (image.getPixelAt (32, 18), 0xff343434);      // 14.5 from the centre: on the pointer
    expectColour (image.getPixelAt (37, 10), 0xff2660bd);      // beside the pointer
    // This point is 29.5 units above the centre, beyond the 27-unit radius.
    expectColour (image.getPixelAt (32, 3), 0x00000000);       // outside the disc
    expectColour (image.getPixelAt (60, 32), 0x00000000);
}

TEST_F (MyLookAndFeelTest, ToggleStylesFillTheirShapes)
{
    struct Case { int style; bool on; juce::Point<int> at; juce::uint32 expected; };
    // On a 50 x 25 toggle the switch style shows blue on the right half and grey on the left when
    // on, and the reverse when off.
    const Case cases[] = {
        { CustomToggleButton::circle, true, { 25, 12 }, 0xff269cbd },
        { CustomToggleButton::circle, false, { 25, 12 }, 0xff555555 },
        { CustomToggleButton::circle, true, { 1, 1 }, 0x00000000 },    // outside the ellipse
        { CustomToggleButton::square, true, { 3, 12 }, 0xff269cbd },
        { CustomToggleButton::square, false, { 46, 12 }, 0xff555555 },
        { CustomToggleButton::switchStyle, true, { 12, 12 }, 0xff555555 },
        { CustomToggleButton::switchStyle, true, { 37, 12 }, 0xff269cbd },
        { CustomToggleButton::switchStyle, false, { 12, 12 }, 0xff269cbd },
        { CustomToggleButton::switchStyle, false, { 37, 12 }, 0xff555555 },
    };
    for (const auto& c : cases)
    {
        // A new toggle for each case keeps one case's style and state from carrying into the next.
        CustomToggleButton toggle ("pre/post");
        toggle.style = c.style;
        toggle.setLookAndFeel (&lookAndFeel);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        toggle.setBounds (0, 0, 50, 25);
        const auto image = render (toggle);
        toggle.setLookAndFeel (nullptr);
        SCOPED_TRACE (juce::String (c.style) + (c.on ? " on" : " off"));
        expectColour (image.getPixelAt (c.at.x, c.at.y), c.expected);
    }
}

TEST_F (MyLookAndFeelTest, LabelsUseTheEmbeddedFontAtTheirHeight)
{
    juce::Label label ("label", "text");
    label.setFont (juce::Font (30.0f, juce::Font::bold));
    label.setBounds (0, 0, 100, 20);
    const auto font = lookAndFeel.getLabelFont (label);
    // The height follows the label's 20-unit bounds rather than the 30-unit font set on it. A
    // 40-high button likewise gets 38.
    EXPECT_FLOAT_EQ (font.getHeight(), 19.0f);
    EXPECT_EQ (font.getTypefaceName(), "Pragati Narrow");

    juce::TextButton button ("R");
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 40).getHeight(), 38.0f);
    EXPECT_EQ (getCustomFont().getTypefaceName(), "Pragati Narrow");
}

TEST_F (MyLookAndFeelTest, BarSlidersShowTheirValueOnAGreyField)
{
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    // The red background set on the slider must not reach the text box: the box still gets the
    // grey label background.
    bar.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::red);
    std::unique_ptr<juce::Label> barBox (lookAndFeel.createSliderTextBox (bar));
    EXPECT_EQ (barBox->findColour (juce::Label::backgroundColourId).getARGB(), 0xff484848u);
}

TEST_F (MyLookAndFeelTest, ReverbSliderKinds)
{
    ReverbSlider knob ("blend", ReverbSlider::knob);
    ReverbSlider fader ("dry", ReverbSlider::fader);
    // The knob kind becomes a rotary drag slider and the fader kind a vertical linear one. The
    // loop then checks the settings both kinds share.
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
    for (const auto* slider : { &knob, &fader })
    {
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (slider->getMouseDragSensitivity(), 300);
        EXPECT_EQ (slider->getNumDecimalPlacesToDisplay(), 2);
    }
    EXPECT_EQ (knob.getName(), "blend");
}

} // namespace
