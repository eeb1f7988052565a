/*
 * Checks the About overlay by painting it into an image and counting pixels near given colours
 * inside rows of its layout. The tests cover the rows in a 690-wide window, what a short window
 * cuts off, the hint texts, a link button that takes the plain address row's place, and a click
 * that hides the overlay without reaching the control beneath.
 */
#include "ControlTestSupport.h"

#include "common/controls/About.h"
#include "common/controls/CustomLookAndFeel.h"

namespace
{

using namespace editortest;
using controltest::countNear;

// This is the colour the address row is expected to show with the default content.
constexpr juce::uint32 accent = 0xff9ca7ff;

// Rows from the top of the work area (50 pixels in): title 50..85, version 85..110, maker
// 110..135, address 135..160, a 40-pixel gap, then hint rows of 25 from 200.
TEST (AboutPaint, RowsAndHintColumn)
{
    CustomLookAndFeel lookAndFeel;
    About about (About::velmorContent());
    about.setBounds (0, 0, 690, 650);
    const auto image = snapshot (about);

    const auto background = image.getPixelAt (5, 5);
    // The probe at (5, 5) lies outside the work area and shows the overlay's translucent black
    // fill.
    EXPECT_EQ (background.getAlpha(), 0xdd);
    EXPECT_EQ (background.getRed(), 0);

    EXPECT_GT (countNear (image, { 50, 50, 590, 35 }, 0xffffffff, 40), 0) << "title";
    EXPECT_GT (countNear (image, { 50, 110, 590, 25 }, 0xffffffff, 40), 0) << "maker";
    EXPECT_GT (countNear (image, { 50, 135, 590, 25 }, accent, 40), 0) << "address in the accent";
    // A tolerance of 200 also catches dim, antialiased pixels, so this asserts that the gap holds
    // no text at all.
    EXPECT_EQ (countNear (image, { 0, 160, 690, 40 }, 0xffffffff, 200), 0) << "the gap";
    // The hint column starts at 690 / 2 - 295 = 50 and is 590 wide, left-aligned.
    EXPECT_GT (countNear (image, { 50, 200, 40, 25 }, 0xffffffff, 40), 0) << "first hint at the column's left";
    // The eighth hint row starts at 200 + 7 x 25 = 375.
    EXPECT_GT (countNear (image, { 50, 375, 40, 25 }, 0xffffffff, 40), 0) << "eighth hint";
    // The hint rows end at 200 + 8 x 25 = 400.
    EXPECT_EQ (countNear (image, { 0, 400, 690, 250 }, 0xffffffff, 200), 0) << "nothing below the hints";
}

TEST (AboutPaint, AShortWindowLeavesTheLastRowsEmpty)
{
    CustomLookAndFeel lookAndFeel;
    About about (About::velmorContent());
    // Work area 100 high: title, version and maker fit, the address gets 15 pixels and is cut
    // at the work area's bottom, the hints get nothing.
    about.setBounds (0, 0, 690, 200);
    const auto image = snapshot (about);
    EXPECT_GT (countNear (image, { 50, 50, 590, 35 }, 0xffffffff, 40), 0);
    // The work area ends at 50 + 100 = 150, and neither white text nor the accent may appear below
    // it.
    EXPECT_EQ (countNear (image, { 0, 150, 690, 50 }, 0xffffffff, 200), 0);
    EXPECT_EQ (countNear (image, { 0, 150, 690, 50 }, accent, 60), 0);
}

TEST (AboutPaint, HintsAsWritten)
{
    const auto hints = About::velmorContent().hints;
    // Asserted first, because the next lines index the last of the eight hints.
    ASSERT_EQ (hints.size(), 8);
    EXPECT_EQ (hints[0], "- Shift for fine slider adjustments.");
    EXPECT_EQ (hints[7], "- Shift + wheel to change sequencer step size.");
    EXPECT_TRUE (About::velmorContent().makerNotice.contains ("Quon"));
    EXPECT_TRUE (About::velmorContent().webAddress.contains ("example.com"));
}

TEST (AboutLink, TakesTheAddressRowsPlace)
{
    CustomLookAndFeel lookAndFeel;
    auto content = About::velmorContent();
    content.addressStyle = About::AddressStyle::link;
    content.webAddress = "https://www.example.com/tarnel";
    content.accent = juce::Colour (0xffff8080);
    content.hints.clear();
    About about (content);
    about.setBounds (0, 0, 690, 650);
    ASSERT_NE (about.getLink(), nullptr);
    // The link keeps the address row's top and height and is 300 wide, centred in 690: (690 - 300)
    // / 2 = 195.
    EXPECT_EQ (about.getLink()->getBounds(), juce::Rectangle<int> (195, 135, 300, 25));
    // The button shows the address without its scheme, while the URL it opens keeps it.
    EXPECT_EQ (about.getLink()->getButtonText(), "www.example.com/tarnel");
    EXPECT_EQ (about.getLink()->getURL().toString (false), "https://www.example.com/tarnel");
    EXPECT_EQ (about.getLink()->findColour (juce::HyperlinkButton::textColourId).getARGB(), 0xffff8080u);

    const auto image = snapshot (about);
    EXPECT_GT (countNear (image, { 195, 135, 300, 25 }, 0xffff8080, 40), 0) << "the link's text";
    // Cleared hints leave everything below the address row empty.
    EXPECT_EQ (countNear (image, { 0, 160, 690, 490 }, 0xffffffff, 200), 0) << "no hints";
}

TEST (AboutClick, HidesTheOverlayAndReachesNothingBeneath)
{
    // This test needs a real window and pointer.
    REQUIRE_DISPLAY();
    juce::Component window;
    window.setSize (300, 300);
    juce::TextButton button ("under");
    auto clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    button.setBounds (10, 10, 100, 30);
    window.addAndMakeVisible (button);
    About about (About::velmorContent());
    about.setBounds (window.getLocalBounds());
    window.addAndMakeVisible (about);
    DesktopWindow shown (window, { 100, 100 });

    Mouse mouse (window);
    // The overlay covers the whole window, so the first click lands on it and hides it, and the
    // button underneath does not count it.
    mouse.click (button.getBounds().getCentre());
    EXPECT_FALSE (about.isVisible());
    EXPECT_EQ (clicks, 0);

    mouse.click (button.getBounds().getCentre());
    EXPECT_EQ (clicks, 1) << "with the overlay gone the button takes clicks";
}

} // namespace
