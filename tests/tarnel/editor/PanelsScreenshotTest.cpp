#include "PanelTestSupport.h"

#include <algorithm>

namespace
{

using namespace paneltest;

struct PixelCheck
{
    const char* what;
    juce::Point<int> at; // in the window
    juce::uint32 argb;
};

struct PageShot
{
    int rightTab;
    const char* name;
    const char* title;
    std::vector<PixelCheck> checks;
};

// The left column is the same on every shot. With a host at 600 bpm (0.1 s per beat), 1/8 and
// the default feedback 0.5 the echoes stand 19.4 px apart from x 25.9 of the echo display, whose dry bar covers
// x 6.5..9.5 above its centre line at y 50; the display sits at (15, 55).
const std::vector<PixelCheck> leftColumn {
    { "echo display: dry bar", { 15 + 7, 55 + 30 }, DelayView::dryArgb },
    { "echo display: first echo", { 15 + 27, 55 + 30 }, DelayView::echoArgb },
    { "echo display: box between the echoes", { 15 + 150, 55 + 40 }, DelayView::boxArgb },
    { "delay panel: mode box", { 15 + 3, 160 + 37 }, DelayWidget::boxArgb },
    { "delay panel: link on", { 15 + 87, 160 + 37 }, DelayWidget::linkOnArgb },
};

// The right panel's pages at (525, 80), the EQ and lo-fi pages at (525, 45). Menu boxes are
// 0xff101010 inside their shaded rim.
const PageShot shots[] = {
    { 0, "tarnel-panels-eq", "EQ",
      { { "EQ display: plot box", { 525 + 130, 80 + 50 }, TarnelEQWidget::boxArgb },
        { "EQ: lit Input button", { 525 + 5, 245 + 3 }, 0xffff8080 } } },
    { 1, "tarnel-panels-saturation", "SAT", { { "mode box", { 525 + 3, 80 + 37 }, EffectPage::boxArgb } } },
    { 2, "tarnel-panels-tape", "TAPE", {} },
    { 3, "tarnel-panels-lofi", "LOFI",
      { { "path box", { 525 + 3, 45 + 72 }, EffectPage::boxArgb },
        { "Upsamp lit", { 525 + 143, 45 + 8 }, 0xffff8080 } } },
    { 4, "tarnel-panels-phaser", "PHASER", { { "path box", { 525 + 3, 80 + 37 }, EffectPage::boxArgb } } },
};

class PanelsScreenshotTest : public TarnelWindowTest
{
};

TEST_F (PanelsScreenshotTest, EveryRightPanelPage)
{
    REQUIRE_DISPLAY();
    processor->secondsPerBeat = 0.1;
    showWindow (*window);
    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.name);
        auto checks = leftColumn;
        checks.insert (checks.end(), shot.checks.begin(), shot.checks.end());
        const auto holds = [] (const juce::Image& image, const PixelCheck& check) {
            return editortest::isNear (image.getPixelAt (check.at.x, check.at.y), check.argb, 8);
        };

        // The page's title, which the window repaints apart from the page itself.
        const auto titled = [&shot] (const juce::Image& image)
        { return accentPixels (image.getClippedImage (rightPanelTitleArea)) == titlePixels (shot.title); };

        showRightTab (shot.rightTab);
        // The screen shows the page a while after the switch, a long while in a sanitizer build.
        const auto image = editortest::screenshotShowing (window->getScreenBounds(), [&] (const juce::Image& onScreen) {
            return titled (onScreen)
                && std::all_of (checks.begin(), checks.end(), [&] (const PixelCheck& check) { return holds (onScreen, check); });
        });
        ASSERT_TRUE (image.isValid());
        editortest::saveScreenshot (image, shot.name);
        EXPECT_TRUE (titled (image)) << "titled " << shot.title;

        for (const auto& check : checks)
            EXPECT_TRUE (holds (image, check))
                << check.what << ": " << image.getPixelAt (check.at.x, check.at.y).toDisplayString (true).toStdString();
    }
}

} // namespace
