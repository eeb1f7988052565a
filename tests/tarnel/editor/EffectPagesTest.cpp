/*
 * Checks the four effect pages of the window's right panel: where each page and its knobs sit, and
 * how the pages' popup boxes and toggle turn menu choices into parameter values. The knobRows
 * table drives a test that each knob shows its parameter's value in its format and moves that
 * parameter under the mouse wheel; a second table pins the exact texts users read. The fixture
 * maps a tab number to its page and hands the processor's sample rate to the formatters. Changes
 * made from another thread reach the widgets later, so those tests wait with waitUntil before
 * checking them.
 */
#include "PanelTestSupport.h"

namespace
{

using namespace paneltest;
using controltest::HostLog;

// Values written to processor->rightTab by showRightTab; page() maps the same numbers to widgets.
enum RightTab { saturationTab = 1, tapeTab = 2, lofiTab = 3, phaserTab = 4 };

// One expected knob: the tab it lives on, its parameter, its caption, the formatter that predicts
// its value text, and its bounds relative to its page.
struct KnobRow
{
    int tab;
    const char* parameterID;
    const char* label;
    ValueFormat format;
    bool bipolar;
    // Page coordinates: three 70-wide columns at x 0, 70 and 140 fill the 210-wide page.
    juce::Rectangle<int> bounds;
};

// phaser_rate and phaser_rate_sync share the cell at (70, 190); only one is shown at a time,
// chosen by phaser_sync, which the binding test sets per row.
const KnobRow knobRows[] = {
    { saturationTab, "dist_drive", "Drive", ValueFormat::percent, false, { 70, 0, 70, 75 } },
    { saturationTab, "dist_trim", "Trim", ValueFormat::decibels, true, { 140, 0, 70, 75 } },
    { saturationTab, "dist_color", "Color", ValueFormat::percent, false, { 0, 75, 70, 75 } },
    { saturationTab, "dist_bias", "Bias", ValueFormat::percent, false, { 70, 75, 70, 75 } },
    { saturationTab, "dist_dyn", "Dynam", ValueFormat::percent, false, { 140, 75, 70, 75 } },
    { tapeTab, "flutter_depth", "Depth", ValueFormat::percent, false, { 70, 0, 70, 75 } },
    { tapeTab, "flutter_rate", "Rate", ValueFormat::preciseHertz, false, { 140, 0, 70, 75 } },
    { tapeTab, "wow_depth", "Depth", ValueFormat::percent, false, { 70, 75, 70, 75 } },
    { tapeTab, "wow_rate", "Rate", ValueFormat::preciseHertz, false, { 140, 75, 70, 75 } },
    { tapeTab, "wow_var", "Var", ValueFormat::percent, false, { 70, 150, 70, 75 } },
    { tapeTab, "wow_drift", "Drift", ValueFormat::percent, false, { 140, 150, 70, 75 } },
    { lofiTab, "crush_srate", "Srate", ValueFormat::crushRate, false, { 70, 35, 70, 75 } },
    { lofiTab, "crush_bits", "Bits", ValueFormat::crushBits, false, { 140, 35, 70, 75 } },
    { phaserTab, "phaser_mix", "Mix", ValueFormat::percent, false, { 70, 0, 70, 75 } },
    { phaserTab, "phaser_stereo", "Stereo", ValueFormat::percent, false, { 140, 0, 70, 75 } },
    { phaserTab, "phaser_morph", "Morph", ValueFormat::percent, false, { 70, 75, 70, 75 } },
    { phaserTab, "phaser_res", "Res", ValueFormat::percent, false, { 140, 75, 70, 75 } },
    { phaserTab, "phaser_center", "Center", ValueFormat::hertz, false, { 0, 190, 70, 75 } },
    { phaserTab, "phaser_rate", "Rate", ValueFormat::preciseHertz, false, { 70, 190, 70, 75 } },
    { phaserTab, "phaser_rate_sync", "Rate", ValueFormat::parameterText, false, { 70, 190, 70, 75 } },
    { phaserTab, "phaser_depth", "Depth", ValueFormat::semitones, false, { 140, 190, 70, 75 } },
};

class EffectPagesTest : public TarnelWindowTest
{
protected:
    // Any tab number other than 1 to 3 falls through to the phaser page.
    EffectPage& page (int tab)
    {
        switch (tab)
        {
            case saturationTab: return window->distWidget;
            case tapeTab:       return window->tapeWidget;
            case lofiTab:       return window->lofiWidget;
            default:            return window->phaserWidget;
        }
    }

    // The crushRate format divides this rate, so the expected texts depend on the rate the
    // processor was prepared with.
    float rate() const { return (float) processor->getSampleRate(); }
};

TEST_F (EffectPagesTest, PagesSitWhereTheWindowPutsThem)
{
    // Bounds in window coordinates: the lofi page starts 35 higher than the others and is 35
    // taller, both ending at y 345.
    EXPECT_EQ (window->distWidget.getBounds(), juce::Rectangle<int> (525, 80, 210, 265));
    EXPECT_EQ (window->tapeWidget.getBounds(), juce::Rectangle<int> (525, 80, 210, 265));
    EXPECT_EQ (window->lofiWidget.getBounds(), juce::Rectangle<int> (525, 45, 210, 300));
    EXPECT_EQ (window->phaserWidget.getBounds(), juce::Rectangle<int> (525, 80, 210, 265));
}

// Each knob is bound to its parameter both ways: it shows the host's value in its format, and
// the wheel over it in the window moves that parameter.
TEST_F (EffectPagesTest, KnobsAreBoundToTheirParametersBothWays)
{
    REQUIRE_DISPLAY();
    // The window itself is the mouse target; the wheel test below builds its own Mouse on each
    // knob.
    showWindow (*window);
    for (const auto& row : knobRows)
    {
        SCOPED_TRACE (row.parameterID);
        // Sets processor->rightTab, rebuilds visibility and pumps messages, so the row's page
        // becomes the visible one.
        showRightTab (row.tab);
        // The phaser's two rate knobs share a place; the sync mode shows one of them.
        setParameter (*processor, "phaser_sync", juce::String (row.parameterID) == "phaser_rate_sync" ? 1.0f : 0.0f);

        // ASSERT inside the loop returns from the whole test, so a missing knob stops the
        // remaining rows from being checked.
        auto* knob = page (row.tab).findKnob (row.parameterID);
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->getBounds(), row.bounds);
        EXPECT_EQ (knob->getName(), row.label);
        // Showing follows the tab switch and the phaser_sync change only after messages are
        // handled, hence the wait.
        ASSERT_TRUE (waitUntil ([knob] { return knob->isShowing(); }));

        auto& p = knob->getParameter();
        // 0.3 is a normalized value; the expected text runs the same plain value, convertFrom0to1
        // (getValue()), through the row's formatter.
        p.setValueNotifyingHost (0.3f);
        // showValue makes the knob display its value instead of its caption; it is cleared again
        // so the knob is left as found.
        knob->showValue = true;
        EXPECT_EQ (knob->getDisplayedText(), formatValueText (row.format, p.convertFrom0to1 (p.getValue()), p, rate()));
        knob->showValue = false;

        const auto before = p.getValue();
        editortest::Mouse wheel (*knob);
        // (35, 30) lies inside the 70 x 75 knob; from 0.3 there is room to rise, so an upward
        // wheel step must raise the value.
        wheel.wheel ({ 35, 30 }, 1.0f);
        EXPECT_GT (p.getValue(), before);
    }
}

// The texts a user reads, written out: a knob that took its text from a wrong formatter, or
// from a formatter that is itself wrong, shows something else.
TEST_F (EffectPagesTest, KnobsShowTheirValuesInTheirOwnUnits)
{
    // plainValue is in the parameter's own units, not 0 to 1, and goes through setParameter.
    struct Case
    {
        int tab;
        const char* parameterID;
        float plainValue;
        const char* text;
    };
    // crush_srate 1 at 48000 Hz: 48000 / (round (31 x 1) + 1) = 1500 Hz, and 0.5 gives
    // 48000 / (round (15.5) + 1) = 2823.53 Hz, shown truncated; crush_bits 1: 24 - 23 x 1 = 1 bit;
    // phaser_rate_sync index 3 is "1/8".
    const Case cases[] = {
        { saturationTab, "dist_drive", 0.35f, "35 %" },  { saturationTab, "dist_trim", -6.0f, "-6.0 dB" },
        { tapeTab, "flutter_rate", 10.0f, "10.0 Hz" },   { lofiTab, "crush_srate", 1.0f, "1500 Hz" },
        { lofiTab, "crush_srate", 0.5f, "2823 Hz" },
        { lofiTab, "crush_bits", 1.0f, "1 Bit" },        { lofiTab, "crush_bits", 0.0f, "Off" },
        { phaserTab, "phaser_center", 440.0f, "440 Hz" }, { phaserTab, "phaser_center", 2000.0f, "2.0 kHz" },
        { phaserTab, "phaser_depth", 12.0f, "12 Sem" },  { phaserTab, "phaser_rate_sync", 3.0f, "1/8" },
    };
    // As a host prepares the processor: the rate first, then prepare-to-play.
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    // Only the crush_srate cases depend on this 48000 Hz rate.
    processor->prepareToPlay (48000.0, 512);
    for (const auto& c : cases)
    {
        // No tab switch or shown window is needed here: the text is read from the knob directly.
        auto* knob = page (c.tab).findKnob (c.parameterID);
        ASSERT_NE (knob, nullptr) << c.parameterID;
        setParameter (*processor, c.parameterID, c.plainValue);
        knob->showValue = true;
        EXPECT_EQ (knob->getDisplayedText(), c.text) << c.parameterID << " at " << c.plainValue;
    }
}

// Menu ids are the dist_mode value plus one, so id 1 ("Tape") is ticked at the default value 0.
TEST_F (EffectPagesTest, SaturationModeBox)
{
    auto& dist = window->distWidget;
    EXPECT_EQ (dist.modeBox.button.getBounds(), juce::Rectangle<int> (0, 25, 70, 25));
    EXPECT_EQ (dist.findKnob ("dist_bias")->getTooltip(), "Bias shifts the waveshaper curve producing odd harmonics.");
    EXPECT_EQ (rowsOf (dist.buildMenu (dist.modeBox)), (std::vector<MenuRow> { { 1, "Tape", true }, { 2, "Tanh", false } }));

    // Id 2 maps back to dist_mode 1, which moves the tick to "Tanh".
    dist.handleMenuResult (dist.modeBox, 2);
    EXPECT_EQ (getParameter (*processor, "dist_mode"), 1.0f);
    EXPECT_EQ (rowsOf (dist.buildMenu (dist.modeBox)), (std::vector<MenuRow> { { 1, "Tape", false }, { 2, "Tanh", true } }));
    // The parameter's own text for 1 is "Tube"; the box names the curve.
    EXPECT_EQ (DistWidget::getModeText (1), "Tanh");
    EXPECT_EQ (DistWidget::getModeText (0), "Tape");

    // HostLog records host notifications for dist_mode; result 0, which a dismissed popup menu
    // returns, must cause none.
    HostLog log (*processor, parameter (*processor, "dist_mode"));
    dist.handleMenuResult (dist.modeBox, 0);
    EXPECT_TRUE (log.entries.empty());
}

// Tape knobs fill only columns 70 and 140, so the left column is empty on all three rows; the
// first two rows carry a caption there and the third none.
TEST_F (EffectPagesTest, TapeCaptionsInTheEmptyCells)
{
    const auto image = editortest::snapshot (window->tapeWidget);
    for (const auto& row : { juce::Rectangle<int> (0, 0, 70, 75), juce::Rectangle<int> (0, 75, 70, 75) })
        EXPECT_GT (controltest::countNear (image, row, EffectPage::captionArgb), 20) << row.toString();
    EXPECT_EQ (controltest::countNear (image, { 0, 150, 70, 75 }, EffectPage::captionArgb), 0);
}

// Ids 1 and 2 stand for crush_path 0 and 1.
TEST_F (EffectPagesTest, LofiPathBox)
{
    auto& lofi = window->lofiWidget;
    EXPECT_EQ (lofi.pathBox.button.getBounds(), juce::Rectangle<int> (0, 60, 70, 25));
    EXPECT_EQ (rowsOf (lofi.buildMenu (lofi.pathBox)), (std::vector<MenuRow> { { 1, "Pre", true }, { 2, "Post", false } }));
    lofi.handleMenuResult (lofi.pathBox, 2);
    EXPECT_EQ (getParameter (*processor, "crush_path"), 1.0f);

    // The feedback path is not offered: "Post" in the box, nothing ticked.
    setParameter (*processor, "crush_path", 2.0f);
    // Value 2 has no menu item: nothing is ticked and the box text falls back to "Post".
    EXPECT_EQ (rowsOf (lofi.buildMenu (lofi.pathBox)), (std::vector<MenuRow> { { 1, "Pre", false }, { 2, "Post", false } }));
    EXPECT_EQ (LofiWidget::getPathText (2), "Post");
    EXPECT_EQ (LofiWidget::getPathText (0), "Pre");
}

TEST_F (EffectPagesTest, UpsampleToggleFollowsTheParameterWithoutALoop)
{
    auto& toggle = window->lofiWidget.upsampleButton;
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (140, 5, 70, 20));
    EXPECT_EQ (toggle.getComponentID(), "button-noborder");
    // On at start, so the automated 0 below is a real change.
    EXPECT_TRUE (toggle.getToggleState());

    HostLog log (*processor, parameter (*processor, "crush_upsample"));
    automate (*processor, "crush_upsample", 0.0f);
    EXPECT_TRUE (waitUntil ([&] { return ! toggle.getToggleState(); }));
    // Exactly one logged value: the toggle following the automated 0 sent nothing back to the
    // host.
    EXPECT_EQ (log.values(), std::vector<float> { 0.0f });

    // A click flips the parameter; the toggle only follows it.
    toggle.triggerClick();
    // The click changes the parameter first; the toggle's state is then checked separately as
    // following it.
    EXPECT_TRUE (waitUntil ([&] { return getParameter (*processor, "crush_upsample") == 1.0f; }));
    EXPECT_TRUE (waitUntil ([&] { return toggle.getToggleState(); }));
}

// Path ids 1 and 2 map to phaser_path 0 ("Feedback") and 1 ("Post"); sync ids 1 to 4 map to
// phaser_sync 0 to 3, with Straight ticked by default.
TEST_F (EffectPagesTest, PhaserBoxesAndRateKnobs)
{
    auto& phaser = window->phaserWidget;
    EXPECT_EQ (phaser.pathBox.button.getBounds(), juce::Rectangle<int> (0, 25, 70, 25));
    EXPECT_EQ (phaser.syncBox.button.getBounds(), juce::Rectangle<int> (125, 190, 15, 15));
    EXPECT_EQ (rowsOf (phaser.buildMenu (phaser.pathBox)), (std::vector<MenuRow> { { 1, "Feedback", false }, { 2, "Post", true } }));
    EXPECT_EQ (rowsOf (phaser.buildMenu (phaser.syncBox)),
               (std::vector<MenuRow> { { 1, "Hertz", false }, { 2, "Straight", true }, { 3, "Triplet", false }, { 4, "Dotted", false } }));
    EXPECT_EQ (PhaserWidget::getPathText (0), "Feedbk");
    EXPECT_EQ (PhaserWidget::getPathText (1), "Post");

    // Id 1 gives phaser_path 0.
    phaser.handleMenuResult (phaser.pathBox, 1);
    EXPECT_EQ (getParameter (*processor, "phaser_path"), 0.0f);
    // Id 1 on the sync box selects Hertz (0), which swaps the synced rate knob for the hertz one.
    phaser.handleMenuResult (phaser.syncBox, 1);
    EXPECT_EQ (getParameter (*processor, "phaser_sync"), 0.0f);
    ASSERT_TRUE (waitUntil ([&] { return phaser.getHertzRateKnob().isVisible(); }));
    EXPECT_FALSE (phaser.getSyncedRateKnob().isVisible());
}

// The sync icon fills the 15 x 15 box at (125, 190): a dotted note's head covers (129.5, 199,
// 6, 6), inside the clock's empty face.
TEST_F (EffectPagesTest, HostAutomatedDottedSyncShowsTheSyncedRate)
{
    auto& phaser = window->phaserWidget;
    // Inside the dotted note head at (129.5, 199, 6, 6) in page coordinates; with Hertz selected
    // the same point lies on the clock's empty face.
    const juce::Point<int> inNoteHead { 132, 202 };
    setParameter (*processor, "phaser_sync", 0.0f);
    ASSERT_TRUE (waitUntil ([&] { return phaser.getHertzRateKnob().isVisible(); }));
    EXPECT_FALSE (editortest::isNear (editortest::snapshot (phaser).getPixelAt (inNoteHead.x, inNoteHead.y), 0xffffffff));

    // From another thread as host automation would; 3 is the dotted kind.
    automate (*processor, "phaser_sync", 3.0f);
    ASSERT_TRUE (waitUntil ([&] { return phaser.getSyncedRateKnob().isVisible(); }));
    EXPECT_FALSE (phaser.getHertzRateKnob().isVisible());
    EXPECT_TRUE (phaser.getSyncedRateKnob().isVisible());
    // Now the note head covers the point, drawn white.
    EXPECT_TRUE (editortest::isNear (editortest::snapshot (phaser).getPixelAt (inNoteHead.x, inNoteHead.y), 0xffffffff));
}

} // namespace
