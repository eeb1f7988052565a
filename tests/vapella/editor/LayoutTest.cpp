#include "vapella/EqLayout.h"
#include "vapella/HeaderLayout.h"
#include "vapella/InputLayout.h"
#include "vapella/MixerLayout.h"
#include "vapella/RouteLayout.h"
#include "vapella/TapLayout.h"
#include "vapella/ThreePartLayout.h"

#include <gtest/gtest.h>

namespace
{

using Box = juce::Rectangle<int>;

TEST (LayoutTest, ScaleAndSlackFollowTheTighterDimension)
{
    struct Case { int width, height; float scale, slack; };
    // 540 x 220 canvas: the smaller of height / 220 and width / 540 wins; the rest of the
    // height goes to the slack.
    const Case cases[] = {
        { 540, 220, 1.0f, 0.0f },
        { 1080, 220, 1.0f, 0.0f },     // twice as wide: scale from the height
        { 540, 440, 1.0f, 220.0f },    // twice as tall: the extra height is slack
        { 1080, 440, 2.0f, 0.0f },
        { 270, 220, 0.5f, 110.0f },
    };
    const TapLayout layout;
    for (const auto& c : cases)
    {
        const Box bounds (c.width, c.height);
        EXPECT_FLOAT_EQ (layout.getScale (bounds), c.scale) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ (layout.getSlack (bounds), c.slack) << c.width << " x " << c.height;
    }
    EXPECT_FLOAT_EQ (EqLayout().getScale ({ 330, 900 }), 1.0f);
    EXPECT_FLOAT_EQ (HeaderLayout().getScale ({ 1418, 110 }), 1.0f);
}

TEST (LayoutTest, TapPanelAtDesignSizeDoubleSizeAndWithSlack)
{
    struct Case { Box bounds; Box count, main, length, gain, decay; };
    // u = (W - 40 s - 267 s) / 3: 77.67 at 540 x 220, 155.33 at 1080 x 440; each knob sits at
    // the previous right edge + u, truncated; "decay" is 40 x 40 bottom-aligned with "gain".
    const Case cases[] = {
        { { 540, 220 }, { 20, 94, 97, 40 }, { 20, 165, 97, 40 }, { 194, 94, 65, 65 }, { 336, 94, 65, 65 }, { 478, 119, 40, 40 } },
        { { 1080, 440 }, { 40, 188, 194, 80 }, { 40, 330, 194, 80 }, { 389, 188, 130, 130 }, { 674, 188, 130, 130 }, { 959, 238, 80, 80 } },
        { { 540, 440 }, { 20, 314, 97, 40 }, { 20, 385, 97, 40 }, { 194, 314, 65, 65 }, { 336, 314, 65, 65 }, { 478, 339, 40, 40 } },
        // twice as wide: same sizes, the gap u grows to 257.67
        { { 1080, 220 }, { 20, 94, 97, 40 }, { 20, 165, 97, 40 }, { 374, 94, 65, 65 }, { 696, 94, 65, 65 }, { 1018, 119, 40, 40 } },
    };
    for (const auto& c : cases)
    {
        juce::Component count, main, length, gain, decay;
        TapLayout().place (c.bounds, count, main, length, gain, decay);
        SCOPED_TRACE (c.bounds.toString());
        EXPECT_EQ (count.getBounds(), c.count);
        EXPECT_EQ (main.getBounds(), c.main);
        EXPECT_EQ (length.getBounds(), c.length);
        EXPECT_EQ (gain.getBounds(), c.gain);
        EXPECT_EQ (decay.getBounds(), c.decay);
    }
}

TEST (LayoutTest, InputPanelSpreadsFourKnobsWithTogglesAtTheFilters)
{
    // g = (540 - 40 - 208) / 3 = 97.33; toggles at (knob x - 11, knob y - 24).
    juce::Component knobs[4], lowCut, highCut;
    InputLayout().place ({ 540, 220 }, { &knobs[0], &knobs[1], &knobs[2], &knobs[3] }, lowCut, highCut);
    const Box expected[] = { { 20, 108, 52, 52 }, { 169, 108, 52, 52 }, { 318, 108, 52, 52 }, { 467, 108, 52, 52 } };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (knobs[i].getBounds(), expected[i]) << i;
    EXPECT_EQ (lowCut.getBounds(), Box (307, 84, 19, 19));
    EXPECT_EQ (highCut.getBounds(), Box (456, 84, 19, 19));
}

TEST (LayoutTest, ThreePartPanelWithAndWithoutOptionalParts)
{
    // o = (540 - 40 - 384) / 2 = 58; knob 2 at knob 1's right + 41; mod knobs at W - 60.
    juce::Component stages, main, knobs[4], toggle;
    const std::array<juce::Component*, 4> knobList { &knobs[0], &knobs[1], &knobs[2], &knobs[3] };
    ThreePartLayout().place ({ 540, 220 }, &stages, main, knobList, &toggle);
    EXPECT_EQ (stages.getBounds(), Box (20, 94, 97, 40));
    EXPECT_EQ (main.getBounds(), Box (20, 165, 97, 40));
    EXPECT_EQ (knobs[0].getBounds(), Box (175, 94, 65, 65));
    EXPECT_EQ (knobs[1].getBounds(), Box (281, 94, 65, 65));
    EXPECT_EQ (knobs[2].getBounds(), Box (480, 94, 40, 40));
    EXPECT_EQ (knobs[3].getBounds(), Box (480, 165, 40, 40));
    EXPECT_EQ (toggle.getBounds(), Box (321, 15, 25, 25));

    // Taller: slack above the controls, the toggle stays at the top.
    ThreePartLayout().place ({ 540, 320 }, nullptr, main, knobList, &toggle);
    EXPECT_EQ (main.getBounds(), Box (20, 265, 97, 40));
    EXPECT_EQ (knobs[0].getBounds(), Box (175, 194, 65, 65));
    EXPECT_EQ (toggle.getBounds(), Box (321, 15, 25, 25));
}

TEST (LayoutTest, EqAndMixerPanels)
{
    juce::Component eqKnobs[5], cutoffToggle, lowToggle, highToggle;
    EqLayout().place ({ 330, 450 }, { &eqKnobs[0], &eqKnobs[1], &eqKnobs[2], &eqKnobs[3], &eqKnobs[4] },
                      cutoffToggle, lowToggle, highToggle);
    const Box eqExpected[] = { { 70, 101, 52, 52 }, { 70, 226, 52, 52 }, { 207, 101, 52, 52 }, { 207, 226, 52, 52 }, { 139, 352, 52, 52 } };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (eqKnobs[i].getBounds(), eqExpected[i]) << i;
    EXPECT_EQ (cutoffToggle.getBounds(), Box (128, 328, 19, 19));
    EXPECT_EQ (lowToggle.getBounds(), Box (20, 180, 19, 19));
    EXPECT_EQ (highToggle.getBounds(), Box (291, 180, 19, 19));

    // g = (330 - 40 - 100) / 3 = 63.33
    juce::Component faders[4];
    MixerLayout().place ({ 330, 220 }, { &faders[0], &faders[1], &faders[2], &faders[3] });
    const Box faderExpected[] = { { 20, 77, 25, 87 }, { 108, 77, 25, 87 }, { 196, 77, 25, 87 }, { 284, 77, 25, 87 } };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (faders[i].getBounds(), faderExpected[i]) << i;
}

TEST (LayoutTest, RouteAndHeaderItemsStayAtTheTop)
{
    juce::Component diagram, bar, orderSwitch;
    RouteLayout().place ({ 1080, 600 }, &diagram, bar, orderSwitch);
    EXPECT_EQ (bar.getBounds(), Box (40, 316, 296, 80));
    EXPECT_EQ (orderSwitch.getBounds(), Box (940, 30, 100, 50));
    // The drawing's origin lands on (80, 86) design units, scaled.
    EXPECT_EQ (juce::Point<float> (0.0f, 0.0f).transformedBy (diagram.getTransform()), juce::Point<float> (160.0f, 172.0f));
    EXPECT_EQ (juce::Point<float> (440.0f, 119.0f).transformedBy (diagram.getTransform()), juce::Point<float> (1040.0f, 410.0f));

    juce::Component crossSeed, interpolation, presetBox;
    HeaderLayout().place ({ 709, 200 }, crossSeed, interpolation, presetBox);
    EXPECT_EQ (crossSeed.getBounds(), Box (327, 17, 20, 20));
    EXPECT_EQ (interpolation.getBounds(), Box (471, 23, 9, 9));
    EXPECT_EQ (presetBox.getBounds(), Box (550, 20, 100, 17));
}

// Renders a layout's drawing on a black canvas.
template <typename Draw>
juce::Image drawn (int width, int height, Draw&& draw)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

TEST (LayoutTest, EqBracketsJoinTheShelfKnobs)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const EqLayout layout;
    const auto image = drawn (330, 450, [&] (juce::Graphics& g) { layout.drawBrackets (g, { 330, 450 }); });
    const auto text = juce::Colour (0xffd6d6d6);
    // Left bracket: arms at y 127 and 252 from x 49 to 61, upright at x 49.
    EXPECT_EQ (image.getPixelAt (55, 127), text);
    EXPECT_EQ (image.getPixelAt (55, 252), text);
    EXPECT_EQ (image.getPixelAt (49, 190), text);
    EXPECT_EQ (image.getPixelAt (55, 190), juce::Colours::black);
    // Right bracket: arms from x 269 to 281, upright ending one pixel inside at x 280.
    EXPECT_EQ (image.getPixelAt (275, 127), text);
    EXPECT_EQ (image.getPixelAt (280, 190), text);
    EXPECT_EQ (image.getPixelAt (281, 190), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (62, 127), juce::Colours::black);
}

TEST (LayoutTest, CaptionsAreCentredBelowOrSetToTheLeft)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const TapLayout layout;
    juce::Component knob ("W");
    knob.setBounds (200, 40, 40, 40);

    // Below: a box four knob widths wide from x 140, 15 units below the knob (y 95, 30 high);
    // the 38-unit text may overhang the box a little.
    const auto below = drawn (540, 220, [&] (juce::Graphics& g) { layout.drawCaption (g, knob, { 540, 220 }, 15.0f); });
    const juce::Rectangle<int> inkBelow (140, 85, 160, 50);
    int inkAbove = 0, inkInside = 0;
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 540; ++x)
            if (below.getPixelAt (x, y).getBrightness() > 0.2f)
                (inkBelow.contains (x, y) ? inkInside : inkAbove)++;
    EXPECT_GT (inkInside, 10);
    EXPECT_EQ (inkAbove, 0);

    // Left: the text ends 12 units before the knob, level with it.
    const auto left = drawn (540, 220, [&] (juce::Graphics& g) { layout.drawCaptionLeft (g, knob, { 540, 220 }); });
    int rightmostInk = -1;
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 540; ++x)
            if (left.getPixelAt (x, y).getBrightness() > 0.2f)
            {
                rightmostInk = juce::jmax (rightmostInk, x);
                EXPECT_TRUE (juce::Rectangle<int> (0, 40, 200, 40).contains (x, y)) << x << ", " << y;
            }
    EXPECT_GT (rightmostInk, 150);
    EXPECT_LT (rightmostInk, 188);
}

// Bounding box of the light pixels of a drawing on black.
Box inkBounds (const juce::Image& image)
{
    juce::RectangleList<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.2f)
                ink.addWithoutMerging ({ x, y, 1, 1 });
    return ink.getBounds();
}

TEST (LayoutTest, TitlesStartAtTheMarginAndScaleWithThePanel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // At s = 1 the title box is (20, 15, 200, 47) and the text 65.6 high, centred on the box's
    // middle at y 38.5; at s = 2 everything doubles.
    for (const auto s : { 1, 2 })
    {
        const TapLayout layout;
        const auto ink = inkBounds (drawn (540 * s, 220 * s, [&] (juce::Graphics& g) { layout.draw (g, "Input", { 540 * s, 220 * s }); }));
        SCOPED_TRACE (ink.toString());
        EXPECT_GE (ink.getX(), 20 * s);
        EXPECT_LE (ink.getX(), 26 * s);
        EXPECT_LE (ink.getRight(), 220 * s);
        EXPECT_GE (ink.getY(), 6 * s);
        EXPECT_LE (ink.getBottom(), 72 * s);
        EXPECT_NEAR ((float) ink.getCentreY(), 38.5f * (float) s, 8.0f * (float) s);
        EXPECT_GT (ink.getHeight(), 30 * s); // a capital of a 65.6-pixel font
    }

    // The header's title fills its strip's height from the margin on.
    const HeaderLayout header;
    const auto ink = inkBounds (drawn (1418, 110, [&] (juce::Graphics& g) { header.draw (g, "Vapella", { 1418, 110 }); }));
    EXPECT_GE (ink.getX(), 20);
    EXPECT_LE (ink.getX(), 30);
    EXPECT_GT (ink.getHeight(), 50);
}

TEST (LayoutTest, StageNamesSitOnTheRouteBoxes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const RouteLayout layout;
    // Names in 0xff2b2b2b on the boxes' orange, at s = 1: (166, 96), (355, 96) and (230, 167), each 110 x 41.
    juce::Image image (juce::Image::RGB, 540, 220, false);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xffbd8326));
        layout.drawRoute (g, "late delay", "late diffusion", { 540, 220 });
    }
    const Box boxes[] = { { 166, 96, 110, 41 }, { 355, 96, 110, 41 }, { 230, 167, 110, 41 } };
    int inkPerBox[3] = {};
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 540; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.3f)
            {
                auto inside = false;
                for (int b = 0; b < 3; ++b)
                    if (boxes[b].expanded (0, 6).contains (x, y))
                    {
                        ++inkPerBox[b];
                        inside = true;
                    }
                EXPECT_TRUE (inside) << x << ", " << y;
            }
    for (const auto count : inkPerBox)
        EXPECT_GT (count, 20);
}

} // namespace
