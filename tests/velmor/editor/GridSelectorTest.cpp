#include "EditorTestSupport.h"

#include "support/HostLog.h"
#include "velmor/editor/GridSelector.h"

#include <thread>

namespace
{

using editortest::runMessagesFor;
using editortest::pumpUntil;
using testsupport::HostLog;
using velmortest::getParameter;
using velmortest::setParameter;

// Long enough for several rounds of the selectors' 10 ms request timers.
constexpr int settleMs = 100;

// The window's "grid" selector and the sequencer panel's "seqstep" selector of one processor,
// with what the host hears of each parameter.
class GridSelectorTest : public ::testing::Test
{
protected:
    GridSelectorTest()
    {
        gridSelector.setBounds (0, 0, 50, 25);
        stepSelector.setBounds (0, 0, 50, 25);
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    void setLink (bool on) { processor.editorLink().setSeqStepFollowsGrid (on); }

    // Both sizes set without the link, then the host log emptied.
    void start (float grid, float step)
    {
        setLink (false);
        setParameter (processor, "grid", grid);
        setParameter (processor, "seqstep", step);
        runMessagesFor (settleMs);
        gridEdits.clear();
        stepEdits.clear();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    GridSelector gridSelector { processor.editorLink(), processor.parameters, false },
        stepSelector { processor.editorLink(), processor.parameters, true };
    HostLog gridEdits { processor, parameter ("grid") }, stepEdits { processor, parameter ("seqstep") };
};

TEST_F (GridSelectorTest, MenuListsTheNineSizesUnderTheirHeadings)
{
    // Headers carry no ID; "24" stands for index 7, so its ID is 8.
    const juce::StringArray expected { "header Straight", "1 4",  "2 8",  "3 16", "4 32", "5 64",
                                       "header Triplet",  "6 6",  "7 12", "8 24", "9 48" };

    const auto menu = GridSelector::buildMenu();
    juce::StringArray found;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_FALSE (item.isTicked) << item.text;
        EXPECT_TRUE (item.isEnabled) << item.text;
        found.add ((item.isSectionHeader ? juce::String ("header") : juce::String (item.itemID)) + " " + item.text);
    }
    EXPECT_EQ (found, expected);
}

// Item ID k stands for index k - 1; 0 is a dismissed menu.
TEST_F (GridSelectorTest, MenuChoiceSetsItsOwnParameterOnly)
{
    struct Case
    {
        bool step;
        int result;
        float gridAfter, stepAfter;
        int gridEditCount, stepEditCount;
    };
    const Case cases[] {
        { false, 5, 4.0f, 2.0f, 1, 0 }, // "64"
        { false, 6, 5.0f, 2.0f, 1, 0 }, // "6"
        { true, 9, 2.0f, 8.0f, 0, 1 },  // "48"
        { false, 0, 2.0f, 2.0f, 0, 0 }, // dismissed
        { true, 3, 2.0f, 2.0f, 0, 0 },  // "16", the index both already hold: nothing sent
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.step ? "step " : "grid ") + juce::String (c.result));
        start (2.0f, 2.0f);
        (c.step ? stepSelector : gridSelector).handleMenuResult (c.result);
        runMessagesFor (settleMs);
        EXPECT_EQ (getParameter (processor, "grid"), c.gridAfter);
        EXPECT_EQ (getParameter (processor, "seqstep"), c.stepAfter);
        EXPECT_EQ ((int) gridEdits.values().size(), c.gridEditCount);
        EXPECT_EQ ((int) stepEdits.values().size(), c.stepEditCount);
        EXPECT_EQ (gridEdits.count (HostLog::Kind::gestureBegin) + stepEdits.count (HostLog::Kind::gestureBegin), 0);
    }
}

TEST_F (GridSelectorTest, TextNamesTheParameterAndItsCellCount)
{
    struct Case
    {
        float grid, step;
        const char* gridText;
        const char* stepText;
    };
    // Cell counts of indexes 0..8: 4, 8, 16, 32, 64, 6, 12, 24, 48.
    const Case cases[] { { 2.0f, 2.0f, "Grid 16", "Step 16" },
                         { 0.0f, 8.0f, "Grid 4", "Step 48" },
                         { 5.0f, 4.0f, "Grid 6", "Step 64" } };

    for (const auto& c : cases)
    {
        start (c.grid, c.step);
        EXPECT_EQ (gridSelector.getText(), c.gridText);
        EXPECT_EQ (stepSelector.getText(), c.stepText);
    }
}

// Each selector copies its own parameter into the other; the copy finds the other's selector
// already equal, so each parameter reaches the host once.
TEST_F (GridSelectorTest, LinkCopiesEitherWayWithoutEchoEdits)
{
    for (auto* chosen : { &gridSelector, &stepSelector })
    {
        SCOPED_TRACE (chosen->getText());
        start (2.0f, 2.0f);
        setLink (true);
        chosen->handleMenuResult (8); // "24", index 7
        ASSERT_TRUE (pumpUntil ([this] { return getParameter (processor, "grid") == 7.0f
                                                && getParameter (processor, "seqstep") == 7.0f; }));
        runMessagesFor (settleMs);

        EXPECT_EQ (gridEdits.values(), std::vector<float> { parameter ("grid").convertTo0to1 (7.0f) });
        EXPECT_EQ (stepEdits.values(), std::vector<float> { parameter ("seqstep").convertTo0to1 (7.0f) });
        EXPECT_EQ (gridEdits.count (HostLog::Kind::gestureBegin) + stepEdits.count (HostLog::Kind::gestureBegin), 0);
    }
}

TEST_F (GridSelectorTest, WithoutTheLinkTheOtherParameterStays)
{
    start (2.0f, 2.0f);
    gridSelector.handleMenuResult (8);
    stepSelector.handleMenuResult (1);
    runMessagesFor (settleMs);
    EXPECT_EQ (getParameter (processor, "grid"), 7.0f);
    EXPECT_EQ (getParameter (processor, "seqstep"), 0.0f);
}

// Host automation reaches the selector on the host's thread; the copy follows on the message
// thread.
TEST_F (GridSelectorTest, AutomationOfGridFromAnotherThreadReachesTheStep)
{
    start (2.0f, 2.0f);
    setLink (true);
    std::thread host ([this] { parameter ("grid").setValueNotifyingHost (parameter ("grid").convertTo0to1 (6.0f)); });
    host.join();

    ASSERT_TRUE (pumpUntil ([this] { return getParameter (processor, "seqstep") == 6.0f; }));
    runMessagesFor (settleMs);
    EXPECT_EQ (getParameter (processor, "grid"), 6.0f);
    EXPECT_EQ (stepEdits.values().size(), 1u);
    EXPECT_EQ (gridEdits.values().size(), 1u) << "only the automation itself";
}

// The framework's listeners receive plain values: index 2 arrives as 2, which equals the other
// parameter's index 2, so nothing is copied (as a normalised 0.25 would not have been).
TEST_F (GridSelectorTest, PlainValuesEqualToTheOtherParameterCopyNothing)
{
    start (2.0f, 2.0f);
    setLink (true);
    gridSelector.parameterChanged ("grid", 2.0f);
    stepSelector.parameterChanged ("seqstep", 2.0f);
    runMessagesFor (settleMs);
    EXPECT_TRUE (gridEdits.entries.empty());
    EXPECT_TRUE (stepEdits.entries.empty());
}

// A change seen while linked is not copied when the link is off by the time the message
// thread comes to it.
TEST_F (GridSelectorTest, LinkSwitchedOffBeforeTheCopyCopiesNothing)
{
    start (2.0f, 2.0f);
    setLink (true);
    setParameter (processor, "grid", 3.0f);
    setLink (false);
    runMessagesFor (settleMs);
    EXPECT_EQ (getParameter (processor, "seqstep"), 2.0f);
    EXPECT_TRUE (stepEdits.entries.empty());
}

TEST_F (GridSelectorTest, PaintsItsTextInTheAccentOnThePanelBackground)
{
    start (2.0f, 2.0f);
    const auto image = editortest::paintOf (gridSelector);
    EXPECT_EQ (image.getPixelAt (49, 0).getARGB(), 0xff181818u);

    auto accentPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            accentPixels += image.getPixelAt (x, y).getARGB() == 0xff9ca7ffu ? 1 : 0;
    EXPECT_GT (accentPixels, 20);
}

} // namespace
