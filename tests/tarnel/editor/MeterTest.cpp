#include "TarnelEditorTestSupport.h"

#include "tarnel/editor/DuckMeter.h"
#include "tarnel/editor/Meter.h"

#include <cmath>
#include <limits>

namespace
{

using editortest::isNear;
using editortest::snapshot;

constexpr juce::uint32 accent = 0xffff8080;
constexpr juce::uint32 boxArgb = 0xff1b1b1b;
constexpr juce::uint32 scaleArgb = 0xff666666;
constexpr juce::uint32 scaleOnBarArgb = 0xff101010;

TEST (MeterScale, GainToPosition)
{
    struct Case
    {
        float gain, position;
    };
    // (20 log10 g + 60) / 60, within 0..1.
    const Case cases[] = {
        { 1.0f, 1.0f },       { 2.0f, 1.0f },       { 0.001f, 0.0f },   { 0.0001f, 0.0f }, { 0.0f, 0.0f },
        { -1.0f, 0.0f },      { 0.5f, 0.899657f },  { 0.126f, 0.700124f }, { 0.0316f, 0.499896f },
        { 0.00794f, 0.299940f }, { 0.1f, 2.0f / 3.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (gainToMeterPosition (c.gain), c.position, 1.0e-5f) << c.gain;
}

class MeterTest : public ::testing::Test
{
protected:
    juce::Image paintedMeter()
    {
        return snapshot (meter);
    }

    void publish (float left, float right)
    {
        processor.outputLevelLeft = left;
        processor.outputLevelRight = right;
    }

    testsupport::ScopedConfigHome config { "Tarnel" };
    TarnelAudioProcessor processor;
    Meter meter { processor };

    void SetUp() override { meter.setBounds (0, 0, 25, 300); }
};

TEST_F (MeterTest, TickPositionsAndLines)
{
    const auto& ticks = meter.getTickPositions();
    EXPECT_NEAR (ticks[0], 0.89966f, 1.0e-5f);
    EXPECT_NEAR (ticks[1], 0.70012f, 1.0e-5f);
    EXPECT_NEAR (ticks[2], 0.4999f, 1.0e-4f);
    EXPECT_NEAR (ticks[3], 0.29994f, 1.0e-5f);

    // The plot starts 4 down and is 292 high: a line at the integer part of 296 - 292 p, across
    // both 9-pixel columns (x 4 to 22).
    publish (0.0f, 0.0f);
    const auto image = paintedMeter();
    for (const auto y : { 33, 91, 150, 208 })
    {
        for (const auto x : { 4, 12, 13, 21 })
            EXPECT_TRUE (isNear (image.getPixelAt (x, y), scaleArgb, 3)) << x << ", " << y;
        EXPECT_TRUE (isNear (image.getPixelAt (23, y), boxArgb, 3)) << "ends after two columns, " << y;
    }
    EXPECT_TRUE (isNear (image.getPixelAt (6, 250), boxArgb, 3)) << "no bar at silence";
}

TEST_F (MeterTest, LabelsSitAboveTheirLines)
{
    publish (0.0f, 0.0f);
    const auto image = paintedMeter();
    // Each label is drawn in the 16 pixels above its line.
    for (const auto y : { 33, 91, 150, 208 })
    {
        auto found = 0;
        for (int row = y - 16; row < y; ++row)
            for (int x = 4; x < 22; ++x)
                found += isNear (image.getPixelAt (x, row), scaleArgb, 40) ? 1 : 0;
        EXPECT_GT (found, 0) << y;
    }
}

TEST_F (MeterTest, BarsRiseAtOnceAndFallPerPaint)
{
    publish (1.0f, 0.0f);
    auto image = paintedMeter();
    EXPECT_EQ (meter.getHeldLevelLeft(), 1.0f);
    // Full height: the left column from y 4; a tick line crossing it shows dark, the right
    // column shows no bar.
    EXPECT_TRUE (isNear (image.getPixelAt (8, 5), accent, 3));
    EXPECT_TRUE (isNear (image.getPixelAt (8, 295), accent, 3));
    EXPECT_TRUE (isNear (image.getPixelAt (8, 150), scaleOnBarArgb, 3));
    EXPECT_TRUE (isNear (image.getPixelAt (17, 150), scaleArgb, 3));
    EXPECT_TRUE (isNear (image.getPixelAt (17, 250), boxArgb, 3));

    // Silence: 0.85^n after n paints; ten paints give 0.197, -14 dB.
    publish (0.0f, 0.0f);
    for (int paints = 1; paints <= 10; ++paints)
    {
        image = paintedMeter();
        EXPECT_NEAR (meter.getHeldLevelLeft(), std::pow (0.85f, (float) paints), 1.0e-5f);
    }
    EXPECT_NEAR (meter.getHeldLevelLeft(), 0.19687f, 1.0e-4f);
    // Position (20 log10 0.19687 + 60) / 60 = 0.7647: the bar's top at 296 - 292 x 0.7647 = 72.7.
    EXPECT_TRUE (isNear (image.getPixelAt (8, 80), accent, 3));
    EXPECT_FALSE (isNear (image.getPixelAt (8, 65), accent, 60));
}

TEST_F (MeterTest, LevelsBeyondTheScale)
{
    struct Case
    {
        const char* what;
        float level;
        bool barAtBottom, barAtTop;
    };
    const Case cases[] = {
        { "above 0 dB stops at the top", 4.0f, true, true },
        { "-60 dB draws nothing", 0.001f, false, false },
        { "below -60 dB draws nothing", 0.0001f, false, false },
        { "not a number reads as silence", std::numeric_limits<float>::quiet_NaN(), false, false },
        { "a blown-up output shows full scale", std::numeric_limits<float>::infinity(), true, true },
    };
    for (const auto& c : cases)
    {
        Meter fresh (processor);
        fresh.setBounds (0, 0, 25, 300);
        publish (c.level, c.level);
        const auto image = snapshot (fresh);
        EXPECT_EQ (isNear (image.getPixelAt (17, 294), accent, 3), c.barAtBottom) << c.what;
        EXPECT_EQ (isNear (image.getPixelAt (17, 5), accent, 3), c.barAtTop) << c.what;
        EXPECT_TRUE (std::isfinite (fresh.getHeldLevelRight())) << c.what;
        // A level that is no number leaves the meter free to show the next one.
        publish (1.0f, 1.0f);
        EXPECT_TRUE (isNear (snapshot (fresh).getPixelAt (17, 5), accent, 3)) << c.what;
    }
}

// Infinity holds as full scale (1.0), not above it: when the output recovers, the bar falls
// from the top as after any 0 dB peak, 0.85 x 1 after one paint of silence.
TEST_F (MeterTest, ABlownUpOutputFallsBackOnceItRecovers)
{
    publish (std::numeric_limits<float>::infinity(), 0.5f);
    paintedMeter();
    EXPECT_EQ (meter.getHeldLevelLeft(), 1.0f);
    publish (0.0f, 0.0f);
    paintedMeter();
    EXPECT_NEAR (meter.getHeldLevelLeft(), 0.85f, 1.0e-6f);
}

TEST_F (MeterTest, DuckMeterFillsItsShareOfTheWidth)
{
    DuckMeter duck (processor);
    duck.setBounds (0, 0, 70, 20);
    struct Case
    {
        float reduction;
        int filledUpTo; // the inner width is 62 from x 4: a reduction r fills 62 r
    };
    const Case cases[] = { { 0.0f, 4 }, { 0.5f, 35 }, { 1.0f, 66 }, { 1.5f, 66 }, { -0.5f, 4 },
                           { std::numeric_limits<float>::quiet_NaN(), 4 } };
    for (const auto& c : cases)
    {
        processor.duckAmount = c.reduction;
        const auto image = snapshot (duck);
        for (int x = 2; x < 68; ++x)
            EXPECT_EQ (isNear (image.getPixelAt (x, 10), accent, 3), x >= 4 && x < c.filledUpTo)
                << c.reduction << " at " << x;
        EXPECT_TRUE (isNear (image.getPixelAt (2, 10), boxArgb, 3)) << "the box: " << c.reduction;
    }
}

} // namespace
