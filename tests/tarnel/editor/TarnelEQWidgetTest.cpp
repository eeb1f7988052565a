#include "PanelTestSupport.h"

#include "common/controls/EQDisplay.h"

#include <algorithm>
#include <cmath>

namespace
{

using namespace paneltest;
using controltest::HostLog;

class TarnelEQWidgetTest : public TarnelWindowTest
{
protected:
    TarnelEQWidget& input() { return window->inputEqWidget; }
    TarnelEQWidget& feedback() { return window->feedbackEqWidget; }

    static std::vector<MenuRow> rowsOf (const std::vector<EQMenuEntry>& entries)
    {
        std::vector<MenuRow> rows;
        for (const auto& entry : entries)
            rows.push_back ({ entry.id, entry.text, entry.ticked });
        return rows;
    }

    // Shows the input EQ in the window and aims the mouse at its display, once the display has
    // been painted on the screen (its handles are placed as they are painted).
    EQDisplay& showInputDisplay()
    {
        showRightTab (0);
        showWindow (input().getDisplay());
        auto& display = input().getDisplay();
        EXPECT_TRUE (waitUntil ([&display] { return display.isShowing() && ! display.getHandleBounds (0).isEmpty(); }));
        return display;
    }
};

TEST_F (TarnelEQWidgetTest, PagesEditTheirOwnParametersInDecibels)
{
    EXPECT_EQ (input().getFrequencyKnob (0).getParameter().getParameterID(), "inputeq_band1_freq");
    EXPECT_EQ (feedback().getGainKnob (3).getParameter().getParameterID(), "decayeq_band4_gain");
    EXPECT_EQ (feedback().getQKnob (1).getParameter().getParameterID(), "decayeq_band2_q");
    for (auto* panel : { &input(), &feedback() })
    {
        const auto& setup = panel->getSetup();
        EXPECT_EQ (setup.knobs.frequency, ValueFormat::hertz);
        EXPECT_EQ (setup.knobs.q, ValueFormat::oneDecimal);
        EXPECT_EQ (setup.knobs.gain, ValueFormat::decibels);
        EXPECT_EQ (juce::String (setup.look.gainLabels[0]), "+18");
        EXPECT_EQ (juce::String (setup.look.gainLabels[5]), "-18");
        EXPECT_EQ (panel->getDecayRateSlider(), nullptr);
    }
    setParameter (*processor, "decayeq_band2_gain", -3.25f);
    auto& gain = feedback().getGainKnob (1);
    gain.showValue = true;
    EXPECT_EQ (gain.getDisplayedText(), "-3.3 dB");
}

TEST_F (TarnelEQWidgetTest, Layout)
{
    auto& panel = input();
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (525, 45, 210, 300));
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &panel.getDisplay(), { 0, 35, 210, 150 } },      { &panel.getFrequencyKnob (2), { 0, 225, 70, 75 } },
        { &panel.getGainKnob (2), { 70, 225, 70, 75 } },   { &panel.getQKnob (2), { 140, 225, 70, 75 } },
        { &panel.getBandButton(), { 179, 0, 30, 30 } },    { &panel.inputPageButton, { 0, 200, 105, 20 } },
        { &panel.feedbackPageButton, { 105, 200, 105, 20 } },
    };
    for (const auto& [child, bounds] : cases)
        EXPECT_EQ (child->getBounds(), bounds);
    EXPECT_EQ (panel.getDisplay().getPlotArea(), juce::Rectangle<float> (5.0f, 5.0f, 200.0f, 140.0f));
    EXPECT_EQ (panel.inputPageButton.getComponentID(), "button-noborder");
}

TEST_F (TarnelEQWidgetTest, FirstPageButtonNamesWhereTheInputEQSits)
{
    const auto bothRead = [this] (const char* text)
    { return input().inputPageButton.getButtonText() == text && feedback().inputPageButton.getButtonText() == text; };
    automate (*processor, "eq_path", 1.0f);
    EXPECT_TRUE (waitUntil ([&] { return bothRead ("Output"); }));
    automate (*processor, "eq_path", 0.0f);
    EXPECT_TRUE (waitUntil ([&] { return bothRead ("Input"); }));
}

TEST_F (TarnelEQWidgetTest, PageButtonsSwitchThePanels)
{
    showRightTab (0);
    EXPECT_TRUE (input().inputPageButton.getToggleState());
    EXPECT_FALSE (input().feedbackPageButton.getToggleState());
    EXPECT_TRUE (feedback().feedbackPageButton.getToggleState());

    input().feedbackPageButton.triggerClick();
    ASSERT_TRUE (waitUntil ([this] { return processor->eqPage == 1; }));
    EXPECT_FALSE (input().isVisible());
    EXPECT_TRUE (feedback().isVisible());
    // Clicking never lights a page button by itself.
    EXPECT_FALSE (input().feedbackPageButton.getToggleState());

    // Runs the click posted to the message thread, after which nothing may have changed.
    feedback().feedbackPageButton.triggerClick();
    editortest::pumpMessages();
    EXPECT_EQ (processor->eqPage, 1);
    EXPECT_TRUE (feedback().feedbackPageButton.getToggleState());

    feedback().inputPageButton.triggerClick();
    ASSERT_TRUE (waitUntil ([this] { return processor->eqPage == 0; }));
    EXPECT_TRUE (input().isVisible());
}

TEST_F (TarnelEQWidgetTest, BandModeMenus)
{
    struct Case
    {
        const char* what;
        int band;
        std::function<void()> setUp;
        std::vector<MenuRow> panelRows, displayRows;
    };
    // Every band starts in mode 1 ("EQ"): a shelf at the ends, a peak in the middle.
    const Case cases[] = {
        { "band 1", 0, [] {},
          { { 2, "Low Shelf", true }, { 1, "Low Cut", false }, { 7, "Low Cut 6dB", false }, { 999, "Bypass", false } },
          { { 2, "Low Shelf", true }, { 1, "Low Cut", false }, { 7, "Low Cut 6dB", false }, { 100, "Bypass", false } } },
        { "band 2 bypassed", 1, [this] { setParameter (*processor, "inputeq_band2_bypass", 1.0f); },
          { { 6, "Peak", true }, { 5, "Band Pass", false }, { 999, "Bypass", true } },
          { { 6, "Peak", true }, { 5, "Band Pass", false }, { 100, "Bypass", true } } },
        // Mode 2 of a middle band runs as a peak: the panel ticks it as one, the display's menu
        // (which ticks by mode) ticks nothing.
        { "band 3 in mode 2", 2, [this] { setParameter (*processor, "inputeq_band3_mode", 2.0f); },
          { { 6, "Peak", true }, { 5, "Band Pass", false }, { 999, "Bypass", false } },
          { { 6, "Peak", false }, { 5, "Band Pass", false }, { 100, "Bypass", false } } },
        { "band 4 high cut 6 dB", 3, [this] { setParameter (*processor, "inputeq_band4_mode", 2.0f); },
          { { 4, "High Shelf", false }, { 3, "High Cut", false }, { 8, "High Cut 6dB", true }, { 999, "Bypass", false } },
          { { 4, "High Shelf", false }, { 3, "High Cut", false }, { 8, "High Cut 6dB", true }, { 100, "Bypass", false } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.setUp();
        input().getDisplay().updateFilters();
        input().selectBand (c.band);
        EXPECT_EQ (rowsOf (input().getBandModeMenuEntries()), c.panelRows);
        EXPECT_EQ (rowsOf (input().getDisplay().getBandMenuEntries (c.band)), c.displayRows);
    }
}

TEST_F (TarnelEQWidgetTest, PanelMenuChoices)
{
    auto& panel = input();
    panel.selectBand (0);
    panel.handleBandModeMenuResult (7);
    EXPECT_EQ (getParameter (*processor, "inputeq_band1_mode"), 2.0f);
    // Icon and curve follow at once.
    EXPECT_EQ (panel.getDisplay().getBandType (0), SVF::OnePoleHighPass);

    panel.selectBand (3);
    panel.handleBandModeMenuResult (8);
    EXPECT_EQ (getParameter (*processor, "inputeq_band4_mode"), 2.0f);
    EXPECT_EQ (panel.getDisplay().getBandType (3), SVF::OnePoleLowPass);

    panel.handleBandModeMenuResult (999);
    EXPECT_EQ (getParameter (*processor, "inputeq_band4_bypass"), 1.0f);
    panel.handleBandModeMenuResult (999);
    EXPECT_EQ (getParameter (*processor, "inputeq_band4_bypass"), 0.0f);

    HostLog log (*processor, parameter (*processor, "inputeq_band4_mode"));
    for (const auto ignored : { 0, 11, 33, 100 })
        panel.handleBandModeMenuResult (ignored);
    EXPECT_TRUE (log.entries.empty());
}

// "Bypass" in the panel's band-mode menu takes the band out of the drawn curve at once, and
// brings it back when chosen again. Band 2 as a +12 dB peak at its default 40 x 250^(1/3) =
// 252 Hz is the only band that is not flat: bypassed, the curve is 1 (0 dB) everywhere.
TEST_F (TarnelEQWidgetTest, BypassTakesTheBandOutOfTheCurve)
{
    auto& panel = input();
    auto& display = panel.getDisplay();
    setParameter (*processor, "inputeq_band2_gain", 12.0f);
    ASSERT_TRUE (waitUntil ([&] { return *std::max_element (display.getResponseCurve().begin(),
                                                            display.getResponseCurve().end()) > 3.0f; }));
    const auto withBand = display.getResponseCurve();

    panel.selectBand (1);
    panel.handleBandModeMenuResult (999);
    ASSERT_EQ (getParameter (*processor, "inputeq_band2_bypass"), 1.0f);
    for (const auto magnitude : display.getResponseCurve())
        ASSERT_NEAR (magnitude, 1.0f, 1.0e-3f) << "the curve is flat at once";

    panel.handleBandModeMenuResult (999);
    ASSERT_EQ (getParameter (*processor, "inputeq_band2_bypass"), 0.0f);
    EXPECT_EQ (display.getResponseCurve(), withBand);
}

TEST_F (TarnelEQWidgetTest, DisplayMenuChoices)
{
    auto& display = feedback().getDisplay();
    display.handleBandMenuResult (8, 3, false);
    EXPECT_EQ (getParameter (*processor, "decayeq_band4_mode"), 2.0f);
    display.handleBandMenuResult (5, 1, false);
    EXPECT_EQ (getParameter (*processor, "decayeq_band2_mode"), 0.0f);
    display.handleBandMenuResult (100, 1, false);
    EXPECT_EQ (getParameter (*processor, "decayeq_band2_bypass"), 1.0f);

    HostLog log (*processor, parameter (*processor, "decayeq_band1_mode"));
    display.handleBandMenuResult (11, 0, false);
    EXPECT_TRUE (log.entries.empty());
}

// A host change redraws the curve through the display's own job; paint only draws it.
TEST_F (TarnelEQWidgetTest, CurveFollowsHostChanges)
{
    auto& display = input().getDisplay();
    const auto flat = display.getResponseCurve();
    ASSERT_EQ (flat.size(), 200u);
    automate (*processor, "inputeq_band2_gain", 12.0f);
    ASSERT_TRUE (waitUntil ([&] { return display.getResponseCurve() != flat; }));
    const auto raised = display.getResponseCurve();
    ASSERT_EQ (raised.size(), 200u);
    EXPECT_GT (*std::max_element (raised.begin(), raised.end()), 3.0f);

    // Mode 2 of a middle band is drawn as the peak the processor runs (by way of the band pass
    // of mode 0, so that the wait sees the change).
    automate (*processor, "inputeq_band2_mode", 0.0f);
    ASSERT_TRUE (waitUntil ([&] { return display.getBandType (1) == SVF::BandPass; }));
    automate (*processor, "inputeq_band2_mode", 2.0f);
    ASSERT_TRUE (waitUntil ([&] { return display.getBandType (1) == SVF::Peak; }));
    EXPECT_EQ (display.getResponseCurve(), raised);
}

// A handle is 14 x 14 and half open: the last pixel column inside its right edge grabs it, the
// next one does not.
TEST_F (TarnelEQWidgetTest, HandlesAreFourteenPixelsWide)
{
    REQUIRE_DISPLAY();
    auto& display = showInputDisplay();
    const auto handle = display.getHandleBounds (1);
    ASSERT_EQ (handle.getWidth(), 14.0f);
    const auto y = (int) handle.getCentreY();
    const auto outside = (int) std::ceil (handle.getRight());

    mouse->press ({ outside, y });
    mouse->release();
    EXPECT_EQ (input().getSelectedBand(), 0);

    mouse->press ({ outside - 1, y });
    mouse->release();
    EXPECT_EQ (input().getSelectedBand(), 1);
}

TEST_F (TarnelEQWidgetTest, WheelNeverSendsValuesOutsideTheRange)
{
    REQUIRE_DISPLAY();
    auto& display = showInputDisplay();
    auto& q = parameter (*processor, "inputeq_band2_q");
    HostLog log (*processor, q);
    const auto centre = display.getHandleBounds (1).getCentre().roundToInt();

    const std::pair<float, float> cases[] = { { 0.98f, 1.0f }, { 1.0f, 1.0f }, { 0.02f, -1.0f }, { 0.0f, -1.0f } };
    for (const auto& [start, delta] : cases)
    {
        q.setValueNotifyingHost (start);
        mouse->wheel (centre, delta);
        EXPECT_NEAR (q.getValue(), delta > 0.0f ? 1.0f : 0.0f, 1.0e-6f) << start;
    }
    ASSERT_FALSE (log.values().empty());
    for (const auto value : log.values())
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;
}

TEST_F (TarnelEQWidgetTest, SpectrumOnlyWhileTheSettingIsOn)
{
    REQUIRE_DISPLAY();
    auto& display = showInputDisplay();
    processor->drawSpectrum = false;
    processor->analyserReady = true;
    // A host change reaches the curve in the display's next timer tick, the tick that would
    // also take the new audio: once the curve has moved, that tick has passed.
    const auto before = display.getResponseCurve();
    automate (*processor, "inputeq_band2_gain", 12.0f);
    ASSERT_TRUE (waitUntil ([&] { return display.getResponseCurve() != before; }));
    EXPECT_TRUE (processor->analyserReady.load()) << "no analysis while the setting is off";

    processor->drawSpectrum = true;
    EXPECT_TRUE (waitUntil ([this] { return ! processor->analyserReady.load(); }));
}

} // namespace
