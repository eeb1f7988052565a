/*
 * Tests a look and feel built from an accent colour and a corner size. It checks the colour table
 * for each accent, the desktop default and embedded typeface it holds while alive, and the button,
 * slider, combo box and tree drawing it chooses by component ID. Drawing is rendered into cleared
 * ARGB images through the helpers at the top, then read back pixel by pixel. For IDs outside the
 * recognised styles, the whole image must equal what the framework's LookAndFeel_V4 draws for the
 * same component. Each test builds its own instances; the lifetime test expects the desktop
 * default to return to the framework's.
 */
#include "ControlTestSupport.h"

#include "common/controls/CustomLookAndFeel.h"

namespace
{

using namespace editortest;

// The two accents every colour expectation is keyed on; the other hex values in this file are
// expected results or distinct markers, never inputs to a formula.
constexpr juce::uint32 velmorAccent = 0xff9ca7ff;
constexpr juce::uint32 tarnelAccent = 0xffff8080;

// Distinct colours for a slider's track, bar and thumb.
constexpr juce::uint32 trackArgb = 0xff800000, barArgb = 0xff008000, thumbArgb = 0xff0000ff;

// Renders only the button's background, not its text, with highlight and pressed both false. The
// sampled pixels therefore show fill, outline and corners alone.
juce::Image drawButton (juce::LookAndFeel& lookAndFeel, juce::TextButton& button, juce::Colour colour)
{
    // The final true clears the image to transparent, so any pixel the drawing leaves untouched
    // reads alpha 0.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    lookAndFeel.drawButtonBackground (g, button, colour, false, false);
    return image;
}

// Calls drawLinearSlider directly over the slider's whole bounds, so the three positions are pixel
// coordinates along the slider's axis, not parameter values. The style comes from the slider
// itself.
juce::Image drawSlider (juce::LookAndFeel& lookAndFeel, juce::Slider& slider, float position, float minPosition,
                        float maxPosition)
{
    juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
    juce::Graphics g (image);
    lookAndFeel.drawLinearSlider (g, 0, 0, slider.getWidth(), slider.getHeight(), position, minPosition, maxPosition,
                                  slider.getSliderStyle(), slider);
    return image;
}

// Walks a's size only; every caller passes two renderings of one component, so both images share
// their dimensions.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Looks up each colour ID on a fresh look and feel per accent. Fixed greys must match under both
// accents, while shaded entries must follow the accent's channels.
TEST (CustomLookAndFeel, ColoursFollowTheAccent)
{
    // The shades: each of red, green and blue times 2/3, 5/9 and 4/7 in single precision,
    // truncated: 0x9c x 0.6666667 = 104.0 -> 0x68, 0xa7 -> 111.3 -> 0x6f, 0xff -> 170.0 -> 0xaa;
    // 0x80 x 0.6666667 = 85.3 -> 0x55.
    struct Case
    {
        // id is a framework colour ID; velmor and tarnel are the exact ARGB expected under each
        // accent.
        int id;
        juce::uint32 velmor, tarnel;
    };
    // Worked shades: the popup highlight is 5/9 of each channel, so 0x9c gives 86.7 -> 0x56, 0xa7
    // gives 92.8 -> 0x5c and 0xff gives 141.7 -> 0x8d; with the other accent 0x80 gives 71.1 ->
    // 0x47. The bubble background is 4/7: 0x9c gives 89.1 -> 0x59 and 0xff gives 145.7 -> 0x91.
    // The popup background keeps alpha 0xfc.
    const Case cases[] = {
        { 0x1000b00, 0xff181818, 0xff181818 }, // combo box background
        { 0x1000a00, velmorAccent, tarnelAccent }, // combo box text
        { 0x1000e00, velmorAccent, tarnelAccent }, // combo box arrow
        { 0x1000c00, velmorAccent, tarnelAccent }, // combo box outline
        { 0x1001b00, 0xff363636, 0xff363636 }, // tooltip background
        { 0x1000700, 0xfc686faa, 0xfcaa5555 }, // popup menu background
        { 0x1000900, 0xff565c8d, 0xff8d4747 }, // popup menu highlight
        { 0x1000100, velmorAccent, tarnelAccent }, // text button off
        { 0x1000101, velmorAccent, tarnelAccent }, // text button on
        { 0x1000103, 0xff181818, 0xff181818 }, // text button text on
        { 0x1000102, velmorAccent, tarnelAccent }, // text button text off
        { 0x1000af0, 0xff595f91, 0xff914949 }, // bubble background
        { 0x1000af1, 0x00ffffff, 0x00ffffff }, // bubble outline
        { 0x1000400, velmorAccent, tarnelAccent }, // scroll bar thumb
        { 0x1000401, 0x00000000, 0x00000000 }, // scroll bar track
    };
    // Only the accent is passed here, so the corner size keeps its default.
    for (const auto accent : { velmorAccent, tarnelAccent })
    {
        CustomLookAndFeel lookAndFeel { juce::Colour (accent) };
        // The hex id and accent in the message name the failing row, since one EXPECT reports for
        // the whole table.
        for (const auto& c : cases)
            EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), accent == velmorAccent ? c.velmor : c.tarnel)
                << std::hex << c.id << " with accent " << accent;
    }
}

// Expects each new instance to become the desktop default. When it is destroyed, the default must
// go to a surviving instance, or to the framework once none is left.
TEST (CustomLookAndFeel, IsTheDesktopDefaultWhileItLives)
{
    // Two windows of the module open, then closed in either order: the default stays with a
    // look and feel that is alive, and goes back to the framework's when both are gone.
    for (const auto firstGoesFirst : { true, false })
    {
        SCOPED_TRACE (firstGoesFirst ? "the first window closes first" : "the second window closes first");
        // The second instance takes the other accent and a corner size of 0, showing that the
        // default follows the most recent instance whatever its arguments.
        auto first = std::make_unique<CustomLookAndFeel>();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first.get());
        auto second = std::make_unique<CustomLookAndFeel> (juce::Colour (tarnelAccent), 0.0f);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), second.get());

        // These are references to the unique_ptrs themselves, so reset() destroys the chosen
        // instance and the other pointer stays readable for the checks.
        auto& closing = firstGoesFirst ? first : second;
        auto& staying = firstGoesFirst ? second : first;
        closing.reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), staying.get());
        // The embedded typeface stays in use while one instance survives, seen through a plain
        // framework font of height 12.
        EXPECT_EQ (juce::Font (12.0f).getTypefacePtr()->getName(), "Ubuntu");

        // By type, not address: the framework's own default may reuse the freed memory.
        staying.reset();
        // A null result means whatever default is now installed is no longer of this class.
        EXPECT_EQ (dynamic_cast<CustomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }
}

// While an instance lives, fonts from the class's getFont and plain framework fonts alike must
// resolve to the embedded face. This holds even for one asking for a serif family in bold. Once
// the block closes and the instance is gone, they must not.
TEST (CustomLookAndFeel, EveryTextUsesTheEmbeddedTypeface)
{
    {
        CustomLookAndFeel lookAndFeel;
        // Three differently built fonts, each of which must come out as the same face in the
        // Medium style.
        const juce::Font fonts[] = { CustomLookAndFeel::getFont (16.0f), juce::Font (12.0f),
                                     juce::Font ("Serif", 20.0f, juce::Font::bold) };
        for (const auto& font : fonts)
        {
            // ASSERT ends the test on a null typeface, before the two dereferences below can run.
            ASSERT_NE (font.getTypefacePtr(), nullptr);
            EXPECT_EQ (font.getTypefacePtr()->getName(), "Ubuntu") << font.getTypefaceName();
            EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Medium") << font.getTypefaceName();
        }

        juce::TextButton button;
        button.setSize (40, 40);
        // The text button font reports the framework's default sans-serif name and a Regular style
        // at height 16. Only an ID of exactly "small" drops it to 12.
        EXPECT_EQ (lookAndFeel.getTextButtonFont (button, 40).getHeight(), 16.0f);
        EXPECT_EQ (lookAndFeel.getTextButtonFont (button, 40).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (lookAndFeel.getTextButtonFont (button, 40).getTypefaceStyle(), "Regular");
        button.setComponentID ("small");
        EXPECT_EQ (lookAndFeel.getTextButtonFont (button, 40).getHeight(), 12.0f);

        juce::ComboBox box;
        box.setBounds (0, 0, 100, 24);
        EXPECT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 16.0f);
        // Matching is case-sensitive: "Small" keeps height 16, and only "small" gives 12.
        box.setComponentID ("Small");
        EXPECT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 16.0f);
        box.setComponentID ("small");
        EXPECT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 12.0f);
        juce::Label label;
        // For the 100 x 24 box the label lands at (1, 1), 80 x 22, which is one pixel in at top,
        // left and bottom. It also takes the 12-high font, since the ID is still "small".
        lookAndFeel.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 80, 22));
        EXPECT_EQ (label.getFont().getHeight(), 12.0f);
    }
    // No instance is alive past the block, so a default font must no longer resolve to the
    // embedded face.
    EXPECT_NE (juce::Font (12.0f).getTypefacePtr()->getName(), "Ubuntu") << "released with the look and feel";
}

// These IDs include an empty one, case variants, a trailing space, the capitalised pattern ID and
// slider style names. None selects a button style, so the background must match LookAndFeel_V4
// pixel for pixel, both on and off.
TEST (CustomLookAndFeel, ButtonsOutsideTheStylesLookAsTheFrameworkDraws)
{
    CustomLookAndFeel custom;
    juce::LookAndFeel_V4 framework;
    for (const auto* id : { "", "Button", "BUTTON", "small ", "Pattern", "vertical", "symmetric" })
        for (const auto on : { false, true })
        {
            // A fresh button each time, so no ID or toggle state carries from one case into the
            // next.
            juce::TextButton button;
            button.setComponentID (id);
            button.setBounds (0, 0, 40, 20);
            button.setToggleState (on, juce::dontSendNotification);
            EXPECT_TRUE (sameImages (drawButton (custom, button, juce::Colour (velmorAccent)),
                                     drawButton (framework, button, juce::Colour (velmorAccent))))
                << "\"" << id << "\"" << (on ? " on" : " off");
        }
}

// Each button style is chosen by an exact component ID. Fill and corners are read from the centre,
// the middle of the top edge and all four corners of the rendered background.
TEST (CustomLookAndFeel, ButtonStylesByComponentID)
{
    // empty: nothing at centre or edge; filled: both in the accent; outline: only the edge in the
    // accent.
    enum Fill { empty, filled, outline };
    // none leaves corners unchecked; square wants every corner nearly opaque; rounded wants every
    // corner mostly clear; roundedLeft and roundedRight want only that side's two corners clear
    // and the other two opaque.
    enum Corners { none, square, rounded, roundedLeft, roundedRight };
    struct Case
    {
        const char* id;
        bool on;
        float cornerSize;
        Fill fill;
        Corners corners;
    };
    // From the rows: "button" and "small" draw an outline when off and a rounded fill when on, and
    // "button-noborder" draws nothing when off. The pattern IDs fill in both states, rounding only
    // their named side. A corner size of 0 squares every filled case.
    const Case cases[] = {
        { "button", false, 3.0f, outline, none },
        { "button", true, 3.0f, filled, rounded },
        { "small", false, 3.0f, outline, none },
        { "small", true, 3.0f, filled, rounded },
        { "button-noborder", false, 3.0f, empty, none },
        { "button-noborder", true, 3.0f, filled, rounded },
        { "pattern", false, 3.0f, filled, square },
        { "pattern", true, 3.0f, filled, square },
        { "leftPattern", false, 3.0f, filled, roundedLeft },
        { "leftPattern", true, 3.0f, filled, roundedLeft },
        { "rightPattern", false, 3.0f, filled, roundedRight },
        { "rightPattern", true, 3.0f, filled, roundedRight },
        { "button", true, 0.0f, filled, square },
        { "button", false, 0.0f, outline, none },
        { "leftPattern", true, 0.0f, filled, square },
    };
    // 40 x 20 buttons. The outline of width 1 runs along the edge pixels; a corner of size 3
    // leaves most of the corner pixel uncovered, a square one covers it (the path filler gives
    // edge pixels 253 of 255).
    for (const auto& c : cases)
    {
        // The corner size is a constructor argument, so each case needs its own look and feel.
        CustomLookAndFeel lookAndFeel (juce::Colour (velmorAccent), c.cornerSize);
        juce::TextButton button;
        button.setComponentID (c.id);
        button.setBounds (0, 0, 40, 20);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = drawButton (lookAndFeel, button, juce::Colour (velmorAccent));
        SCOPED_TRACE (juce::String (c.id) + (c.on ? " on" : " off") + ", corner " + juce::String (c.cornerSize));

        // (20, 10) is the centre of the 40 x 20 button and (20, 0) the middle of its top edge.
        const auto centre = image.getPixelAt (20, 10);
        const auto edge = image.getPixelAt (20, 0);
        EXPECT_EQ (centre.getARGB(), c.fill == filled ? velmorAccent : 0u) << "centre";
        EXPECT_EQ (edge.getARGB(), c.fill == empty ? 0u : velmorAccent) << "top edge";

        // The bool marks the left-hand corners, (0, 0) and (0, 19), for the one-sided rounding
        // cases.
        const std::pair<juce::Point<int>, bool> corners[] = { { { 0, 0 }, true }, { { 0, 19 }, true },
                                                              { { 39, 0 }, false }, { { 39, 19 }, false } };
        for (const auto& [at, left] : corners)
        {
            // Alpha alone tells the shapes apart: 253 or more is a covered corner, below 200 a
            // rounded one.
            const auto alpha = (int) image.getPixelAt (at.x, at.y).getAlpha();
            if (c.corners == square)
                EXPECT_GE (alpha, 253) << at.toString();
            else if (c.corners == rounded || (c.corners == roundedLeft && left) || (c.corners == roundedRight && ! left))
                EXPECT_LT (alpha, 200) << at.toString();
            else if (c.corners != none)
                EXPECT_GE (alpha, 253) << at.toString();
        }
    }
}

// The IDs are a case variant, a hyphen in place of the underscore style name, and a button style
// name. None selects a slider style, so the vertical slider must be drawn exactly as
// LookAndFeel_V4 draws it.
TEST (CustomLookAndFeel, SlidersOutsideTheStylesLookAsTheFrameworkDraws)
{
    CustomLookAndFeel custom;
    juce::LookAndFeel_V4 framework;
    for (const auto* id : { "", "Vertical", "symmetric-vertical", "button" })
    {
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setComponentID (id);
        slider.setBounds (0, 0, 20, 100);
        // Position 40 lies between a minimum at row 100 and a maximum at row 0, so the vertical
        // slider's top end is its maximum.
        EXPECT_TRUE (sameImages (drawSlider (custom, slider, 40.0f, 100.0f, 0.0f),
                                 drawSlider (framework, slider, 40.0f, 100.0f, 0.0f)))
            << "\"" << id << "\"";
    }
}

// A slider style is picked by the exact ID "vertical", "symmetric_vertical" or "symmetric". Each
// case reads one pixel against the distinct track, bar and thumb colours set on the slider.
TEST (CustomLookAndFeel, SliderStylesByComponentID)
{
    struct Case
    {
        const char* what;
        const char* id;
        int width, height;
        float position, minPosition, maxPosition;
        juce::Point<int> at;
        juce::uint32 expected; // 0: nothing drawn there
    };
    // A 20 x 100 vertical slider: its track is 5 wide at x 7.5..12.5; the thumb has diameter
    // 12 about (10, position). A 100 x 20 horizontal one: track 5 high at y 7.5..12.5, thumb
    // diameter 10 about (position, 10).
    const Case cases[] = {
        { "vertical: the bar runs down from the value", "vertical", 20, 100, 25.0f, 100.0f, 0.0f, { 9, 60 }, barArgb },
        { "vertical: the track above the value", "vertical", 20, 100, 25.0f, 100.0f, 0.0f, { 9, 10 }, trackArgb },
        { "vertical: the thumb at the value", "vertical", 20, 100, 25.0f, 100.0f, 0.0f, { 10, 25 }, thumbArgb },
        { "vertical: beside the track", "vertical", 20, 100, 25.0f, 100.0f, 0.0f, { 2, 60 }, 0 },
        { "vertical above its track: the whole bar", "vertical", 20, 100, -30.0f, 100.0f, 0.0f, { 9, 3 }, barArgb },
        { "vertical below its track: no bar", "vertical", 20, 100, 130.0f, 100.0f, 0.0f, { 9, 97 }, trackArgb },
        { "symmetric_vertical: bar between centre and value", "symmetric_vertical", 20, 100, 25.0f, 100.0f, 0.0f,
          { 9, 40 }, barArgb },
        { "symmetric_vertical: no bar below the centre", "symmetric_vertical", 20, 100, 25.0f, 100.0f, 0.0f, { 9, 70 },
          trackArgb },
        { "symmetric_vertical: below the centre", "symmetric_vertical", 20, 100, 80.0f, 100.0f, 0.0f, { 9, 65 },
          barArgb },
        { "symmetric_vertical at the centre: no bar", "symmetric_vertical", 20, 100, 50.0f, 100.0f, 0.0f, { 9, 65 },
          trackArgb },
        { "symmetric: bar between centre and value", "symmetric", 100, 20, 80.0f, 0.0f, 100.0f, { 65, 9 }, barArgb },
        { "symmetric: no bar left of the centre", "symmetric", 100, 20, 80.0f, 0.0f, 100.0f, { 35, 9 }, trackArgb },
        { "symmetric: the thumb", "symmetric", 100, 20, 80.0f, 0.0f, 100.0f, { 80, 10 }, thumbArgb },
        { "symmetric at the centre: no bar", "symmetric", 100, 20, 50.0f, 0.0f, 100.0f, { 35, 9 }, trackArgb },
    };
    // One look and feel serves every case, since the colours are set on each slider instead.
    CustomLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        // Taller than wide gives LinearVertical, otherwise LinearHorizontal. With minimum 100 and
        // maximum 0, the vertical bar runs from the value down to the bottom: at 25, row 60 is bar
        // and row 10 track. The symmetric styles draw the bar between the middle, 50, and the
        // value, and none when the value sits there. A position above the track fills it all; one
        // below leaves only track.
        juce::Slider slider (c.width < c.height ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal,
                             juce::Slider::NoTextBox);
        slider.setComponentID (c.id);
        slider.setBounds (0, 0, c.width, c.height);
        // Setting these three IDs on the slider makes the expected pixels independent of the look
        // and feel's own colours.
        slider.setColour (juce::Slider::backgroundColourId, juce::Colour (trackArgb));
        slider.setColour (juce::Slider::trackColourId, juce::Colour (barArgb));
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (thumbArgb));
        const auto pixel = drawSlider (lookAndFeel, slider, c.position, c.minPosition, c.maxPosition)
                               .getPixelAt (c.at.x, c.at.y);
        // An expected 0 checks only alpha, since a pixel nothing was drawn on has no meaningful
        // colour.
        if (c.expected == 0)
            EXPECT_EQ (pixel.getAlpha(), 0) << c.what;
        else
            EXPECT_EQ (pixel.getARGB(), c.expected) << c.what << ": " << pixel.toDisplayString (true);
    }
}

// Reads back the popup menu border size, one drawn combo box and both tree triangles.
TEST (CustomLookAndFeel, ComboBoxTreeAndMenu)
{
    CustomLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getPopupMenuBorderSize(), 5);

    juce::ComboBox box;
    box.setBounds (0, 0, 100, 24);
    // The look and feel is attached to the box only around the draw and removed once the Graphics
    // block has ended.
    box.setLookAndFeel (&lookAndFeel);
    juce::Image image (juce::Image::ARGB, 100, 24, true);
    {
        // The inner scope ends the Graphics before any pixel is read.
        juce::Graphics g (image);
        // The box is not pressed and all button area arguments are zero. The middle must show the
        // fixed background and the top row the accent outline.
        lookAndFeel.drawComboBox (g, 100, 24, false, 0, 0, 0, 0, box);
    }
    box.setLookAndFeel (nullptr);
    EXPECT_EQ (image.getPixelAt (30, 12).getARGB(), 0xff181818u) << "background";
    EXPECT_EQ (image.getPixelAt (30, 0).getARGB(), velmorAccent) << "outline";
    // The arrow's tip at (87, 14), stroked 2 wide in the accent at alpha 0.9 over the
    // background: 0.9 x 0x9c + 0.1 x 0x18 = 0x8e, 0.9 x 0xa7 + 2.4 = 0x98, 0.9 x 0xff + 2.4 = 0xe7.
    EXPECT_TRUE (isNear (image.getPixelAt (86, 13), 0xff8e98e7, 1)) << image.getPixelAt (86, 13).toDisplayString (true);

    // The tree's open and closed triangles about the area's centre (10, 10).
    for (const auto open : { false, true })
    {
        // A fresh 20 x 20 image per state, so each triangle is read on its own.
        juce::Image tree (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (tree);
        // The red passed in must not show: the centre is expected in the accent instead.
        lookAndFeel.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::red, open, false);
        EXPECT_EQ (tree.getPixelAt (9, 9).getARGB(), velmorAccent) << open;
        // Below the centre only the open (downward) triangle reaches x = 6.
        EXPECT_EQ (tree.getPixelAt (6, 13).getAlpha(), open ? 0 : 255) << open;
    }
}

} // namespace
