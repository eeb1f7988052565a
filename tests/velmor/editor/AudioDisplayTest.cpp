#include "EditorTestSupport.h"
#include "velmor/processor/EditorLinkRig.h"

#include "velmor/editor/AudioDisplay.h"
#include "velmor/editor/AudioWidget.h"

namespace
{

using editortest::runMessagesFor;
using editortest::runMessagesUntil;

// The displays are on a rig's link: a test writes the history as the audio side would and
// reads the width request where the audio side takes it.
class AudioDisplayTest : public ::testing::Test
{
protected:
    void setColumn (int column, float value) { rig.feed.triggerDisplay[(size_t) column] = value; }

    juce::ScopedJuceInitialiser_GUI gui;
    velmortest::EditorLinkRig rig;
    std::atomic<int>& columns = rig.feed.triggerDisplayColumns;
};

// The engine keeps one history column per pixel, 1 to 1920 of them: a display not laid out
// yet is 0 wide, and a wider one would wrap the audio thread's write position past the ring.
TEST_F (AudioDisplayTest, WidthBecomesTheEnginesColumnCount)
{
    struct Case
    {
        int width, columns;
    };
    AudioDisplay display (rig.link, rig.host.tree);
    for (const auto c : { Case { 300, 300 }, Case { 0, 1 }, Case { 1920, 1920 }, Case { 2500, 1920 }, Case { 1, 1 } })
    {
        columns = 77;
        display.setBounds (10, 75, c.width, 65);
        ASSERT_TRUE (runMessagesUntil ([&] { return columns.load() != 77; })) << c.width;
        EXPECT_EQ (columns.load(), c.columns) << c.width;
    }
}

TEST_F (AudioDisplayTest, APanelLaidOutLaterResizesTheHistory)
{
    columns = 77;
    AudioWidget widget (rig.link, rig.host.tree);
    ASSERT_TRUE (runMessagesUntil ([&] { return columns.load() == 1; }));
    widget.setBounds (225, 85, 500, 150);
    EXPECT_TRUE (runMessagesUntil ([&] { return columns.load() == 490; }));
}

TEST_F (AudioDisplayTest, ResizeJobOfADeletedDisplayDoesNothing)
{
    columns = 77;
    {
        AudioDisplay display (rig.link, rig.host.tree);
        display.setBounds (0, 0, 300, 65);
    }
    runMessagesFor (50);
    EXPECT_EQ (columns.load(), 77);
}

// A display 100 x 100: a level m fills column i from y = 100 - 100 m to the bottom. A column
// holding 10.4 is a hit of level 0.4: a yellow bar from y = 60 with a dot 4 x 4 around
// (i, 60); 0.4 alone is a grey bar of the same height.
TEST_F (AudioDisplayTest, LevelsAndHitsAsBars)
{
    AudioDisplay display (rig.link, rig.host.tree);
    display.setSize (100, 100);
    rig.host.set ("threshold", 0.0f);
    rig.feed.triggerDisplayPos = 0.0f;
    setColumn (20, 10.4f);
    setColumn (40, 0.4f);
    setColumn (60, 1.7f);  // limited to the full height
    setColumn (80, 0.0f);

    const auto image = editortest::paintOf (display);
    const juce::Colour yellow (AudioWidget::audioTriggerArgb), grey (AudioDisplay::levelArgb);
    EXPECT_EQ (image.getPixelAt (20, 80), yellow);
    EXPECT_EQ (image.getPixelAt (20, 64), yellow);
    EXPECT_EQ (image.getPixelAt (40, 80), grey);
    EXPECT_EQ (image.getPixelAt (40, 60), grey);
    EXPECT_EQ (image.getPixelAt (60, 2), grey);
    EXPECT_TRUE (image.getPixelAt (40, 58).isTransparent());
    EXPECT_TRUE (image.getPixelAt (80, 80).isTransparent());
    EXPECT_TRUE (image.getPixelAt (41, 80).isTransparent());

    // The dot reaches two pixels above the bar, in yellow.
    const auto dot = image.getPixelAt (20, 58);
    EXPECT_GT (dot.getAlpha(), 0x80);
    EXPECT_GT (dot.getRed(), 0xe0);
    EXPECT_LT (dot.getBlue(), 0x80);
}

// Reading from the write position p, column i shows entry (p + i) mod w and column 0 stays
// empty: the entry being written now.
TEST_F (AudioDisplayTest, HistoryScrollsFromTheWritePosition)
{
    AudioDisplay display (rig.link, rig.host.tree);
    display.setSize (100, 100);
    rig.host.set ("threshold", 0.0f);
    setColumn (50, 0.5f);
    setColumn (3, 0.5f);
    rig.feed.triggerDisplayPos = 3.7f; // the column being written is 3

    const auto image = editortest::paintOf (display);
    EXPECT_FALSE (image.getPixelAt (47, 80).isTransparent()); // entry 50
    EXPECT_TRUE (image.getPixelAt (50, 80).isTransparent());
    EXPECT_TRUE (image.getPixelAt (0, 80).getAlpha() < 0xff); // entry 3: only the frame
}

// The threshold line lies at y = 100 - 100 t, inside the display: on the top edge for 1 and
// on the bottom edge for 0. The frame runs along every edge, so an edge under the line is
// drawn twice.
TEST_F (AudioDisplayTest, ThresholdLine)
{
    struct Case
    {
        float threshold;
        int lineY;
    };
    AudioDisplay display (rig.link, rig.host.tree);
    display.setSize (100, 100);
    for (const auto c : { Case { 1.0f, 0 }, Case { 0.0f, 99 }, Case { 0.5f, 50 }, Case { 0.25f, 75 } })
    {
        rig.host.set ("threshold", c.threshold);
        const auto image = editortest::paintOf (display);
        const auto frameAlpha = image.getPixelAt (50, c.lineY == 0 ? 99 : 0).getAlpha();
        EXPECT_GT (image.getPixelAt (50, c.lineY).getAlpha(), c.lineY == 0 || c.lineY == 99 ? frameAlpha : 0)
            << c.threshold;
        for (const auto y : { 30, 60, 90 })
            if (y != c.lineY)
                EXPECT_TRUE (image.getPixelAt (50, y).isTransparent()) << c.threshold << " " << y;
    }
}

} // namespace
