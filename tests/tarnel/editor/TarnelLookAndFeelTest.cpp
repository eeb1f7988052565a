/*
 * Checks TarnelLookAndFeel by painting controls into off-screen images and reading pixels back:
 * its accent and menu colours, square-cornered toggled buttons, the output-gain bar that grows
 * from 0 dB, the mix bars' caption and grey fill, and that every other slider matches
 * CustomLookAndFeel pixel for pixel. It also checks the About overlay's link and click-to-hide,
 * and TarnelKnob's centre, value arc and caption. drawSlider calls the look's drawLinearSlider
 * directly, and accentSpan measures which columns of one row the accent covers. Tests marked
 * REQUIRE_DISPLAY put the component in a desktop window and drive it with a mouse.
 */
#include "TarnelEditorTestSupport.h"

#include "tarnel/editor/TarnelAbout.h"
#include "tarnel/editor/TarnelKnob.h"
#include "tarnel/editor/TarnelLookAndFeel.h"

namespace
{

using editortest::isNear;
using editortest::snapshot;

// The accent colour the look reports; the pixel checks compare against it, each with its own
// tolerance.
constexpr juce::uint32 accent = 0xffff8080;
// The fill of the output-gain bar's box, checked at (2, 12), left of any bar column.
constexpr juce::uint32 boxArgb = 0xff101010;

// A bar slider of the window's kind: style id, no text box.
void setUpBar (juce::Slider& slider, const char* id, double minimum, double maximum, int width, int height)
{
    // The look and mixCaption go by the component ID to choose how a bar is drawn and labelled;
    // changing only the ID changes the caption.
    slider.setComponentID (id);
    slider.setSliderStyle (juce::Slider::LinearBar);
    // No text box, so the bar takes the slider's whole size and the value's position spans the
    // full width.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (minimum, maximum);
    slider.setSize (width, height);
}

// Paints through the given look alone, not through the component's own paint, into a transparent
// image of the slider's size; the minimum and maximum positions 0 and width span the whole image.
juce::Image drawSlider (juce::LookAndFeel& lookAndFeel, juce::Slider& slider)
{
    juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
    juce::Graphics g (image);
    // getPositionOfValue needs the size set beforehand to turn the value into an x in pixels.
    const auto position = (float) slider.getPositionOfValue (slider.getValue());
    lookAndFeel.drawLinearSlider (g, 0, 0, slider.getWidth(), slider.getHeight(), position, 0.0f,
                                  (float) slider.getWidth(), slider.getSliderStyle(), slider);
    return image;
}

// The first and one-past-the-last columns of row y drawn in the accent, or {-1, -1}.
std::pair<int, int> accentSpan (const juce::Image& image, int y)
{
    // Both stay -1 when no pixel of the row matches, so an empty row compares equal to {-1, -1};
    // last is one past the rightmost match, so gaps between matches go unseen.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (isNear (image.getPixelAt (x, y), accent, 30))
        {
            if (first < 0)
                first = x;
            last = x + 1;
        }
    return { first, last };
}

// Besides the colours, merely constructing the look must make it JUCE's default look and feel, so
// components built while it lives use it without being told.
TEST (TarnelLookAndFeel, AccentAndSquareButtons)
{
    TarnelLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getAccentColour().getARGB(), accent);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfcaa5555u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff8d4747u);
    EXPECT_EQ (lookAndFeel.findColour (juce::BubbleComponent::backgroundColourId).getARGB(), 0xff914949u);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel);

    // A "button" that is on is a filled rectangle with square corners.
    for (const auto* style : { "button", "pattern", "leftPattern" })
    {
        juce::TextButton button;
        button.setComponentID (style);
        button.setSize (40, 20);
        button.setToggleState (true, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, juce::Colour (accent), false, false);
        // All three IDs must fill the whole 40 x 20 area, so each corner pixel, not only the
        // middle, shows the accent; rounded corners would leave them transparent.
        for (const auto corner : { juce::Point<int> (0, 0), { 39, 0 }, { 0, 19 }, { 39, 19 } })
            EXPECT_TRUE (isNear (image.getPixelAt (corner.x, corner.y), accent, 3)) << style << " " << corner.toString();
    }
}

TEST (TarnelLookAndFeel, OutputGainBarGrowsFromZeroDecibels)
{
    TarnelLookAndFeel lookAndFeel;
    juce::Slider slider;
    setUpBar (slider, "out_gain", -18.0, 18.0, 75, 25);

    // Inside the box (4, 4, 67, 18): 0 dB at round (18 x 67 / 36 + 4) = 38 (37.5 rounds up),
    // +9 dB at round (27 x 67 / 36 + 4) = 54, -9 dB at round (9 x 67 / 36 + 4) = 21.
    struct Case
    {
        double gain;
        int first, last;
    };
    // Each case is {gain, first accent column, one past the last}: every span includes the 0 dB
    // columns 37..39, so positive gains extend right from 37 and negative ones left to 39; at +18
    // and -18 dB it reaches the box edges 71 (4 + 67) and 4.
    const Case cases[] = { { 0.0, 37, 39 }, { 9.0, 37, 54 }, { -9.0, 21, 39 }, { 18.0, 37, 71 }, { -18.0, 4, 39 } };
    for (const auto& c : cases)
    {
        slider.setValue (c.gain, juce::dontSendNotification);
        const auto image = drawSlider (lookAndFeel, slider);
        // Row 12 lies inside the box, which covers rows 4 to 21.
        EXPECT_EQ (accentSpan (image, 12), std::make_pair (c.first, c.last)) << c.gain;
        EXPECT_TRUE (isNear (image.getPixelAt (2, 12), boxArgb, 3)) << "the box";
        // Row 2 lies above the box, which starts at y 4, so the bar must stay within the box's
        // height.
        EXPECT_FALSE (isNear (image.getPixelAt (38, 2), accent, 30)) << "nothing above the bar: " << c.gain;
    }
}

TEST (TarnelLookAndFeel, MixBarsReadTheirNameUntilPressed)
{
    TarnelLookAndFeel lookAndFeel;
    juce::Slider slider;
    setUpBar (slider, "pitch_mix", 0.0, 1.0, 60, 22);
    slider.setValue (0.35);
    // Without a press the caption comes from the ID, not from the value.
    EXPECT_EQ (TarnelLookAndFeel::mixCaption (slider), "Pitch%");
    slider.setComponentID ("freq_mix");
    EXPECT_EQ (TarnelLookAndFeel::mixCaption (slider), "Freq%");

    // The bar: light grey up to the value (0.35 of 60 = 21), the dimmer grey beyond.
    const auto image = drawSlider (lookAndFeel, slider);
    // (1, 1) lies before x 21, in the filled part; (40, 1) lies beyond it, where the dimmer grey
    // is drawn at half alpha.
    EXPECT_TRUE (isNear (image.getPixelAt (1, 1), 0xffd3d3d3, 3));
    EXPECT_EQ (image.getPixelAt (40, 1).getAlpha(), 0x80);
}

TEST (TarnelLookAndFeel, MixBarShowsItsValueWhilePressed)
{
    REQUIRE_DISPLAY();
    TarnelLookAndFeel lookAndFeel;
    juce::Slider slider;
    setUpBar (slider, "pitch_mix", 0.0, 1.0, 60, 22);
    // In velocity-based mode a JUCE slider doesn't jump to the pressed position, so the value
    // stays 0.35 while the press is held.
    slider.setVelocityBasedMode (true);
    slider.setValue (0.35);
    editortest::DesktopWindow shown (slider, { 200, 200 });
    editortest::Mouse mouse (slider);
    mouse.press ({ 30, 11 });
    // While the mouse is down the caption shows the value as a whole percent; on release it goes
    // back to the ID's name.
    EXPECT_EQ (TarnelLookAndFeel::mixCaption (slider), "35 %");
    mouse.release();
    EXPECT_EQ (TarnelLookAndFeel::mixCaption (slider), "Pitch%");
}

// Every slider style other than the linear bar, and the linear bar of a slider without one of
// Tarnel's style names, as the shared look draws it.
TEST (TarnelLookAndFeel, OtherSlidersAsTheSharedLookDrawsThem)
{
    TarnelLookAndFeel tarnel;
    // The shared look gets the same accent, so any pixel difference comes from Tarnel's overrides.
    CustomLookAndFeel shared (juce::Colour (accent), 0.0f);
    // Every combination except a horizontal LinearBar with a shared style ID; those get Tarnel's
    // flat grey bar, checked in the next test.
    const std::pair<const char*, juce::Slider::SliderStyle> cases[] = {
        { "", juce::Slider::LinearHorizontal },
        { "", juce::Slider::LinearBar },
        { "", juce::Slider::LinearBarVertical },
        { "symmetric", juce::Slider::LinearHorizontal },
        { "vertical", juce::Slider::LinearHorizontal },
        { "vertical", juce::Slider::LinearVertical },
        { "symmetric_vertical", juce::Slider::LinearVertical },
        { "symmetric", juce::Slider::LinearBarVertical },
    };
    for (const auto& [id, style] : cases)
    {
        juce::Slider slider;
        slider.setComponentID (id);
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (-1.0, 1.0);
        slider.setValue (0.4);
        slider.setSize (60, 22);
        const auto a = drawSlider (tarnel, slider);
        const auto b = drawSlider (shared, slider);
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << id << " style " << (int) style << " at " << x << ", " << y;
    }
}

// "vertical", "symmetric" and "symmetric_vertical" as linear bars: the flat grey bar of the mix
// sliders, without a caption. Range -1..1 at 0.4 in 60 px: the bar ends near 0.7 x 60 = 42.
TEST (TarnelLookAndFeel, SharedStylesAsLinearBarsAreFlatGreyBars)
{
    TarnelLookAndFeel lookAndFeel;
    for (const auto* id : { "vertical", "symmetric", "symmetric_vertical" })
    {
        juce::Slider slider;
        setUpBar (slider, id, -1.0, 1.0, 60, 22);
        slider.setValue (0.4);
        const auto image = drawSlider (lookAndFeel, slider);
        // Alpha tells bar from track exactly; isNear checks the colour is the light grey within
        // tolerance 2.
        const auto isGrey = [&image] (juce::Point<int> at, juce::uint8 alpha)
        {
            const auto pixel = image.getPixelAt (at.x, at.y);
            return pixel.getAlpha() == alpha && isNear (pixel, 0xffd3d3d3, 2);
        };
        // Points up to x 36 fall before the bar's end near 42, on rows 1, 11 and 20 across the
        // whole height; those from x 47 on lie on the half-alpha track.
        for (const auto& at : { juce::Point<int> (1, 1), { 20, 11 }, { 36, 20 } })
            EXPECT_TRUE (isGrey (at, 0xff)) << id << " bar at " << at.toString();
        for (const auto& at : { juce::Point<int> (47, 1), { 58, 11 }, { 52, 20 } })
            EXPECT_TRUE (isGrey (at, 0x80)) << id << " track at " << at.toString();
    }
}

TEST (TarnelAbout, NameVersionAndALinkWithoutHints)
{
    TarnelLookAndFeel lookAndFeel;
    About about (tarnelAboutContent());
    about.setBounds (0, 0, 790, 360);
    const auto& content = tarnelAboutContent();
    EXPECT_EQ (content.productName, "Tarnel");
    EXPECT_EQ (content.version, "1.2.3");
    EXPECT_TRUE (content.makerNotice.contains ("Quon"));
    EXPECT_TRUE (content.hints.isEmpty());

    auto* link = about.getLink();
    ASSERT_NE (link, nullptr);
    // (790 / 2 - 150, 135, 300, 25)
    EXPECT_EQ (link->getBounds(), juce::Rectangle<int> (245, 135, 300, 25));
    // The link reads the web address without its scheme: no "://", yet the full address ends with
    // it.
    EXPECT_FALSE (link->getButtonText().contains ("://"));
    EXPECT_TRUE (content.webAddress.endsWith (link->getButtonText()));
    EXPECT_EQ (link->findColour (juce::HyperlinkButton::textColourId).getARGB(), accent);

    const auto image = snapshot (about);
    // The overlay darkens what lies under it at alpha 0xdd, so a pixel away from the text shows
    // that alpha in the snapshot.
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0xdd);
}

TEST (TarnelAbout, AClickBesideTheLinkHidesTheOverlay)
{
    REQUIRE_DISPLAY();
    TarnelLookAndFeel lookAndFeel;
    About about (tarnelAboutContent());
    about.setSize (790, 360);
    editortest::DesktopWindow shown (about, { 50, 50 });
    editortest::Mouse mouse (about);
    // (100, 300) is inside the overlay but outside the link's (245, 135, 300, 25), so the click
    // lands beside it.
    mouse.click ({ 100, 300 });
    EXPECT_FALSE (about.isVisible());
}

TEST (TarnelKnob, AccentArcAndAKnobRaisedFourPixels)
{
    testsupport::ScopedConfigHome config { "Tarnel" };
    TarnelAudioProcessor processor;
    TarnelLookAndFeel lookAndFeel;
    TarnelKnob knob (processor, "mix", "Mix", ValueFormat::percent, true);
    knob.setSize (70, 75);
    // On a 70 x 75 knob the centre is at half the width, 35, and at 33.5 rather than 37.5
    // vertically: raised 4 pixels.
    EXPECT_EQ (knob.getKnobCentre(), juce::Point<float> (35.0f, 33.5f));
    EXPECT_EQ (knob.getName(), "Mix");

    // Mix at 1: the value arc from the top (bipolar) clockwise to +130 degrees; a point of it
    // at +90 degrees, 21 pixels right of the centre.
    tarneltest::setParameter (processor, "mix", 1.0f);
    const auto image = snapshot (knob);
    // (56, 33) is 21 pixels right of the centre at x 35, the +90 degree point inside the +130
    // degree sweep; (14, 33) mirrors it at -90 degrees, which a bipolar arc at full value never
    // reaches.
    EXPECT_TRUE (isNear (image.getPixelAt (56, 33), accent, 20));
    EXPECT_FALSE (isNear (image.getPixelAt (14, 33), accent, 60)) << "nothing left of the top";
    EXPECT_EQ (knob.getDisplayedText(), "Mix");
    // showValue switches the displayed text from the name to the value formatted as a percent.
    knob.showValue = true;
    EXPECT_EQ (knob.getDisplayedText(), "100 %");

    // An ID the processor lacks makes the constructor throw instead of building a knob without a
    // parameter.
    EXPECT_THROW (TarnelKnob (processor, "no_such_parameter", "X", ValueFormat::percent, false), std::invalid_argument);
}

} // namespace
