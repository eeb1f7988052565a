/*
 * Tests the delay panel of the editor window: where its children sit, the sync and mode menus and
 * the parameter values their results set, how host automation switches the visible time picker,
 * and the colours of the link and sync icons. Each test reaches the panel through the fixture's
 * window. Pixel checks snapshot the whole window and offset into the panel, comparing with a small
 * tolerance. Changes that reach the panel later, through automation or a button click, are polled
 * with waitUntil.
 */
#include "PanelTestSupport.h"

namespace
{

using namespace paneltest;
using controltest::HostLog;
using editortest::isNear;
using editortest::snapshot;

class DelayWidgetTest : public TarnelWindowTest
{
protected:
    DelayWidget& panel() { return window->delayWidget; }

    // The window's pixel at a point of the panel.
    juce::Colour pixelAt (juce::Point<int> inPanel)
    {
        // Panel bounds are relative to the window, so the panel's position turns a panel point
        // into a window pixel.
        const auto at = inPanel + panel().getPosition();
        return snapshot (*window).getPixelAt (at.x, at.y);
    }
};

TEST_F (DelayWidgetTest, LayoutOfThe210By75Panel)
{
    auto& p = panel();
    // The panel sits at (15, 160) in the window; the child bounds below are relative to the panel.
    ASSERT_EQ (p.getBounds(), juce::Rectangle<int> (15, 160, 210, 75));
    // Each side's seconds picker and division picker share one area, and the tests below show only
    // one of them at a time.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &p.leftSecondsPicker, { 110, 10, 75, 25 } },  { &p.leftDivisionPicker, { 110, 10, 75, 25 } },
        { &p.rightSecondsPicker, { 110, 39, 75, 25 } }, { &p.rightDivisionPicker, { 110, 39, 75, 25 } },
        { &p.leftSyncButton, { 185, 10, 25, 25 } },     { &p.rightSyncButton, { 185, 39, 25, 25 } },
        { &p.linkButton, { 75, 10, 25, 54 } },          { &p.modeButton, { 0, 25, 75, 25 } },
    };
    for (const auto& [child, bounds] : cases)
        EXPECT_EQ (child->getBounds(), bounds);
    // The buttons stay visible but at alpha 0, so they paint nothing of their own; the icons
    // checked further down are drawn elsewhere.
    for (auto* button : { &p.leftSyncButton, &p.rightSyncButton, &p.linkButton, &p.modeButton })
    {
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getAlpha(), 0.0f);
    }
    EXPECT_EQ (p.linkButton.getTooltip(), "Link delays");
}

TEST_F (DelayWidgetTest, Menus)
{
    // Each case sets one parameter, builds a menu from the panel and compares its rows with the
    // expected ones.
    struct Case
    {
        const char* what;
        const char* parameterID;
        float value;
        std::function<juce::PopupMenu (DelayWidget&)> build;
        std::vector<MenuRow> rows;
    };
    const auto leftSync = [] (DelayWidget& p) { return p.buildSyncMenu (true); };
    const auto rightSync = [] (DelayWidget& p) { return p.buildSyncMenu (false); };
    const auto mode = [] (DelayWidget& p) { return p.buildModeMenu(); };
    const Case cases[] = {
        { "left sync on seconds", "sync_l", 0.0f, leftSync,
          { { 1, "Seconds", true }, { 2, "Straight", false }, { 3, "Triplet", false }, { 4, "Dotted", false } } },
        { "right sync dotted", "sync_r", 3.0f, rightSync,
          { { 1, "Seconds", false }, { 2, "Straight", false }, { 3, "Triplet", false }, { 4, "Dotted", true } } },
        // The classic ping-pong is listed before tap, with the ids in the parameter's order.
        { "classic ping-pong", "mode", 3.0f, mode,
          { { 1, "Normal", false }, { 2, "Ping-Pong", false }, { 4, "Ping-Pong Classic", true }, { 3, "Tap", false } } },
        { "tap", "mode", 2.0f, mode,
          { { 1, "Normal", false }, { 2, "Ping-Pong", false }, { 4, "Ping-Pong Classic", false }, { 3, "Tap", true } } },
    };
    for (const auto& c : cases)
    {
        // The parameter is set first so the menu ticks the current choice; for example, sync_l 0
        // ticks "Seconds".
        setParameter (*processor, c.parameterID, c.value);
        EXPECT_EQ (rowsOf (c.build (panel())), c.rows) << c.what;
    }
}

TEST_F (DelayWidgetTest, ChoosingSecondsShowsTheSecondsPickerAtOnce)
{
    ASSERT_TRUE (panel().leftDivisionPicker.isVisible());
    // Menu id 1 maps to sync value 0, and the pickers switch at once, without waiting for a
    // message.
    panel().handleSyncMenuResult (true, 1);
    EXPECT_EQ (getParameter (*processor, "sync_l"), 0.0f);
    EXPECT_TRUE (panel().leftSecondsPicker.isVisible());
    EXPECT_FALSE (panel().leftDivisionPicker.isVisible());

    // Id 4 gives sync value 3 (Dotted), and the division picker's syncKind follows.
    panel().handleSyncMenuResult (false, 4);
    EXPECT_EQ (getParameter (*processor, "sync_r"), 3.0f);
    EXPECT_EQ (panel().rightDivisionPicker.syncKind, 3);

    // Mode ids are value + 1: id 3 gives 2 (Tap), and id 4 gives 3 (the classic ping-pong).
    panel().handleModeMenuResult (3);
    EXPECT_EQ (getParameter (*processor, "mode"), 2.0f);
    panel().handleModeMenuResult (4);
    EXPECT_EQ (getParameter (*processor, "mode"), 3.0f);
}

TEST_F (DelayWidgetTest, DismissingAMenuChangesNothing)
{
    // The logs exist before the calls, so any value or gesture sent to the host would show up as
    // an entry.
    HostLog syncLog (*processor, parameter (*processor, "sync_l"));
    HostLog modeLog (*processor, parameter (*processor, "mode"));
    // Result 0 is a dismissed menu, and it must send nothing at all.
    panel().handleSyncMenuResult (true, 0);
    panel().handleModeMenuResult (0);
    EXPECT_TRUE (syncLog.entries.empty());
    EXPECT_TRUE (modeLog.entries.empty());
}

TEST_F (DelayWidgetTest, HostAutomationOfTheSyncShowsTheDivisionPicker)
{
    // Forcing seconds first gives a known start, so the switch that follows is seen.
    automate (*processor, "sync_r", 0.0f);
    ASSERT_TRUE (waitUntil ([this] { return panel().rightSecondsPicker.isVisible(); }));

    // Sync value 2 is the triplet kind, and the picker's text ends in " T".
    automate (*processor, "sync_r", 2.0f);
    ASSERT_TRUE (waitUntil ([this] { return panel().rightDivisionPicker.isVisible(); }));
    EXPECT_FALSE (panel().rightSecondsPicker.isVisible());
    EXPECT_TRUE (panel().rightDivisionPicker.isVisible());
    EXPECT_TRUE (panel().rightDivisionPicker.getText().endsWith (" T"));
}

// The link icon's bar runs down x = 82 + 4.5 x 1.2 in the window's panel, 2 px wide.
TEST_F (DelayWidgetTest, LinkButtonFlipsTheLinkAndItsColour)
{
    // 82 + 4.5 x 1.2 = 87.4, so x 87 falls on the 2 px bar; y 37 lies inside the button's 10..64
    // span.
    const juce::Point<int> onBar { 87, 37 };
    ASSERT_EQ (getParameter (*processor, "link"), 1.0f);
    EXPECT_TRUE (isNear (pixelAt (onBar), DelayWidget::linkOnArgb));

    // triggerClick delivers the click through the message queue, so both the parameter and the
    // repaint are polled.
    panel().linkButton.triggerClick();
    EXPECT_TRUE (waitUntil ([this] { return getParameter (*processor, "link") == 0.0f; }));
    EXPECT_TRUE (waitUntil ([&] { return isNear (pixelAt (onBar), DelayWidget::captionArgb); }));

    panel().linkButton.triggerClick();
    EXPECT_TRUE (waitUntil ([this] { return getParameter (*processor, "link") == 1.0f; }));
    EXPECT_TRUE (waitUntil ([&] { return isNear (pixelAt (onBar), DelayWidget::linkOnArgb); }));
}

// The left sync icon lies in (191, 16, 13, 13): a note's head fills (194.5, 23, 6, 6), where the
// clock's face is empty.
TEST_F (DelayWidgetTest, SyncIconsShowTheSyncMode)
{
    // The note head spans x 194.5..200.5 and y 23..29, so (197, 26) is inside it.
    const juce::Point<int> inNoteHead { 197, 26 };
    setParameter (*processor, "sync_l", 1.0f);
    EXPECT_TRUE (isNear (pixelAt (inNoteHead), 0xffffffff));
    setParameter (*processor, "sync_l", 0.0f);
    EXPECT_TRUE (isNear (pixelAt (inNoteHead), TarnelAudioProcessorEditor::backgroundArgb));
}

TEST_F (DelayWidgetTest, ModeBoxText)
{
    // Out-of-range modes such as 9 get the last text, "PiPoC".
    const std::pair<int, const char*> cases[] = { { 0, "Normal" }, { 1, "PiPo" }, { 2, "Tap" }, { 3, "PiPoC" }, { 9, "PiPoC" } };
    for (const auto& [mode, text] : cases)
        EXPECT_EQ (DelayWidget::getModeText (mode), text);
}

} // namespace
