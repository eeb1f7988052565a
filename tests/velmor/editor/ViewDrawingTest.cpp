#include "PatternViewTestSupport.h"

namespace
{

using namespace viewtest;
using editortest::isNear;
using editortest::paintOf;

// Drawn over the rectangle (15, 25, 400, 200). Levels sit on pixel centres so that flat
// lines cover one row: A (0.25, 0.5025) and C (0.75, 0.5025) on row 125, B (0.5, 0.2525) on
// row 75; the counterpart (the send pattern) is flat at 0.9025, row 205. With 16 grid cells
// the grid lines are the columns 15 + 25 i and the rows 25 + round (12.5 i): 25, 38, 50, 63 ...
// The view is on a rig's link: a test publishes the envelope and the peaks as the audio side.
class ViewDrawingTest : public PatternViewFixture<OverRig>
{
protected:
    ViewDrawingTest()
    {
        setPoints ({ { 0.0, 0.9025 }, { 1.0, 0.9025 } }, &link.counterpartPattern());
        setPoints ({ { 0.25, 0.5025 }, { 0.5, 0.2525 }, { 0.75, 0.5025 } });
        rig.feed.editorPhase = 0.0;
        rig.feed.editorLevel = 0.0; // the playhead ring sits on row 225, out of the way
    }

    juce::Colour pixel (juce::Point<int> at)
    {
        return paintOf (view).getPixelAt (at.x, at.y);
    }

    // A source colour of the given alpha over a grey background level, channel by channel.
    static juce::uint32 over (int background, juce::uint32 source, double alpha)
    {
        const juce::Colour s (source);
        auto mix = [&] (int channel) { return (juce::uint32) std::lround (background + (channel - background) * alpha); };
        return 0xff000000 | mix (s.getRed()) << 16 | mix (s.getGreen()) << 8 | mix (s.getBlue());
    }

    static constexpr int background = 0x18;
    static constexpr juce::uint32 shadedGrey = 0xff131313; // 0x18 under black at alpha 0x33
};

TEST_F (ViewDrawingTest, BackgroundQuarterShadingAndGridLines)
{
    const auto image = paintOf (view);
    struct Probe
    {
        const char* name;
        juce::Point<int> at;
        juce::uint32 expected;
    };
    // Grid alphas 0.02 + 0.23 weight: 5/255 for odd lines, 49/255 for weight 0.75, 64/255 at
    // the borders.
    const Probe probes[] = {
        { "first quarter", { 30, 32 }, 0xff181818 },
        { "second quarter shaded", { 145, 32 }, shadedGrey },
        { "third quarter", { 230, 32 }, 0xff181818 },
        { "fourth quarter shaded", { 330, 32 }, shadedGrey },
        { "left border line", { 15, 32 }, over (background, 0xffffffff, 64 / 255.0) },
        { "odd line", { 40, 32 }, over (background, 0xffffffff, 5 / 255.0) },
        { "line 8 of 16", { 215, 32 }, over (background, 0xffffffff, 49 / 255.0) },
        { "top border row", { 30, 25 }, over (background, 0xffffffff, 64 / 255.0) },
        { "outside the rectangle", { 5, 5 }, 0x00000000 },
    };
    for (const auto& p : probes)
    {
        const auto actual = image.getPixelAt (p.at.x, p.at.y);
        if (p.expected == 0)
            EXPECT_EQ (actual.getAlpha(), 0) << p.name;
        else
            EXPECT_TRUE (isNear (actual, p.expected, 3)) << p.name << ": " << actual.toDisplayString (true);
    }
}

TEST_F (ViewDrawingTest, TheEditedPatternIsFilledAndItsCounterpartFaint)
{
    const auto image = paintOf (view);
    // The curve in white; the fill below it, white at alpha 0x20; the counterpart in the
    // accent at alpha 0x59 under that fill.
    EXPECT_TRUE (isNear (image.getPixelAt (30, 125), 0xffffffff, 3));
    EXPECT_TRUE (isNear (image.getPixelAt (215, 75), 0xffffffff, 3));
    const auto filled = over (background, 0xffffffff, 0x20 / 255.0);
    EXPECT_TRUE (isNear (image.getPixelAt (30, 155), filled, 3)) << image.getPixelAt (30, 155).toDisplayString (true);
    EXPECT_TRUE (isNear (image.getPixelAt (30, 105), 0xff181818, 2));

    const auto counterpart = juce::Colour (0xff181818).overlaidWith (juce::Colour (0x599ca7ff)).overlaidWith (juce::Colour (0x20ffffff));
    EXPECT_TRUE (isNear (image.getPixelAt (30, 205), counterpart.getARGB(), 4)) << image.getPixelAt (30, 205).toDisplayString (true);
}

TEST_F (ViewDrawingTest, PointsTakeThePatternColour)
{
    // A reverb pattern's points are white, a send pattern's the accent.
    EXPECT_TRUE (isNear (pixel ({ 115, 125 }), 0xffffffff, 3));

    link.showSendPatternAsync (true);
    ASSERT_TRUE (editortest::pumpUntil ([this] { return link.showingSend(); }));
    setPoints ({ { 0.25, 0.5025 }, { 0.75, 0.5025 } });
    EXPECT_TRUE (isNear (pixel ({ 115, 125 }), 0xff9ca7ff, 3)) << pixel ({ 115, 125 }).toDisplayString (true);
}

TEST_F (ViewDrawingTest, PaintPatternEditingIsTintedAndShowsNoCounterpart)
{
    setPoints ({ { 0.25, 0.5025 }, { 0.75, 0.5025 } }, &link.paintPattern (0));
    link.choosePaintTool (0);
    setMode (2);
    const auto image = paintOf (view);
    EXPECT_TRUE (isNear (image.getPixelAt (30, 32), juce::Colour (0xff181818).overlaidWith (juce::Colour (0x0d0000ff)).getARGB(), 2));
    // Below the flat paint pattern only its fill: no counterpart on row 205.
    EXPECT_EQ (image.getPixelAt (30, 205), image.getPixelAt (30, 195));
}

TEST_F (ViewDrawingTest, TheRubberBandIsClippedToTheView)
{
    press ({ 300, 200 });
    drag ({ 600, 400 });
    const auto image = paintOf (view);
    // Its outline runs along the view's right and bottom edges instead of off the view.
    EXPECT_TRUE (isNear (image.getPixelAt (300, 230), 0xff50a9ff, 3));
    EXPECT_TRUE (isNear (image.getPixelAt (429, 230), 0xff50a9ff, 3));
    EXPECT_TRUE (isNear (image.getPixelAt (350, 239), 0xff50a9ff, 3));
    release ({ 600, 400 });
}

TEST_F (ViewDrawingTest, ThePlayheadLineShowsOnlyWhileTheCycleRuns)
{
    // At x = 15 + 400 * 0.90125 = 375.5: column 375; level 0.25 puts the ring on row 175.
    rig.feed.editorPhase = 0.90125;
    rig.feed.editorLevel = 0.25;
    auto cyanish = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 40 && c.getBlue() > c.getRed() + 40; };

    rig.feed.envelopeRunning = false;
    EXPECT_FALSE (cyanish (pixel ({ 375, 60 })));
    EXPECT_TRUE (isNear (pixel ({ 380, 175 }), 0xff80ffff, 30)) << pixel ({ 380, 175 }).toDisplayString (true);

    rig.feed.envelopeRunning = true;
    EXPECT_TRUE (cyanish (pixel ({ 375, 60 })));
}

TEST_F (ViewDrawingTest, TheTrailSkipsTheWrapOfTheCycle)
{
    // Level 0.9: the trail runs along row 45, above the curve.
    rig.feed.editorLevel = 0.9;
    for (int i = 0; i < 25; ++i)
    {
        rig.feed.editorPhase = 0.70 + 0.01 * i;
        paintOf (view);
    }
    rig.feed.editorPhase = 0.1;
    const auto image = paintOf (view);
    // A line from x = 391 back to x = 55 would cross the middle of the view.
    EXPECT_TRUE (isNear (image.getPixelAt (200, 45), shadedGrey, 2));
    EXPECT_GT (std::max (image.getPixelAt (388, 44).getRed(), image.getPixelAt (388, 45).getRed()), 60);
}

TEST_F (ViewDrawingTest, LevelHistoryRisesFromTheBottom)
{
    const auto before = pixel ({ 30, 215 });
    for (auto& peak : rig.feed.inputPeaks)
        peak = 0.5f;
    const auto after = pixel ({ 30, 215 });
    EXPECT_GT (after.getBrightness(), before.getBrightness());
    EXPECT_TRUE (isNear (pixel ({ 30, 105 }), 0xff181818, 2)); // above half height

    // A peak that is not a number draws as full scale rather than breaking the path.
    rig.feed.inputPeaks[15] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (isNear (pixel ({ 30, 105 }), 0xff181818, 2));
}

TEST_F (ViewDrawingTest, TheStampPreviewFollowsTheDrag)
{
    setPoints ({ { 0.0, 1.0 }, { 0.5, 0.0 }, { 1.0, 1.0 } }, &link.paintPattern (0));
    link.choosePaintTool (0);
    setMode (1);
    EXPECT_LT (pixel ({ 113, 222 }).getRed(), 100);

    // A drag keeps the preview shown: a stamp of 101 x 150 from (115, 225), its end dots at
    // (115, 225) and (216, 225).
    press ({ 115, 225 });
    drag ({ 116, 225 });
    const auto image = paintOf (view);
    for (const auto& at : { juce::Point<int> (113, 222), juce::Point<int> (217, 222) })
        EXPECT_GT (image.getPixelAt (at.x, at.y).getRed(), 190) << at.toString();
    release ({ 116, 225 });
}

// A view too small for a drawing rectangle paints, selects and stamps without dividing by
// zero: every position maps to 0 on an axis without length.
TEST_F (ViewDrawingTest, ASqueezedViewGivesFiniteValues)
{
    setPoints ({ { 0.0, 1.0 }, { 0.5, 0.0 }, { 1.0, 1.0 } }, &link.paintPattern (0));
    link.choosePaintTool (0);
    for (const auto size : { juce::Point<int> (20, 240), juce::Point<int> (430, 30) })
    {
        SCOPED_TRACE (size.toString());
        view.setSize (size.x, size.y);
        view.getSelection().selectAll();
        EXPECT_EQ (paintOf (view).getWidth(), size.x);

        setMode (1);
        click ({ 10, 10 });
        EXPECT_EQ (paintOf (view).getWidth(), size.x);
        for (const auto& p : points())
            EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y) && 0.0 <= p.x && p.x <= 1.0 && 0.0 <= p.y && p.y <= 1.0);
        setMode (0);
    }
}

//============================================================================== texts and weights
TEST (ViewTexts, LevelAndTimeReadouts)
{
    EXPECT_EQ (View::levelText (1.0), "-Inf");
    EXPECT_EQ (View::levelText (0.5), "-6.02 dB"); // 20 log10 (0.5) = -6.0206
    EXPECT_EQ (View::levelText (0.0), "0 dB");
    EXPECT_EQ (View::timeText (0.5), "500 ms");
    EXPECT_EQ (View::timeText (0.0), "0 ms");
    EXPECT_EQ (View::timeText (1.5), "1.5 s");
    EXPECT_EQ (View::timeText (2.0), "2 s");
    EXPECT_EQ (View::timeText (1.006), "1.01 s");
}

// The cycle's beats come from the processor's own table, so the view is on a processor's link;
// the tempo from a play head, after a block.
TEST_F (ViewDrawingTest, TheCycleLengthFollowsSyncOrRate)
{
    VelmorAudioProcessor processor;
    View processorView { processor.editorLink(), processor.parameters };
    velmortest::ManualPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 64);

    // "1/1" is 4 beats; at 120 bpm (2 beats per second) a cycle lasts 2 s.
    setParameter (processor, "sync", 9.0f);
    playHead.bpm = 120.0;
    velmortest::render (processor, velmortest::noise (2, 64, 1), 64, {}, &playHead);
    ASSERT_EQ (processor.editorLink().beatsPerSecond(), 2.0);
    EXPECT_DOUBLE_EQ (processorView.cycleSeconds(), 2.0);
    EXPECT_EQ (View::timeText (processorView.cycleSeconds() * 0.25), "500 ms");
    EXPECT_EQ (View::timeText (processorView.cycleSeconds() * 0.75), "1.5 s");

    setParameter (processor, "sync", 0.0f); // "Rate Hz"
    setParameter (processor, "rate", 2.0f);
    EXPECT_NEAR (processorView.cycleSeconds(), 0.5, 1e-6);
    EXPECT_EQ (View::timeText (processorView.cycleSeconds() * 0.5), "250 ms");
    processor.setPlayHead (nullptr);
}

TEST (ViewGrid, LineWeights)
{
    const double sixteen[] = { 1, 0, 0.25, 0, 0.5, 0, 0.25, 0, 0.75, 0, 0.25, 0, 0.5, 0, 0.25, 0, 1 };
    for (int i = 0; i <= 16; ++i)
        EXPECT_DOUBLE_EQ (View::gridLineWeight (16, i), sixteen[i]) << i;

    // 12 cells: L = 3; 4 and 8 are multiples of 4 (2/3), 6 of 2 only (1/3).
    EXPECT_DOUBLE_EQ (View::gridLineWeight (12, 4), 2.0 / 3);
    EXPECT_DOUBLE_EQ (View::gridLineWeight (12, 6), 1.0 / 3);
    EXPECT_DOUBLE_EQ (View::gridLineWeight (12, 8), 2.0 / 3);
    EXPECT_DOUBLE_EQ (View::gridLineWeight (12, 3), 0.0);
    EXPECT_DOUBLE_EQ (View::gridLineWeight (6, 3), 0.0);
    EXPECT_DOUBLE_EQ (View::gridLineWeight (64, 32), 5.0 / 6);
}

TEST (ViewBadge, StepCounts)
{
    struct Case
    {
        PointMode type;
        double tension;
        int expected;
    };
    const Case cases[] = {
        { PointMode::Pulse, 0.0, 1 },         { PointMode::Pulse, 0.5, 25 },
        { PointMode::Wave, 0.0, 0 },          { PointMode::Triangle, -0.5, 25 },
        { PointMode::Stairs, 0.0, 2 },        { PointMode::Stairs, 0.5, 37 }, // 150 * 0.25 = 37.5
        { PointMode::SmoothStairs, 0.0, 1 },  { PointMode::SmoothStairs, 1.0, 150 },
        { PointMode::Curve, 0.9, 0 },         { PointMode::Pulse, std::numeric_limits<double>::quiet_NaN(), 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (View::stepCount ((int) c.type, c.tension), c.expected) << (int) c.type << " " << c.tension;
}

} // namespace
