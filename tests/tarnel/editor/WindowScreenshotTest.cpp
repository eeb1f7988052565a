#include "TarnelEditorTestSupport.h"

#include "tools/viewer/ScreenImage.h"

namespace
{

using namespace tarneleditortest;
using editortest::isNear;

constexpr juce::uint32 accent = 0xffff8080;
// The header's 0x26ff8080 over the background 0xff181818: 0x18 + (channel - 0x18) x 38 / 255.
constexpr juce::uint32 header = 0xff3a2727;

// Screenshots of the window in a few states, kept in the build tree's screenshot folder; the
// checks are points whose colours follow from the painting.
TEST_F (WindowTest, ScreenshotsOfTheWindowInItsStates)
{
    REQUIRE_DISPLAY();
    auto& w = open();
    const juce::Point<int> origin { 40, 40 };
    editortest::DesktopWindow shown (w, origin);

    auto shot = editortest::screenshot (w);
    ASSERT_TRUE (shot.isValid());
    editortest::saveScreenshot (shot, "tarnel-window-mix-tab");
    EXPECT_TRUE (isNear (shot.getPixelAt (5, 100), 0xff181818)) << "background";
    EXPECT_TRUE (isNear (shot.getPixelAt (200, 20), header)) << "header band";
    EXPECT_TRUE (isNear (shot.getPixelAt (296, 18), 0xff101010)) << "preset box";
    EXPECT_TRUE (isNear (shot.getPixelAt (17, 247), accent)) << "the Mix tab is on";
    EXPECT_TRUE (isNear (shot.getPixelAt (122, 11), 0xffffffff, 8)) << "settings cog";
    EXPECT_TRUE (isNear (shot.getPixelAt (752, 200), 0xff1b1b1b)) << "meter box";

    processor->leftTab = 1;
    processor->rightTab = 4;
    setParameter (*processor, "mode", 3.0f);
    setParameter (*processor, "shifter_mode", 1.0f);
    setParameter (*processor, "pan_wet_sum", 1.0f);
    editortest::pumpMessages (200);
    shot = editortest::screenshot (w);
    editortest::saveScreenshot (shot, "tarnel-window-pan-tab");
    EXPECT_TRUE (isNear (shot.getPixelAt (87, 247), accent)) << "the Pan tab is on";
    EXPECT_FALSE (isNear (shot.getPixelAt (17, 247), accent, 40)) << "the Mix tab is off";
    // The wet sum glyph's disc around (150 + 2.5, 280), accent while summed; the dry one grey.
    EXPECT_TRUE (isNear (shot.getPixelAt (153, 280), accent, 4));
    EXPECT_TRUE (isNear (shot.getPixelAt (83, 280), 0xff666666, 4));
    // The panel title's arrow (533, 57, 9, 9) in the accent.
    EXPECT_TRUE (isNear (shot.getPixelAt (537, 59), accent, 4));

    w.about.setVisible (true);
    editortest::pumpMessages (100);
    shot = editortest::screenshot (w);
    editortest::saveScreenshot (shot, "tarnel-window-about");
    // 0xdd000000 over the background: 0x18 x 0x22 / 0xff = 3.
    EXPECT_TRUE (isNear (shot.getPixelAt (5, 100), 0xff030303, 2));
    w.about.setVisible (false);

    // The menus open below their buttons; the shots take in the window and what lies below it.
    const juce::Rectangle<int> withMenus (origin.x, origin.y, 790, 700);
    struct MenuCase
    {
        const char* name;
        juce::TextButton& button;
    };
    for (const auto& c : { MenuCase { "tarnel-menu-presets", w.presetButton }, MenuCase { "tarnel-menu-settings", w.settingsButton },
                           MenuCase { "tarnel-menu-right-panel", w.rightTabButton } })
    {
        editortest::Mouse mouse (w);
        mouse.click (c.button.getBounds().getCentre());
        editortest::pumpMessages (300);
        editortest::saveScreenshot (screengrab::grabImage (withMenus), c.name);
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << c.name;
        editortest::pumpMessages (100);
    }
}

TEST_F (WindowTest, ScreenshotAtTwiceTheSize)
{
    REQUIRE_DISPLAY();
    processor->uiScale = 2.0f;
    auto& w = open();
    editortest::DesktopWindow shown (w, { 20, 20 });
    // The window keeps its layout; the screen shows it at 1580 x 720.
    EXPECT_EQ (w.getBounds().withZeroOrigin(), juce::Rectangle<int> (790, 360));
    // The screen shows the window once it has painted, which a slow build takes a while to.
    editortest::pumpMessages (300);
    const auto shot = screengrab::grabImage ({ 40, 40, 1580, 720 });
    ASSERT_TRUE (shot.isValid());
    editortest::saveScreenshot (shot, "tarnel-window-200-percent");
    EXPECT_TRUE (isNear (shot.getPixelAt (400, 40), header)) << "header band, 70 pixels high";
    EXPECT_TRUE (isNear (shot.getPixelAt (400, 80), 0xff181818, 4)) << "below it";
    EXPECT_TRUE (isNear (shot.getPixelAt (34, 494), accent)) << "the Mix tab at (15, 245) doubled";
}

} // namespace
