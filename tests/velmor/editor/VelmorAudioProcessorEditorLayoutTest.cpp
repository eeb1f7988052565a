/*
 * Checks where the editor window places each child and what size it opens at, using the WindowTest
 * fixture to write settings, open the window and close it. defaultLayout builds a table of
 * expected bounds for a given width and height, and expectLayout compares every row with the live
 * child. Right-hand and wide children are placed relative to w and h, and the rest are fixed.
 * Tests run that check across stored sizes and scales and across live resizing. Other tests cover
 * the size and scale limits, saving on close, stacking order and which children start visible.
 * Looped cases write, open, check and close in that order, so each case gets its own window.
 */
#include "WindowTestSupport.h"

#include <cmath>
#include <limits>

namespace
{

using namespace windowtest;

// One row of the expected layout, pairing a child with the box it must occupy.
struct Placement
{
    // Printed in the failure message so that a mismatch names the child.
    const char* name;
    // Not owned by the row: it points into the editor passed to defaultLayout, so the table is
    // only useful while that window is open.
    juce::Component* child;
    Box bounds;
};

// Every child's place in a window of w x h in the default state: trigger Sync, "sync" at a
// tempo value (so the rate dial is hidden and the trigger controls close up by 55 pixels), dual
// smoothing on, no panel open, pattern editing.
std::vector<Placement> defaultLayout (Editor& e, int w, int h)
{
    // Rows anchored to the right edge use w, so at w = 1200 settingsButton sits at x 1160 and
    // viewportButton at x 1125. Some rows share a box, such as predelayKnob and predelaySyncKnob
    // or the two envelope widgets, so this table checks position only, not which of them is
    // visible.
    std::vector<Placement> table = {
        { "titleLabel", &e.titleLabel, { 10, 12, 95, 30 } },
        { "syncBox", &e.syncBox, { 115, 15, 90, 25 } },
        { "rateDial", e.rateDial.get(), { 215, 15, 50, 25 } },
        // syncBox right 205 + 10; then each + width + 10
        { "triggerLabel", &e.triggerLabel, { 215, 15, 60, 25 } },
        { "triggerBox", &e.triggerBox, { 285, 15, 75, 25 } },
        { "algoBox", &e.algoBox, { 370, 15, 75, 25 } },
        { "audioPanelButton", &e.audioPanelButton, { 455, 15, 25, 25 } },
        // right edge - 15 - 25, then 10 further left
        { "settingsButton", e.settingsButton.get(), { w - 40, 15, 25, 25 } },
        { "viewportButton", &e.viewportButton, { w - 75, 15, 25, 25 } },
        { "patSyncLabel", &e.patSyncLabel, { 290, 50, 70, 25 } },
        { "patSyncBox", &e.patSyncBox, { 370, 50, 75, 25 } },
        { "bandsButton", &e.bandsButton, { w - 90, 50, 75, 25 } },
        { "irDisplay", e.irDisplay.get(), { 10, 85, 190, 120 } },
        { "irGainSlider", &e.irGainSlider, { 208, 85, 20, 120 } },
        { "eqButton", &e.eqButton, { 35, 205, 60, 25 } },
        { "decayButton", &e.decayButton, { 105, 205, 60, 25 } },
        { "irFileButton", &e.irFileButton, { 15, 275, 177, 25 } },
        { "irInfoLabel", &e.irInfoLabel, { 50, 240, 177, 25 } },
        { "trueStereoButton", &e.trueStereoButton, { 15, 240, 30, 25 } },
        { "lowcutKnob", e.lowcutKnob.get(), { 225, 85, 80, 65 } },
        { "highcutKnob", e.highcutKnob.get(), { 300, 85, 80, 65 } },
        { "stretchKnob", e.stretchKnob.get(), { 375, 85, 80, 65 } },
        { "widthKnob", e.widthKnob.get(), { 450, 85, 80, 65 } },
        { "predelayKnob", e.predelayKnob.get(), { 525, 85, 80, 65 } },
        { "predelaySyncKnob", e.predelaySyncKnob.get(), { 525, 85, 80, 65 } },
        { "mixKnob", e.mixKnob.get(), { 600, 85, 80, 65 } },
        // knob right - 15 at the knob's top
        { "lowcutSlopeButton", &e.lowcutSlopeButton, { 290, 85, 25, 20 } },
        { "highcutSlopeButton", &e.highcutSlopeButton, { 365, 85, 25, 20 } },
        { "bandsWidget", e.bandsWidget.get(), { w - 165, 85, 150, 65 } },
        { "sendKnob", e.sendKnob.get(), { 225, 160, 80, 65 } },
        { "reverbKnob", e.reverbKnob.get(), { 300, 160, 80, 65 } },
        { "revOffsetKnob", e.revOffsetKnob.get(), { 375, 160, 80, 65 } },
        { "sendOffsetKnob", e.sendOffsetKnob.get(), { 375, 160, 80, 65 } },
        // dual smoothing: Attack and Release from 450 on, Tension after them
        { "smoothKnob", e.smoothKnob.get(), { 450, 160, 80, 65 } },
        { "attackKnob", e.attackKnob.get(), { 450, 160, 80, 65 } },
        { "releaseKnob", e.releaseKnob.get(), { 525, 160, 80, 65 } },
        { "tensionKnob", e.tensionKnob.get(), { 600, 160, 80, 65 } },
        { "tensionAttackKnob", e.tensionAttackKnob.get(), { 600, 160, 80, 65 } },
        { "tensionReleaseKnob", e.tensionReleaseKnob.get(), { 675, 160, 80, 65 } },
        { "predelaySyncButton", &e.predelaySyncButton, { 590, 85, 25, 20 } },
        { "audioWidget", e.audioWidget.get(), { 225, 85, w - 240, 150 } },
        // 10 pixels past the right edge
        { "reverbEnvelopeWidget", e.reverbEnvelopeWidget.get(), { w - 315, 80, 325, 155 } },
        { "sendEnvelopeWidget", e.sendEnvelopeWidget.get(), { w - 315, 80, 325, 155 } },
        { "paintButton", &e.paintButton, { 235, 240, 75, 25 } },
        { "seqButton", &e.seqButton, { 320, 240, 75, 25 } },
        { "pointModeBox", &e.pointModeBox, { 436, 240, 75, 25 } },
        { "continuousButton", &e.continuousButton, { 521, 240, 25, 25 } },
        { "reverbEnvelopeButton", &e.reverbEnvelopeButton, { w - 105, 240, 90, 25 } },
        { "reverbEnvelopeOnButton", &e.reverbEnvelopeOnButton, { w - 140, 240, 25, 25 } },
        { "sendEnvelopeButton", &e.sendEnvelopeButton, { w - 105, 240, 90, 25 } },
        { "sendEnvelopeOnButton", &e.sendEnvelopeOnButton, { w - 140, 240, 25, 25 } },
        { "snapButton", &e.snapButton, { w - 75, 275, 60, 25 } },
        { "gridSelector", e.gridSelector.get(), { w - 135, 275, 50, 25 } },
        { "rotateRightButton", &e.rotateRightButton, { w - 170, 275, 20, 25 } },
        { "rotateLeftButton", &e.rotateLeftButton, { w - 195, 275, 20, 25 } },
        { "redoButton", &e.redoButton, { w - 225, 275, 20, 25 } },
        { "undoButton", &e.undoButton, { w - 260, 275, 20, 25 } },
        { "paintToolWidget", e.paintToolWidget.get(), { 15, 310, 660, 40 } },
        // neither palette nor sequencer bar: the bar at the palette's y, the editor from 300
        { "sequencerWidget", e.sequencerWidget.get(), { 10, 310, w - 30, 60 } },
        { "view", e.view.get(), { 0, 300, w, h - 300 } },
        { "fileSelector", e.fileSelector.get(), { 0, 315, w, h - 315 } },
        { "latencyLabel", &e.latencyLabel, { w / 2 - 150, h - 45, 300, 25 } },
        { "about", e.about.get(), { 0, 0, w, h } },
        // x 15, the Lowcut knob's y, to the Highcut knob's right - 15, down to the Reverb knob's bottom
        { "postEQWidget", e.postEQWidget.get(), { 15, 85, 365, 140 } },
        { "decayEQWidget", e.decayEQWidget.get(), { 15, 85, 365, 140 } },
    };
    // Buttons step 22 pixels but are 23 wide, so neighbours overlap by one pixel; button 11 starts
    // at 15 + 242 = 257 and ends at 280. Every row has the same name, so a failure message does
    // not say which index failed.
    for (int i = 0; i < 12; ++i)
        table.push_back ({ "patternButton", e.patternButtons[(size_t) i].get(), { 15 + 22 * i, 50, 23, 25 } });
    return table;
}

// ASSERT_* in a void helper returns from this function only; a wrong window size skips the row
// checks, but the calling test goes on.
void expectLayout (Editor& e, int w, int h)
{
    ASSERT_EQ (e.getWidth(), w);
    ASSERT_EQ (e.getHeight(), h);
    // The table is rebuilt for the current w and h, so every right-anchored and stretched row
    // follows the size being checked.
    for (const auto& p : defaultLayout (e, w, h))
        EXPECT_EQ (p.child->getBounds(), p.bounds) << p.name << " at " << w << " x " << h;
}

using VelmorAudioProcessorEditorLayout = WindowTest;

// Runs three sizes, from the minimum 690 x 650 to the maximum 1920 x 1300, each at scale 1 and 2;
// every layout must match the unscaled table.
TEST_F (VelmorAudioProcessorEditorLayout, EveryChildAtItsPlaceForEachWidthAndScale)
{
    struct Case { int width, height; const char* scale; float globalScale; };
    const Case cases[] = {
        { 690, 650, "1.0", 1.0f }, { 1200, 800, "1.0", 1.0f }, { 1920, 1300, "1.0", 1.0f },
        { 690, 650, "2.0", 2.0f }, { 1200, 800, "2.0", 2.0f }, { 1920, 1300, "2.0", 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " at scale " + c.scale);
        // The stored scale is written as text, so the same string also labels the trace.
        writeSettings ({ { "width", juce::String (c.width) }, { "height", juce::String (c.height) }, { "scale", c.scale } });
        auto& e = open();
        // The scale goes to the whole desktop; the window's own coordinates stay unscaled.
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.globalScale);
        expectLayout (e, c.width, c.height);
        // Closing before the next case makes the next open read the newly written settings.
        close();
    }
}

// Resizes one open window with setSize, without reopening it, and ends back at the minimum size,
// so children must move both outward and back.
TEST_F (VelmorAudioProcessorEditorLayout, ResizingMovesTheRightHandChildrenAndStretchesTheWideOnes)
{
    auto& e = open();
    for (auto [w, h] : { std::pair { 1200, 800 }, std::pair { 1920, 1300 }, std::pair { 690, 650 } })
    {
        e.setSize (w, h);
        expectLayout (e, w, h);
        // The processor's editorLink must follow each resize too, not only the component's own
        // bounds.
        EXPECT_EQ (processor.editorLink().windowSize().x, w);
        EXPECT_EQ (processor.editorLink().windowSize().y, h);
    }
}

// Sizes are clamped to 690..1920 wide and 650..1300 high: "2000" x "200" opens at 1920 x 650 and
// "100" x "5000" at 690 x 1300. Text that is not a number falls back to 690 x 650, the same size
// as having no settings.
TEST_F (VelmorAudioProcessorEditorLayout, OpensAtTheStoredSizeWithinItsLimits)
{
    struct Case { const char* width; const char* height; int expectedWidth, expectedHeight; };
    const Case cases[] = {
        { nullptr, nullptr, 690, 650 }, // no settings file
        { "700", "660", 700, 660 },
        { "2000", "200", 1920, 650 },   // the pattern editor is shown, so at least 650 high
        { "100", "5000", 690, 1300 },
        { "wide", "tall", 690, 650 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width == nullptr ? "no settings" : juce::String (c.width) + " x " + c.height);
        // A null width stands for the no-settings case, so nothing is written.
        if (c.width != nullptr)
            writeSettings ({ { "width", c.width }, { "height", c.height } });
        auto& e = open();
        EXPECT_EQ (e.getWidth(), c.expectedWidth);
        EXPECT_EQ (e.getHeight(), c.expectedHeight);
        // The constrainer holds the same limits that the opening size was clamped to; ASSERT_NE
        // ends the test if there is none.
        auto* limits = e.getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (limits->getMinimumWidth(), 690);
        EXPECT_EQ (limits->getMaximumWidth(), 1920);
        EXPECT_EQ (limits->getMinimumHeight(), 650);
        EXPECT_EQ (limits->getMaximumHeight(), 1300);
        EXPECT_TRUE (e.isResizable());
        close();
    }
}

// Valid scales are clamped to 1..2, so "7" gives 2 and "0.5" or "-3" gives 1. "nan", "inf" and
// text all give 1; infinity is not clamped to 2.
TEST_F (VelmorAudioProcessorEditorLayout, StoredScaleIsLimitedToOneToTwo)
{
    struct Case { const char* stored; float expected; };
    const Case cases[] = {
        { "1.5", 1.5f }, { "2", 2.0f }, { "7", 2.0f }, { "0.5", 1.0f }, { "-3", 1.0f },
        { "nan", 1.0f }, { "inf", 1.0f }, { "big", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        writeSettings ({ { "scale", c.stored } });
        open();
        // The stored value and the desktop's global scale factor must agree.
        EXPECT_FLOAT_EQ (processor.editorLink().scale(), c.expected);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.expected);
        close();
    }
}

TEST_F (VelmorAudioProcessorEditorLayout, ClosingSavesTheSizeTheNextWindowOpensAt)
{
    open().setSize (1000, 900);
    close();
    // The width is looked for as an XML attribute pair in the settings file written by close.
    EXPECT_EQ (settingsFile().loadFileAsString().contains ("name=\"width\" val=\"1000\""), true);

    // Another processor, as after reloading the project.
    VelmorAudioProcessor another;
    // The unique_ptr owns the editor, so it is deleted when the test ends.
    std::unique_ptr<juce::AudioProcessorEditor> window (another.createEditorIfNeeded());
    EXPECT_EQ (window->getWidth(), 1000);
    EXPECT_EQ (window->getHeight(), 900);
    EXPECT_EQ (another.getActiveEditor(), window.get());
}

// JUCE draws and hit-tests later children in front of earlier ones, so the checked order is the
// end of the child list.
TEST_F (VelmorAudioProcessorEditorLayout, OverlayAndRaisedChildrenStackOnTop)
{
    auto& e = open();
    const auto& children = e.getChildren();
    ASSERT_FALSE (children.isEmpty());
    // The six raised children in their order, then the About overlay last.
    const juce::Component* expectedTop[] = { &e.eqButton, &e.decayButton, e.reverbEnvelopeWidget.get(),
                                             e.sendEnvelopeWidget.get(), &e.irGainSlider, e.bandsWidget.get(),
                                             e.about.get() };
    // At i = 0 this reads index n - 7, the first of the last seven children.
    const auto n = children.size();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (children[n - 7 + i], expectedTop[i]) << i;
    // postEQWidget spans y 85 to 225 and eqButton starts at y 205, so they overlap and the button
    // must sit later in the list.
    EXPECT_LT (children.indexOf (e.postEQWidget.get()), children.indexOf (&e.eqButton));

    // With every panel open the About overlay still covers the whole window.
    auto& link = processor.editorLink();
    link.setEqPanel (1);
    link.setPanelOpen (EditorLink::Panel::envelope, true);
    link.setBandsPanelShown (true);
    // Applies the link state just set, so every panel is actually shown before hit-testing.
    e.toggleUIComponents();
    e.about->setVisible (true);
    // getComponentAt only finds visible components, so both the overlay and the editor are shown.
    e.setVisible (true);
    // The points fall on eqButton, irGainSlider, bandsWidget and the lower editing area; each must
    // still hit the overlay.
    for (auto point : { juce::Point<int> { 40, 210 }, { 215, 100 }, { 600, 100 }, { 100, 600 } })
        EXPECT_EQ (e.getComponentAt (point), e.about.get()) << point.toString();
}

// Only the overlay and the three panels start hidden; the rest are added visible.
TEST_F (VelmorAudioProcessorEditorLayout, ChildrenAreAddedVisibleExceptThePanelsOpenedLater)
{
    auto& e = open();
    EXPECT_FALSE (e.about->isVisible());
    EXPECT_FALSE (e.postEQWidget->isVisible());
    EXPECT_FALSE (e.decayEQWidget->isVisible());
    EXPECT_FALSE (e.bandsWidget->isVisible());
    EXPECT_EQ (e.patternButtons.size(), 12u);
    // The total covers only direct children of the editor, so adding or removing a child changes
    // it.
    EXPECT_EQ (e.getChildren().size(), 66 + 11); // 66 rows, the pattern buttons counting twelve
}

} // namespace
