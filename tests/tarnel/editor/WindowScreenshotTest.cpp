#include "TarnelEditorTestSupport.h"

#include "tools/viewer/ScreenImage.h"

#include <algorithm>

namespace
{

using namespace tarneleditortest;
using editortest::isNear;

constexpr juce::uint32 accent = 0xffff8080;
// The header's 0x26ff8080 over the background 0xff181818: 0x18 + (channel - 0x18) x 38 / 255.
constexpr juce::uint32 header = 0xff3a2727;

// A point of a screenshot and the colour the painting gives it; with away, a colour it must
// not come within tolerance of.
struct Probe
{
    const char* what;
    juce::Point<int> at;
    juce::uint32 colour;
    int tolerance = 2;
    bool away = false;
};

bool holds (const juce::Image& shot, const Probe& probe)
{
    return isNear (shot.getPixelAt (probe.at.x, probe.at.y), probe.colour, probe.tolerance) != probe.away;
}

// What the screen shows of area once every probe holds there (the window system shows a
// change some time after it is made), with each probe checked.
juce::Image expectOnScreen (juce::Rectangle<int> area, std::initializer_list<Probe> probes)
{
    const auto allHold = [&probes] (const juce::Image& shot) {
        return std::all_of (probes.begin(), probes.end(), [&shot] (const Probe& probe) { return holds (shot, probe); });
    };
    const auto shot = editortest::screenshotShowing (area, allHold);
    for (const auto& probe : probes)
        EXPECT_TRUE (holds (shot, probe)) << probe.what << ": "
                                          << shot.getPixelAt (probe.at.x, probe.at.y).toDisplayString (false);
    return shot;
}

// Screenshots of the window in a few states, kept in the build tree's screenshot folder; the
// checks are points whose colours follow from the painting.
TEST_F (WindowTest, ScreenshotsOfTheWindowInItsStates)
{
    REQUIRE_DISPLAY();
    auto& w = open();
    const juce::Point<int> origin { 40, 40 };
    editortest::DesktopWindow shown (w, origin);

    const auto area = w.getScreenBounds();
    auto shot = expectOnScreen (area, { { "background", { 5, 100 }, 0xff181818 },
                                        { "header band", { 200, 20 }, header },
                                        { "preset box", { 296, 18 }, 0xff101010 },
                                        { "the Mix tab is on", { 17, 247 }, accent },
                                        { "settings cog", { 122, 11 }, 0xffffffff, 8 },
                                        { "meter box", { 752, 200 }, 0xff1b1b1b } });
    ASSERT_TRUE (shot.isValid());
    editortest::saveScreenshot (shot, "tarnel-window-mix-tab");

    processor->leftTab = 1;
    processor->rightTab = 4;
    setParameter (*processor, "mode", 3.0f);
    setParameter (*processor, "shifter_mode", 1.0f);
    setParameter (*processor, "pan_wet_sum", 1.0f);
    shot = expectOnScreen (area, { { "the Pan tab is on", { 87, 247 }, accent },
                                   { "the Mix tab is off", { 17, 247 }, accent, 40, true },
                                   // The wet sum glyph's disc around (150 + 2.5, 280), accent
                                   // while summed; the dry one grey.
                                   { "wet sum glyph", { 153, 280 }, accent, 4 },
                                   { "dry sum glyph", { 83, 280 }, 0xff666666, 4 },
                                   // The panel title's arrow (533, 57, 9, 9) in the accent.
                                   { "panel title arrow", { 537, 59 }, accent, 4 } });
    editortest::saveScreenshot (shot, "tarnel-window-pan-tab");

    w.about.setVisible (true);
    // 0xdd000000 over the background: 0x18 x 0x22 / 0xff = 3.
    shot = expectOnScreen (area, { { "about overlay", { 5, 100 }, 0xff030303 } });
    editortest::saveScreenshot (shot, "tarnel-window-about");
    w.about.setVisible (false);
    expectOnScreen (area, { { "about overlay gone", { 5, 100 }, 0xff181818 } });

    // The menus open below their buttons; the shots take in the window and what lies below it.
    const juce::Rectangle<int> withMenus (origin.x, origin.y, 790, 700);
    const auto withoutMenu = screengrab::grabImage (withMenus);
    // The share of an area of the screen that shows something other than it did without a menu.
    const auto changedShare = [&] (const juce::Image& shot, juce::Rectangle<int> area)
    {
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                changed += shot.getPixelAt (x, y) != withoutMenu.getPixelAt (x, y) ? 1 : 0;
        return (double) changed / std::max (area.getWidth() * area.getHeight(), 1);
    };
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
        ASSERT_TRUE (editortest::waitForModalComponents (1)) << c.name;
        // Most of the menu's own area drawn: the screen shows the menu.
        const auto menuArea = juce::ModalComponentManager::getInstance()
                                  ->getModalComponent (0)
                                  ->getScreenBounds()
                                  .translated (-origin.x, -origin.y)
                                  .getIntersection (withMenus.withZeroOrigin());
        const auto shot = editortest::screenshotShowing (withMenus, [&] (const juce::Image& image)
                                                         { return changedShare (image, menuArea) > 0.5; });
        EXPECT_GT (changedShare (shot, menuArea), 0.5) << c.name;
        editortest::saveScreenshot (shot, c.name);
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << c.name;
        ASSERT_TRUE (editortest::waitForModalComponents (0)) << c.name;
        // Gone from the screen too, before the next menu is shot.
        editortest::screenshotShowing (withMenus, [&] (const juce::Image& image)
                                       { return changedShare (image, menuArea) < 0.05; });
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
    const auto shot = expectOnScreen ({ 40, 40, 1580, 720 }, { { "header band, 70 pixels high", { 400, 40 }, header },
                                                              { "below it", { 400, 80 }, 0xff181818, 4 },
                                                              { "the Mix tab at (15, 245) doubled", { 34, 494 }, accent } });
    ASSERT_TRUE (shot.isValid());
    editortest::saveScreenshot (shot, "tarnel-window-200-percent");
}

} // namespace
