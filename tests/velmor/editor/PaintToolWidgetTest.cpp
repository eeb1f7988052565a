#include "EditorTestSupport.h"

#include "velmor/editor/PaintToolWidget.h"

namespace
{

using editortest::mouseAt;
using editortest::paintOf;
using editortest::pumpUntil;
using velmortest::dispatchMessages;
using Box = juce::Rectangle<int>;

// The window's palette, 660 x 40 at (15, 310).
class PaintToolWidgetTest : public ::testing::Test
{
protected:
    PaintToolWidgetTest() { widget.setBounds (15, 310, 660, 40); }

    void setMode (int mode)
    {
        ASSERT_TRUE (editortest::setEditMode (link, mode)) << mode;
        widget.refresh();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    EditorLink& link = processor.editorLink();
    PaintToolWidget widget { link };
};

// From x = 115, r = 545 px are left; t = round ((545 - 35) / 8) = round (63.75) = 64. Seven
// thumbnails of 64 px and gaps of 5 px use 483 px, which leaves 62 for the last. At W = 120
// r = 5 and t = round (-3.75) = -4: every thumbnail is 0 px wide; the first gap takes the 5 px.
TEST_F (PaintToolWidgetTest, ThumbnailsAreCutFromTheLeft)
{
    const std::array<Box, 8> wide { Box (115, 0, 64, 40), Box (184, 0, 64, 40), Box (253, 0, 64, 40), Box (322, 0, 64, 40),
                                    Box (391, 0, 64, 40), Box (460, 0, 64, 40), Box (529, 0, 64, 40), Box (598, 0, 62, 40) };
    EXPECT_EQ (widget.getThumbnailBounds(), wide);

    widget.setSize (120, 40);
    const std::array<Box, 8> narrow { Box (115, 0, 0, 40), Box (120, 0, 0, 40), Box (120, 0, 0, 40), Box (120, 0, 0, 40),
                                      Box (120, 0, 0, 40), Box (120, 0, 0, 40), Box (120, 0, 0, 40), Box (120, 0, 0, 40) };
    EXPECT_EQ (widget.getThumbnailBounds(), narrow);
}

TEST_F (PaintToolWidgetTest, ChildrenSitLeftOfTheThumbnails)
{
    EXPECT_EQ (widget.editButton.getBounds(), Box (0, 8, 60, 25)); // y = 40 / 2 - 12
    EXPECT_EQ (widget.previousPageButton.getBounds(), Box (67, 2, 20, 20));
    EXPECT_EQ (widget.nextPageButton.getBounds(), Box (88, 2, 20, 20));
    EXPECT_EQ (widget.pageLabel.getBounds(), Box (65, 23, 45, 16));
    EXPECT_EQ (widget.editButton.getComponentID(), "button");
    EXPECT_EQ (widget.editButton.getButtonText(), "Edit");
    EXPECT_EQ (widget.nextPageButton.getAlpha(), 0.0f);
    EXPECT_EQ (widget.previousPageButton.getAlpha(), 0.0f);
}

// The arrows wrap past either end; the selection stays.
TEST_F (PaintToolWidgetTest, PageArrowsWrapAndTheLabelFollows)
{
    struct Case
    {
        int page;
        bool next;
        int pageAfter;
        const char* label;
    };
    const Case cases[] { { 3, true, 0, "1-8" }, { 0, false, 3, "25-32" }, { 1, true, 2, "17-24" }, { 2, false, 1, "9-16" } };

    link.choosePaintTool (12);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        link.setPaintPage (c.page);
        velmortest::ChangeCounter changes (processor);
        (c.next ? widget.nextPageButton : widget.previousPageButton).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return changes.count > 0; })) << "the window is told";
        widget.refresh();
        EXPECT_EQ (link.paintPage(), c.pageAfter);
        EXPECT_EQ (widget.pageLabel.getText(), c.label);
        EXPECT_EQ (link.paintTool(), 12);
    }
}

// Thumbnail i of page p is paint pattern i + 8 p; the gaps between thumbnails and the space
// left of them select nothing. Any button selects.
TEST_F (PaintToolWidgetTest, ClickSelectsThePatternUnderThePointer)
{
    struct Case
    {
        int page;
        juce::Point<int> at;
        int paintTool; // from 5
    };
    const Case cases[] {
        { 0, { 115, 0 }, 0 },   // first pixel of the first thumbnail
        { 0, { 178, 39 }, 0 },  // its last pixel
        { 0, { 179, 20 }, 5 },  // the gap after it
        { 2, { 184, 20 }, 17 }, // thumbnail 1 of page 2
        { 3, { 659, 5 }, 31 },  // the last thumbnail's last column
        { 1, { 60, 20 }, 5 },   // left of the thumbnails
    };

    const auto* shown = &link.shownPattern();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        link.choosePaintTool (5);
        link.setPaintPage (c.page);
        widget.mouseDown (mouseAt (widget, c.at, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (link.paintTool(), c.paintTool);
        EXPECT_EQ (&link.shownPattern(), shown) << "outside paint-pattern editing only the stamp changes";
    }
}

TEST_F (PaintToolWidgetTest, ClickWhileEditingPaintPatternsEditsTheClickedOne)
{
    link.choosePaintTool (3);
    setMode (2);
    ASSERT_EQ (link.shownPattern().index, Pattern::paintIndexBase + 3);

    velmortest::ChangeCounter changes (processor);
    link.setPaintPage (1);
    widget.mouseDown (mouseAt (widget, { 260, 20 }));
    EXPECT_EQ (link.paintTool(), 10);
    EXPECT_EQ (link.shownPattern().index, Pattern::paintIndexBase + 10);
    EXPECT_TRUE (pumpUntil ([&] { return changes.count > 0; }));
}

// "Edit" enters paint-pattern editing and leaves it for the mode that was active before.
TEST_F (PaintToolWidgetTest, EditEntersAndLeavesPaintPatternEditing)
{
    for (const auto before : { 0, 1 })
    {
        SCOPED_TRACE (before);
        setMode (before);
        widget.editButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([this] { return link.editMode() == 2; }));
        widget.refresh();
        EXPECT_TRUE (widget.editButton.getToggleState());

        widget.editButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([this, before] { return link.editMode() == before; }));
        widget.refresh();
        EXPECT_FALSE (widget.editButton.getToggleState());
    }
}

TEST_F (PaintToolWidgetTest, RefreshShowsTheChildrenWithThePalette)
{
    for (const auto mode : { 1, 0, 2 })
    {
        SCOPED_TRACE (mode);
        setMode (mode);
        const auto shown = mode != 0;
        EXPECT_EQ (widget.editButton.isVisible(), shown);
        EXPECT_EQ (widget.nextPageButton.isVisible(), shown);
        EXPECT_EQ (widget.previousPageButton.isVisible(), shown);
        EXPECT_EQ (widget.pageLabel.isVisible(), shown);
        EXPECT_EQ (widget.editButton.getToggleState(), mode == 2);
    }
}

TEST_F (PaintToolWidgetTest, LabelReadsAsBuiltUntilTheFirstRefresh)
{
    EXPECT_EQ (widget.pageLabel.getText(), "16-24");
    widget.refresh();
    EXPECT_EQ (widget.pageLabel.getText(), "1-8");
}

// The selected thumbnail is outlined in white, the others in grey; the selection shows only
// on its own page. The arrows are filled in the accent around their buttons' centres.
TEST_F (PaintToolWidgetTest, PaintsTheSelectionAndTheArrows)
{
    link.choosePaintTool (1);
    auto image = paintOf (widget);
    EXPECT_EQ (image.getPixelAt (184, 20).getARGB(), 0xffffffffu);
    EXPECT_EQ (image.getPixelAt (115, 20).getARGB(), 0xff666666u);
    EXPECT_EQ (image.getPixelAt (98, 12).getARGB(), 0xff9ca7ffu);
    EXPECT_EQ (image.getPixelAt (77, 12).getARGB(), 0xff9ca7ffu);
    EXPECT_TRUE (image.getPixelAt (80, 20).isTransparent());

    link.setPaintPage (1);
    image = paintOf (widget);
    EXPECT_EQ (image.getPixelAt (184, 20).getARGB(), 0xff666666u);
}

// A flat paint pattern at level y = 0.5 draws its line halfway down the thumbnail's inset
// area (4 .. 36): along y = 20, between rows 19 and 20.
TEST_F (PaintToolWidgetTest, ThumbnailDrawsThePatternsCurve)
{
    auto& pattern = link.paintPattern (0);
    pattern.clear();
    pattern.insertPoint (0.0, 0.5, 0.0, 1, true, false);
    pattern.insertPoint (1.0, 0.5, 0.0, 1, true, false);
    pattern.buildSegments();
    link.choosePaintTool (0);

    const auto image = paintOf (widget);
    const auto lineColumn = 150;
    const auto onLine = image.getPixelAt (lineColumn, 19).getAlpha() + image.getPixelAt (lineColumn, 20).getAlpha();
    EXPECT_GT (onLine, 200);
    for (const auto y : { 8, 14, 26, 32 })
        EXPECT_LT (image.getPixelAt (lineColumn, y).getAlpha(), 40) << y; // only the dark fill
}

} // namespace
