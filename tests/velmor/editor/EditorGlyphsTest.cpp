#include "velmor/editor/EditorGlyphs.h"

#include <gtest/gtest.h>

namespace
{

constexpr juce::uint32 ink = 0xffff0000;

// The glyph drawn in red on a transparent 40 x 40 image.
template <typename Draw>
juce::Image draw (Draw&& glyph)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    glyph (g);
    return image;
}

bool inked (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha() > 0xc0;
}

bool blank (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha() == 0;
}

TEST (EditorGlyphs, ViewIconTrianglePointsTheAskedWay)
{
    // Over (0, 0, 40, 40): the apex side is empty near its corners, the base side is full.
    struct Case { GlyphDirection direction; juce::Point<int> full, empty; };
    const Case cases[] = {
        { GlyphDirection::up, { 20, 36 }, { 3, 3 } },
        { GlyphDirection::down, { 20, 3 }, { 3, 36 } },
        { GlyphDirection::right, { 3, 20 }, { 36, 3 } },
        { GlyphDirection::left, { 36, 20 }, { 3, 3 } },
    };
    for (const auto& c : cases)
    {
        const auto image = draw ([&c] (juce::Graphics& g) { drawViewIcon (g, { 0, 0, 40, 40 }, c.direction, juce::Colour (ink)); });
        EXPECT_TRUE (inked (image, c.full.x, c.full.y)) << (int) c.direction;
        EXPECT_TRUE (blank (image, c.empty.x, c.empty.y)) << (int) c.direction;
        EXPECT_EQ (image.getPixelAt (c.full.x, c.full.y), juce::Colour (ink));
    }
}

TEST (EditorGlyphs, ArrowPointsRightOrMirroredLeftWithAHookAtItsTail)
{
    // Rectangle (10, 10, 20, 20): cy 20, tip at x 30, head back to x 23 at cy -+ 4, shaft to x 13,
    // hook around (12, 22) from its top (12, 20) down to (12, 24).
    const auto right = draw ([] (juce::Graphics& g) { drawArrowIcon (g, { 10, 10, 20, 20 }, false, juce::Colour (ink)); });
    EXPECT_TRUE (inked (right, 20, 19)) << "shaft";
    EXPECT_TRUE (inked (right, 24, 16)) << "upper head stroke";
    EXPECT_TRUE (inked (right, 24, 23)) << "lower head stroke";
    EXPECT_TRUE (inked (right, 10, 22)) << "hook";
    EXPECT_TRUE (blank (right, 15, 25));
    EXPECT_TRUE (blank (right, 14, 16)) << "no head at the tail";

    // Reflected about x = 20.
    const auto left = draw ([] (juce::Graphics& g) { drawArrowIcon (g, { 10, 10, 20, 20 }, true, juce::Colour (ink)); });
    EXPECT_TRUE (inked (left, 15, 16));
    EXPECT_TRUE (inked (left, 29, 22)) << "hook on the right";
    EXPECT_TRUE (blank (left, 25, 16));
}

TEST (EditorGlyphs, DotCircleHasSixRimDotsAndACentreDot)
{
    // Around (20, 20) with radius 12: dots of radius 2.67 on the rim at 0, 60, ... degrees,
    // counter-clockwise from the right in standard angles; a centre dot of radius 4.
    const auto image = draw ([] (juce::Graphics& g)
                             { drawDotCircleIcon (g, { 0, 0, 40, 40 }, 12.0f, juce::Colour (ink), juce::Colour (0xff0000ffu)); });
    const auto blue = juce::Colour (0xff0000ffu);
    EXPECT_EQ (image.getPixelAt (20, 20), blue) << "centre dot";
    EXPECT_EQ (image.getPixelAt (31, 19), blue) << "rim dot at 0 degrees";
    EXPECT_EQ (image.getPixelAt (25, 29), blue) << "rim dot at 60 degrees (y down)";
    EXPECT_EQ (image.getPixelAt (26, 20), juce::Colour (ink)) << "disc between the dots";
    EXPECT_TRUE (blank (image, 2, 2));
}

TEST (EditorGlyphs, PowerSignIsAnArcOpenAtTheTopWithABar)
{
    // (5, 5, 30, 30): inner (11, 11, 18, 18), centre (20, 20), radius 9; bar from y 9 to 15.
    const auto image = draw ([] (juce::Graphics& g) { drawArcArrowIcon (g, { 5, 5, 30, 30 }, juce::Colour (ink)); });
    EXPECT_TRUE (inked (image, 19, 10)) << "bar";
    EXPECT_TRUE (inked (image, 19, 28)) << "arc bottom";
    EXPECT_TRUE (inked (image, 10, 19)) << "arc left";
    EXPECT_TRUE (inked (image, 28, 19)) << "arc right";
    EXPECT_TRUE (blank (image, 19, 19)) << "inside";
    EXPECT_TRUE (blank (image, 23, 10)) << "the opening beside the bar";
}

} // namespace
