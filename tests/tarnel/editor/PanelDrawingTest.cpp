/*
 * Checks the panel drawing helpers and the header icons by painting each into a fresh transparent
 * ARGB image and sampling single pixels. draw creates the image and passes a Graphics on it to the
 * painter; drawn counts a pixel as painted when its alpha passes a third, and countDrawn sums that
 * over a rectangle. Each test states the expected geometry in a comment and probes points just
 * inside and just outside the shapes.
 */
#include "TarnelEditorTestSupport.h"

#include "tarnel/editor/HeaderIcons.h"
#include "tarnel/editor/PanelDrawing.h"

#include <functional>

namespace
{

using editortest::isNear;

constexpr juce::uint32 white = 0xffffffff;

juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& painter)
{
    // The true argument clears the image, so alpha alone tells what the painter touched.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    painter (g);
    return image;
}

// Lines 1 pixel wide on whole coordinates cover two pixel columns by half: a third of full
// coverage counts as drawn.
bool drawn (const juce::Image& image, int x, int y)
{
    // 0x55 is 85 of 255, about one third of full coverage.
    return image.getPixelAt (x, y).getAlpha() > 0x55;
}

// Half-open area: getRight and getBottom are not counted.
int countDrawn (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += drawn (image, x, y) ? 1 : 0;
    return count;
}

TEST (PanelBackground, AFillInsideAShadedRim)
{
    const auto image = draw (60, 30, [] (juce::Graphics& g)
                             { drawPanelBackground (g, { 0.0f, 0.0f, 50.0f, 25.0f }, 5.0f, juce::Colour (0xff101010)); });
    // Centre of the 50 x 25 panel with corner radius 5; tolerance 2 per channel.
    EXPECT_TRUE (isNear (image.getPixelAt (25, 12), 0xff101010, 2)) << "the inner fill";
    // The rim: dark at the top, light at the bottom.
    const auto top = image.getPixelAt (25, 0), bottom = image.getPixelAt (25, 25);
    // Row 0 is the top edge of the rim.
    EXPECT_LT (top.getBrightness(), 0.2f);
    // y 25 lies just below the 25-high panel: light but mostly transparent, alpha under 0x40.
    EXPECT_GT (bottom.getBrightness(), 0.5f);
    EXPECT_LT (bottom.getAlpha(), 0x40);

    // Narrower than two pixels: only the rim, no inner fill.
    const auto narrow = draw (10, 30, [] (juce::Graphics& g)
                              { drawPanelBackground (g, { 2.0f, 0.0f, 1.5f, 25.0f }, 5.0f, juce::Colour (0xffff0000)); });
    // Red times alpha stays below a quarter of full red everywhere, so no red fill shows in a
    // 1.5-wide panel.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_LT (narrow.getPixelAt (x, y).getRed() * narrow.getPixelAt (x, y).getAlpha(), 0x40 * 0xff)
                << x << ", " << y;
}

TEST (SyncIcons, NoteMarksByKind)
{
    // A 13 x 13 area at (0, 0): centre x 6.5, bottom 13; head (3.5, 7, 6, 6), stem at x 8 from
    // y 0 to 10, marks from x 11.
    const juce::Rectangle<float> area (0.0f, 0.0f, 13.0f, 13.0f);
    struct Case
    {
        NoteKind kind;
        bool marked;
    };
    // The head and stem are the same for all three kinds; only the marks right of x 11 differ, and
    // straight notes have none.
    for (const auto& c : { Case { NoteKind::straight, false }, Case { NoteKind::triplet, true }, Case { NoteKind::dotted, true } })
    {
        const auto image = draw (30, 20, [&] (juce::Graphics& g) { drawNoteIcon (g, area, c.kind, juce::Colours::white); });
        EXPECT_TRUE (drawn (image, 6, 10)) << "head";
        EXPECT_TRUE (drawn (image, 8, 3)) << "stem";
        EXPECT_FALSE (drawn (image, 6, 3)) << "left of the stem";
        // The region from x 11 to the image's right edge at 30 holds only the marks.
        EXPECT_EQ (countDrawn (image, { 11, 0, 19, 20 }) > 0, c.marked) << (int) c.kind;
    }
}

TEST (SyncIcons, ClockFaceWithTwoHands)
{
    // Centre (10, 10) in the 20 x 20 area: the rim reaches y 0, one hand points up and one down
    // and to the right.
    const auto image = draw (20, 20, [] (juce::Graphics& g)
                             { drawClockIcon (g, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::white); });
    EXPECT_TRUE (drawn (image, 10, 0)) << "rim";
    EXPECT_TRUE (drawn (image, 10, 7)) << "the hand up to 5 above the centre";
    // y 3 is 7 above the centre, beyond the 5-long hand.
    EXPECT_FALSE (drawn (image, 10, 3)) << "and no further";
    EXPECT_TRUE (drawn (image, 13, 13)) << "the hand down right";
    EXPECT_FALSE (drawn (image, 6, 13)) << "nothing down left";
}

TEST (HeaderIcons, ArrowsPointTheirWay)
{
    // 9 x 9 area: each case names the tip pixel and a base corner pixel.
    const juce::Rectangle<float> area (0.0f, 0.0f, 9.0f, 9.0f);
    struct Case
    {
        ArrowDirection direction;
        juce::Point<int> tip, base;
    };
    const Case cases[] = {
        { ArrowDirection::right, { 7, 4 }, { 1, 1 } },
        { ArrowDirection::left, { 1, 4 }, { 7, 1 } },
        { ArrowDirection::down, { 4, 7 }, { 1, 1 } },
    };
    for (const auto& c : cases)
    {
        const auto image = draw (9, 9, [&] (juce::Graphics& g) { drawArrowIcon (g, area, c.direction, juce::Colours::white); });
        EXPECT_TRUE (drawn (image, c.tip.x, c.tip.y)) << (int) c.direction;
        EXPECT_TRUE (drawn (image, c.base.x, c.base.y)) << (int) c.direction;
        // The corner opposite the base's first corner is empty for every direction.
        const auto empty = c.direction == ArrowDirection::left ? juce::Point<int> (1, 8) : juce::Point<int> (8, 8);
        EXPECT_FALSE (drawn (image, empty.x, empty.y)) << (int) c.direction;
    }
}

TEST (HeaderIcons, CogWithNotchesAndAHole)
{
    // Radius 9 about centre (12.5, 12.5); the last colour fills the hole and notches.
    const auto image = draw (25, 25, [] (juce::Graphics& g)
                             { drawSettingsIcon (g, { 0, 0, 25, 25 }, 9.0f, juce::Colours::white, juce::Colour (0xff3a2727)); });
    // Centre (12.5, 12.5): a hole of diameter 6, notches of diameter 4 on the rim at 0, 60, ... degrees.
    EXPECT_TRUE (isNear (image.getPixelAt (12, 12), 0xff3a2727, 2)) << "hole";
    // 5.5 above the centre: outside the hole of radius 3, inside the disc.
    EXPECT_TRUE (isNear (image.getPixelAt (12, 7), white, 2)) << "disc between hole and rim";
    // 8.5 right of centre, where the notch at 0 degrees cuts the rim; tolerance 40 allows for
    // antialiased edges.
    EXPECT_TRUE (isNear (image.getPixelAt (21, 12), 0xff3a2727, 40)) << "notch at 0 degrees";
    // -90 degrees falls between the notches at -60 and -120, so the rim is whole there.
    EXPECT_TRUE (isNear (image.getPixelAt (12, 4), white, 40)) << "rim at -90 degrees, between two notches";
}

TEST (HeaderIcons, SaveGlyphInItsBox)
{
    // The glyph is drawn at a fixed size offset by the area's origin: outline x 1 lands on 4.5, so
    // a 1-wide line fills pixel column 4.
    const auto image = draw (30, 30, [] (juce::Graphics& g)
                             { drawSaveIcon (g, { 3.5f, 3.5f, 100.0f, 100.0f }, juce::Colours::white); });
    // Points of the outline moved by (3.5, 3.5), lines 1 wide centred on them.
    EXPECT_TRUE (drawn (image, 4, 12)) << "left side at x 1";
    EXPECT_TRUE (drawn (image, 20, 12)) << "right side at x 17";
    EXPECT_TRUE (drawn (image, 12, 20)) << "bottom at y 17";
    EXPECT_TRUE (drawn (image, 12, 9)) << "shutter's bottom at y 6";
    EXPECT_TRUE (drawn (image, 12, 14)) << "label's top at y 11";
    EXPECT_FALSE (drawn (image, 12, 12)) << "inside";
    // Nothing from x 22 on, though the area is 100 wide: the glyph does not scale with the area.
    EXPECT_EQ (countDrawn (image, { 22, 0, 8, 30 }), 0) << "the area's size is not used";
}

} // namespace
