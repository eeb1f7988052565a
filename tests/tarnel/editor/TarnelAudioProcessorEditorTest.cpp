/*
 * Tests for the plugin's editor window, which is built by the fixture's open() or openOnScreen()
 * against a shared processor. They pin the fixed layout and stacking order, and which knobs, pages
 * and toggles show for each combination of processor tab fields and parameters. They also cover
 * the output gain label, real mouse clicks, and what must hold once a window closes: no posted
 * refresh or listener touches it, its menus go with it, and the shared default look and the global
 * scale are left right. The processor's leftTab, rightTab and eqPage fields are written directly,
 * so a test then calls toggleUIComponents() or settle() before it looks at the window.
 */
#include "TarnelEditorTestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <type_traits>

namespace
{

using namespace tarneleditortest;
using editortest::Mouse;

//============================================================================== layout
TEST_F (WindowTest, ChildrenAtTheirPlaces)
{
    // Every bounds below assumes this fixed 790 x 360 size; a resizable window would let them
    // drift.
    auto& w = open();
    EXPECT_EQ (w.getWidth(), 790);
    EXPECT_EQ (w.getHeight(), 360);
    EXPECT_FALSE (w.isResizable());

    // The preset box is centred: 790 / 2 - 105 = 290; the arrows and the save button are 25
    // wide on either side of it; the gain slider ends 15 from the right edge, its label 5 to its
    // left; the meter's right edge is 15 from the window's; the EQ pages are 360 - 60 high.
    struct Case
    {
        const char* what;
        const juce::Component& child;
        juce::Rectangle<int> bounds;
    };
    // Rows that share bounds (pitch and frequency mix, the two EQ pages, saturation, tape and
    // phaser) are alternatives shown one at a time, as the visibility test checks.
    const Case cases[] = {
        { "about button", w.aboutButton, { 15, 0, 100, 35 } },
        { "settings button", w.settingsButton, { 110, 5, 25, 25 } },
        { "preset box", w.presetButton, { 290, 6, 210, 25 } },
        { "previous preset", w.prevPresetButton, { 265, 6, 25, 25 } },
        { "next preset", w.nextPresetButton, { 500, 6, 25, 25 } },
        { "save preset", w.savePresetButton, { 525, 6, 25, 25 } },
        { "gain label", w.outGainLabel, { 635, 8, 60, 20 } },
        { "gain slider", w.outGainSlider, { 700, 6, 75, 25 } },
        { "output meter", w.meter, { 750, 45, 25, 300 } },
        { "about overlay", w.about, { 0, 0, 790, 360 } },
        { "echo display", w.delayView, { 15, 55, 210, 100 } },
        { "delay panel", w.delayWidget, { 15, 160, 210, 75 } },
        { "Mix tab", w.mixTabButton, { 15, 245, 70, 20 } },
        { "Pan tab", w.panTabButton, { 85, 245, 70, 20 } },
        { "Pattern tab", w.patternTabButton, { 155, 245, 70, 20 } },
        // Over the top-right corner of the pan knobs: 15 + 70 - 15 and 85 + 70 - 15.
        { "dry sum toggle", w.panDrySumButton, { 70, 270, 20, 20 } },
        { "wet sum toggle", w.panWetSumButton, { 140, 270, 20, 20 } },
        { "duck meter", w.duckMeter, { 305, 245, 70, 20 } },
        { "pitch mix", w.pitchMixSlider, { 450, 244, 60, 22 } },
        { "frequency mix", w.freqMixSlider, { 450, 244, 60, 22 } },
        { "input EQ", w.inputEqWidget, { 525, 45, 210, 300 } },
        { "feedback EQ", w.feedbackEqWidget, { 525, 45, 210, 300 } },
        { "saturation", w.distWidget, { 525, 80, 210, 265 } },
        { "tape", w.tapeWidget, { 525, 80, 210, 265 } },
        { "lo-fi", w.lofiWidget, { 525, 45, 210, 300 } },
        { "phaser", w.phaserWidget, { 525, 80, 210, 265 } },
        { "right panel title", w.rightTabButton, { 525, 49, 100, 25 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.child.getBounds(), c.bounds) << c.what;
        // All these are direct children of the window, so their bounds are in window coordinates
        // and the click tests can use the same numbers.
        EXPECT_EQ (c.child.getParentComponent(), &w) << c.what;
    }

    // These buttons are fully transparent click areas. What the user sees at their place is
    // whatever is drawn beneath them, such as the sum glyphs that are checked pixel by pixel
    // further down.
    for (const auto* transparent : { &w.aboutButton, &w.settingsButton, &w.presetButton, &w.prevPresetButton,
                                     &w.nextPresetButton, &w.savePresetButton, &w.panDrySumButton,
                                     &w.panWetSumButton, &w.rightTabButton })
        EXPECT_EQ (transparent->getAlpha(), 0.0f) << transparent->getBounds().toString();

    EXPECT_EQ (w.outGainSlider.getComponentID(), "out_gain");
    EXPECT_EQ (w.pitchMixSlider.getComponentID(), "pitch_mix");
    EXPECT_EQ (w.freqMixSlider.getComponentID(), "freq_mix");
    for (const auto* slider : { &w.outGainSlider, &w.pitchMixSlider, &w.freqMixSlider })
    {
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearBar);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
    }
    EXPECT_TRUE (w.outGainSlider.getVelocityBasedMode());
    EXPECT_EQ (w.panDrySumButton.getTooltip(), "Sum channels or collapse when panning.");
    EXPECT_EQ (w.pitchMixSlider.getTooltip(), "Set the pitch shift mix amount");
    EXPECT_EQ (w.freqMixSlider.getTooltip(), "Set the frequency shifter mix amount");
    for (const auto* tab : { &w.mixTabButton, &w.panTabButton, &w.patternTabButton })
        EXPECT_EQ (tab->getComponentID(), "button-noborder");
}

TEST_F (WindowTest, KnobsAtTheirPlaces)
{
    auto& w = open();
    struct Case
    {
        const char* id;
        const char* label;
        int x, y;
    };
    // The order must match the window's knob list, which is compared index by index. Knobs that
    // share a slot, such as mix, pan_dry and swing at (15, 270), belong to different left tabs or
    // modes, so only one of them shows at a time.
    const Case cases[] = {
        { "mix", "Mix", 15, 270 },         { "feedback", "Feedbk", 85, 270 },  { "haas_width", "Width", 155, 270 },
        { "pipo_width", "Width", 155, 270 }, { "pan_dry", "Dry", 15, 270 },    { "pan_wet", "Wet", 85, 270 },
        { "stereo", "Stereo", 155, 270 },  { "swing", "Swing", 15, 270 },      { "feel", "Feel", 85, 270 },
        { "accent", "Accent", 155, 270 },  { "diff_amt", "Amount", 235, 80 },  { "diff_size", "Size", 235, 155 },
        { "mod_depth", "Depth", 305, 80 }, { "mod_rate", "Rate", 305, 155 },   { "dist_pre", "Pre", 375, 80 },
        { "dist_post", "Post", 375, 155 }, { "tape_amt", "Tape", 445, 80 },    { "pitch_shift", "Pitch", 445, 155 },
        { "freq_shift", "Freq", 445, 155 }, { "duck_thres", "Thresh", 235, 270 }, { "duck_amt", "Amount", 305, 270 },
        { "duck_atk", "Atk", 375, 270 },   { "duck_rel", "Rel", 445, 270 },
    };
    // This is an ASSERT so that a size mismatch stops the test before w.knobs is indexed past its
    // end.
    ASSERT_EQ (w.knobs.size(), std::size (cases));
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        auto& knob = *w.knobs[i];
        EXPECT_EQ (knob.getParameter().getParameterID(), c.id);
        EXPECT_EQ (knob.getName(), c.label) << c.id;
        EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (c.x, c.y, 70, 75)) << c.id;
        // Looking a knob up by its parameter ID must give the very same object. An unknown ID
        // gives nullptr, as the line after the loop shows.
        EXPECT_EQ (w.findKnob (c.id), &knob);
    }
    EXPECT_EQ (w.findKnob ("no_such_knob"), nullptr);
}

TEST_F (WindowTest, LaterChildrenLieAbove)
{
    auto& w = open();
    // getComponentAt finds nothing in a component that is not visible, so the window is shown
    // before the hit tests below.
    w.setVisible (true);
    const auto index = [&w] (juce::Component& child) { return w.getIndexOfChildComponent (&child); };

    // A higher child index is painted later and hit-tested first, so the hidden-when-closed
    // overlay is last in order to cover everything.
    EXPECT_EQ (index (w.about), w.getNumChildComponents() - 1) << "the overlay covers everything";
    EXPECT_LT (index (w.meter), index (w.about));
    EXPECT_LT (index (w.mixTabButton), index (w.patternTabButton));
    EXPECT_LT (index (w.patternTabButton), index (w.panTabButton));
    // The sum toggles overlap the top-right corner of the pan knobs, so they must lie above those
    // knobs but below the middle block that comes after them.
    EXPECT_GT (index (w.panDrySumButton), index (*w.findKnob ("pan_dry")));
    EXPECT_LT (index (w.panDrySumButton), index (*w.findKnob ("diff_amt")));
    for (auto* page : std::initializer_list<juce::Component*> { &w.inputEqWidget, &w.feedbackEqWidget, &w.distWidget,
                                                                 &w.tapeWidget, &w.lofiWidget, &w.phaserWidget })
        EXPECT_GT (index (w.rightTabButton), index (*page));

    // A click on the painted panel title reaches the title's button, not the EQ page under it.
    for (const auto rightTab : { 0, 3 })
    {
        // Right tabs 0 (an EQ page) and 3 (lo-fi) both show a page starting at y 45. The point
        // (530, 60) lies in that page and also in the title button at (525, 49, 100, 25), so it
        // tests the stacking order.
        processor->rightTab = rightTab;
        w.toggleUIComponents();
        EXPECT_EQ (w.getComponentAt (530, 60), &w.rightTabButton) << rightTab;
    }
    // The about overlay covers (20, 20) too, but while it is hidden the hit falls through to the
    // about button.
    EXPECT_EQ (w.getComponentAt (20, 20), &w.aboutButton);
}

//============================================================================== visibility
TEST_F (WindowTest, VisibilityFollowsTabsModesAndPages)
{
    auto& w = open();
    // The middle block, around the shifter knob of the mode in use.
    const juce::StringArray middleBefore { "diff_amt", "diff_size", "mod_depth", "mod_rate", "dist_pre", "dist_post", "tape_amt" };
    const juce::StringArray middleAfter { "duck_thres", "duck_amt", "duck_atk", "duck_rel" };

    struct Case
    {
        int leftTab, mode, shifter, rightTab, eqPage;
        juce::StringArray leftKnobs;
        const char* shifterKnob;
        const juce::Component* page;
    };
    // Modes 0 and 2 show haas_width, and modes 1 and 3 show pipo_width. Right tab 0 shows the EQ
    // page given by eqPage. Tabs 1 to 4 show saturation, tape, lo-fi and phaser in that order.
    const Case cases[] = {
        { 0, 0, 0, 0, 0, { "mix", "feedback", "haas_width" }, "pitch_shift", &w.inputEqWidget },
        { 0, 1, 0, 0, 0, { "mix", "feedback", "pipo_width" }, "pitch_shift", &w.inputEqWidget },
        { 0, 2, 0, 0, 0, { "mix", "feedback", "haas_width" }, "pitch_shift", &w.inputEqWidget },
        // Classic ping-pong counts as ping-pong.
        { 0, 3, 0, 0, 0, { "mix", "feedback", "pipo_width" }, "pitch_shift", &w.inputEqWidget },
        { 1, 1, 0, 0, 1, { "pan_dry", "pan_wet", "stereo" }, "pitch_shift", &w.feedbackEqWidget },
        { 2, 0, 1, 1, 0, { "swing", "feel", "accent" }, "freq_shift", &w.distWidget },
        // Away from the equalizer neither EQ page shows, whatever the stored page.
        { 2, 3, 1, 2, 1, { "swing", "feel", "accent" }, "freq_shift", &w.tapeWidget },
        { 1, 0, 0, 3, 1, { "pan_dry", "pan_wet", "stereo" }, "pitch_shift", &w.lofiWidget },
        { 0, 0, 1, 4, 0, { "mix", "feedback", "haas_width" }, "freq_shift", &w.phaserWidget },
    };
    const juce::Component* pages[] = { &w.inputEqWidget, &w.feedbackEqWidget, &w.distWidget,
                                       &w.tapeWidget, &w.lofiWidget, &w.phaserWidget };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("left ") + juce::String (c.leftTab) + " mode " + juce::String (c.mode) + " shifter "
                      + juce::String (c.shifter) + " right " + juce::String (c.rightTab) + " page " + juce::String (c.eqPage));
        // The tab fields are plain processor state, so nothing on screen changes until
        // toggleUIComponents() recomputes the visibility.
        processor->leftTab = c.leftTab;
        processor->rightTab = c.rightTab;
        processor->eqPage = c.eqPage;
        setParameter (*processor, "mode", (float) c.mode);
        setParameter (*processor, "shifter_mode", (float) c.shifter);
        w.toggleUIComponents();

        auto expected = c.leftKnobs;
        expected.addArray (middleBefore);
        expected.add (c.shifterKnob);
        expected.addArray (middleAfter);
        EXPECT_EQ (visibleKnobs (w), expected);

        for (const auto* page : pages)
            EXPECT_EQ (page->isVisible(), page == c.page) << page->getBounds().toString();
        EXPECT_EQ (w.mixTabButton.getToggleState(), c.leftTab == 0);
        EXPECT_EQ (w.panTabButton.getToggleState(), c.leftTab == 1);
        EXPECT_EQ (w.patternTabButton.getToggleState(), c.leftTab == 2);
        EXPECT_EQ (w.panDrySumButton.isVisible(), c.leftTab == 1);
        EXPECT_EQ (w.panWetSumButton.isVisible(), c.leftTab == 1);
        EXPECT_EQ (w.pitchMixSlider.isVisible(), c.shifter == 0);
        EXPECT_EQ (w.freqMixSlider.isVisible(), c.shifter == 1);
        // These parts show on every tab and in every mode. The about overlay stays hidden until
        // its button is clicked.
        EXPECT_TRUE (w.delayView.isVisible() && w.delayWidget.isVisible() && w.meter.isVisible()
                     && w.duckMeter.isVisible() && w.rightTabButton.isVisible());
        EXPECT_FALSE (w.about.isVisible());
    }
}

TEST_F (WindowTest, FeelIsDimmedWhileReversed)
{
    auto& w = open();
    auto& feel = *w.findKnob ("feel");
    // Dimmed also while its tab is not shown.
    for (const auto leftTab : { 0, 2 })
    {
        processor->leftTab = leftTab;
        setParameter (*processor, "reverse", 1.0f);
        settle();
        // With reverse at 1, feel is drawn at half alpha. Alpha is held in 8 bits, so 0.5 comes
        // back as 128 / 255, about 0.502, which is why the tolerance is 1 / 255.
        EXPECT_NEAR (feel.getAlpha(), 0.5f, 1.0f / 255.0f) << leftTab; // alpha is kept in 8 bits
        setParameter (*processor, "reverse", 0.0f);
        settle();
        EXPECT_EQ (feel.getAlpha(), 1.0f) << leftTab;
    }
}

TEST_F (WindowTest, WatchedParametersRefreshTheWindow)
{
    auto& w = open();
    processor->leftTab = 0;
    // Changes made by the editor itself arrive on the message thread and post a refresh.
    setParameter (*processor, "mode", 1.0f);
    // The knob of mode 0 still shows right after the change, which proves the refresh is queued
    // rather than run inside the parameter callback.
    EXPECT_TRUE (w.findKnob ("haas_width")->isVisible()) << "posted, not run at once";
    settle();
    EXPECT_TRUE (w.findKnob ("pipo_width")->isVisible());

    // Host automation on another thread only raises a flag, which the window's timer takes.
    std::thread automation ([this] { setParameter (*processor, "shifter_mode", 1.0f); });
    // The thread is joined before the wait, so the only thing left to happen is the window's own
    // timer noticing the flag.
    automation.join();
    EXPECT_TRUE (editortest::waitUntil ([&w] { return w.findKnob ("freq_shift")->isVisible(); }));
    EXPECT_TRUE (w.freqMixSlider.isVisible());

    // Ten quick changes leave the state of the last one.
    for (int i = 0; i < 10; ++i)
        setParameter (*processor, "mode", (float) (i % 4));
    // Whatever a burst of changes queues, one settle must leave the knobs matching the last value
    // written.
    settle();
    EXPECT_TRUE (w.findKnob ("pipo_width")->isVisible()) << "mode 3 last";
}

TEST_F (WindowTest, AStateLoadRefreshesTheWindow)
{
    auto& w = open();
    // A state load changes two watched parameters and the preset name together. The window has to
    // follow it without a per-parameter refresh being triggered by the test.
    tarneltest::setState (*processor, tarneltest::stateText ({ { "shifter_mode", "1" }, { "mode", "1" } },
                                                             "version=\"1.2.3\" preset=\"Loaded\""));
    settle();
    EXPECT_TRUE (w.findKnob ("freq_shift")->isVisible());
    EXPECT_TRUE (w.findKnob ("pipo_width")->isVisible());
    EXPECT_EQ (processor->currentPresetName, "Loaded");
}

// The window lives in storage of the test's own, filled with a pattern once the window is gone:
// a posted refresh, a parameter listener or a change listener that still reached it would
// write into the pattern or jump through it, with or without a sanitizer watching.
TEST_F (WindowTest, ARefreshPostedBeforeTheWindowClosesDoesNothing)
{
    using Storage = std::aligned_storage_t<sizeof (TarnelAudioProcessorEditor), alignof (TarnelAudioProcessorEditor)>;
    // The pattern is only a fill byte. After the window is destroyed, any change to it shows that
    // something wrote to the freed object.
    constexpr unsigned char pattern = 0xa5;
    auto storage = std::make_unique<Storage>();
    // Placement new lets the test end the window's life while keeping its memory in hand. The
    // storage is freed later by the unique_ptr, without a second destructor call.
    auto* w = new (storage.get()) TarnelAudioProcessorEditor (*processor);
    settle();

    // These calls arm every path that could call back later: a direct parameter callback, a
    // change-listener callback, and an off-thread change that only raises a flag.
    w->parameterChanged ("mode", 1.0f);
    w->changeListenerCallback (processor.get());
    std::thread ([this] { setParameter (*processor, "shifter_mode", 1.0f); }).join();
    w->~TarnelAudioProcessorEditor();
    auto* const bytes = reinterpret_cast<unsigned char*> (storage.get());
    std::fill (bytes, bytes + sizeof (Storage), pattern);
    // This runs whatever was posted before the destructor, now aimed at the pattern-filled memory.
    settle();

    // Nor does the closed window still listen, on either thread, nor to state loads.
    setParameter (*processor, "mode", 2.0f);
    std::thread ([this] { setParameter (*processor, "reverse", 1.0f); }).join();
    tarneltest::setState (*processor, tarneltest::stateText ({ { "mode", "3" } }, "version=\"1.2.3\" preset=\"After\""));
    // Nothing is to happen, so there is nothing to wait for: this gives a timer that had
    // wrongly outlived the window a few ticks to show itself.
    editortest::pumpMessages (100);
    EXPECT_TRUE (std::all_of (bytes, bytes + sizeof (Storage), [] (unsigned char b) { return b == pattern; }));
}

//============================================================================== output gain label
TEST_F (WindowTest, GainLabelShowsTheValueWhileDragged)
{
    REQUIRE_DISPLAY();
    auto& w = openOnScreen();
    // The Mouse works in the slider's own coordinates. On the 75 x 25 slider, (37, 12) is about
    // its centre.
    Mouse sliderMouse (w.outGainSlider);
    EXPECT_EQ (w.outGainLabel.getText(), "Out");

    sliderMouse.press ({ 37, 12 });
    // While the slider is pressed, the label shows the current value, here the default of 0 dB, in
    // place of "Out".
    EXPECT_EQ (w.outGainLabel.getText(), "0.0 dB");
    sliderMouse.dragBy ({ 40, 0 });
    const auto gain = getParameter (*processor, "out_gain");
    EXPECT_GT (gain, 0.0f);
    // One decimal, halves away from zero.
    EXPECT_EQ (w.outGainLabel.getText(), juce::String (std::round (gain * 10.0f) / 10.0f, 1) + " dB");
    sliderMouse.release();
    EXPECT_EQ (w.outGainLabel.getText(), "Out");

    // Automation without a drag leaves the label alone.
    setParameter (*processor, "out_gain", -3.5f);
    settle();
    EXPECT_EQ (w.outGainLabel.getText(), "Out");
}

TEST_F (WindowTest, GainLabelTextWhileDragging)
{
    auto& w = open();
    struct Case
    {
        float gain;
        const char* text;
    };
    // The parameter moves in steps of 0.01 dB: -3.5 and -0.04 are on a step.
    const Case cases[] = { { -3.5f, "-3.5 dB" }, { 0.0f, "0.0 dB" }, { -0.04f, "0.0 dB" }, { 18.0f, "18.0 dB" } };
    // The drag callbacks are called directly, so this part needs no screen. Each value then
    // reaches the label through the parameter refresh.
    w.outGainSlider.onDragStart();
    for (const auto& c : cases)
    {
        setParameter (*processor, "out_gain", c.gain);
        settle();
        EXPECT_EQ (w.outGainLabel.getText(), c.text) << c.gain;
    }
    w.outGainSlider.onDragEnd();
    EXPECT_EQ (w.outGainLabel.getText(), "Out");
}

//============================================================================== clicks
TEST_F (WindowTest, SumTogglesFlipTheirParameterAndGlyph)
{
    REQUIRE_DISPLAY();
    auto& w = openOnScreen();
    // Left tab 1 is the pan tab, the only one where the sum toggles and their glyphs show.
    w.selectLeftTab (1);
    settle();

    // The filled circle of the dry glyph: centre (80, 280), disc at (cx - 2.5, cy - 5) 10 wide.
    const juce::Point<int> filledDisc { 83, 280 };
    EXPECT_TRUE (editortest::isNear (editortest::snapshot (w).getPixelAt (filledDisc.x, filledDisc.y), 0xff666666, 4));

    // (80, 280) lies inside the dry toggle's bounds (70, 270, 20, 20). The wet value is checked as
    // well, to show that one click moves only its own parameter.
    mouse->click ({ 80, 280 });
    settle();
    EXPECT_EQ (getParameter (*processor, "pan_dry_sum"), 1.0f);
    EXPECT_EQ (getParameter (*processor, "pan_wet_sum"), 0.0f);
    EXPECT_TRUE (editortest::isNear (editortest::snapshot (w).getPixelAt (filledDisc.x, filledDisc.y), 0xffff8080, 4));

    mouse->click ({ 80, 280 });
    settle();
    EXPECT_EQ (getParameter (*processor, "pan_dry_sum"), 0.0f);

    // (150, 280) falls in the wet toggle at (140, 270, 20, 20).
    mouse->click ({ 150, 280 });
    EXPECT_EQ (getParameter (*processor, "pan_wet_sum"), 1.0f);

    // On the other tabs neither the toggles nor their glyphs are there.
    w.selectLeftTab (0);
    settle();
    EXPECT_FALSE (w.panDrySumButton.isVisible());
    // (153, 280) is inside the wet glyph's disc, which the previous click lit. A wider tolerance
    // of 40 makes sure no trace of that colour remains.
    EXPECT_FALSE (editortest::isNear (editortest::snapshot (w).getPixelAt (153, 280), 0xffff8080, 40));
}

TEST_F (WindowTest, TabClicksSwitchTheLeftColumn)
{
    REQUIRE_DISPLAY();
    auto& w = openOnScreen();
    struct Case
    {
        juce::Point<int> at;
        int leftTab;
        const char* firstKnob;
    };
    // All clicks are at y 255, inside the tab row (y 245 to 265). x 120 hits Pan (85 to 155), x
    // 190 hits Pattern and x 50 hits Mix. The order changes the tab on every click.
    const Case cases[] = { { { 120, 255 }, 1, "pan_dry" }, { { 190, 255 }, 2, "swing" }, { { 50, 255 }, 0, "mix" } };
    for (const auto& c : cases)
    {
        mouse->click (c.at);
        EXPECT_EQ (processor->leftTab, c.leftTab);
        EXPECT_EQ (visibleKnobs (w)[0], c.firstKnob);
    }
}

TEST_F (WindowTest, TheTitleShowsTheAboutOverlayAndAClickHidesIt)
{
    REQUIRE_DISPLAY();
    auto& w = openOnScreen();
    // (40, 17) lies in the about button at (15, 0, 100, 35).
    mouse->click ({ 40, 17 });
    EXPECT_TRUE (w.about.isVisible());
    EXPECT_EQ (w.getComponentAt (400, 300), &w.about) << "over the whole window";
    const auto gain = getParameter (*processor, "out_gain");
    // (737, 18) lies on the gain slider at (700, 6, 75, 25). If the overlay let the click through,
    // out_gain would move.
    mouse->click ({ 737, 18 });
    EXPECT_FALSE (w.about.isVisible());
    EXPECT_EQ (getParameter (*processor, "out_gain"), gain) << "the click stops at the overlay";
}

TEST_F (WindowTest, TheRightPanelTitleOpensItsMenu)
{
    REQUIRE_DISPLAY();
    auto& w = openOnScreen();
    // (560, 60) lies in the panel title button at (525, 49, 100, 25). The menu it opens counts as
    // one modal component.
    mouse->click ({ 560, 60 });
    ASSERT_TRUE (editortest::waitForModalComponents (1));
    // dismissAllActiveMenus returns true only if it closed a menu, so this also confirms that the
    // open component was a popup menu.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE (editortest::waitForModalComponents (0));
    settle();
    EXPECT_EQ (processor->rightTab, 0) << "dismissed: nothing chosen";
}

//============================================================================== lifetime
// The host closes the window while one of its menus is open: the menu goes with it, before the
// look it is drawn with, and none stays on the screen waiting for a click.
TEST_F (WindowTest, EveryMenuClosesWithItsWindow)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        const char* name;
        // Each entry opens one menu, either by a real click on its button or by a direct call
        // where there is no plain button.
        std::function<void (TarnelAudioProcessorEditor&, editortest::Mouse&)> open;
    };
    const Case cases[] = {
        { "presets menu", [] (auto& w, auto& m) { m.click (w.presetButton.getBounds().getCentre()); } },
        { "settings menu", [] (auto& w, auto& m) { m.click (w.settingsButton.getBounds().getCentre()); } },
        { "right panel menu", [] (auto& w, auto& m) { m.click (w.rightTabButton.getBounds().getCentre()); } },
        { "delay mode menu", [] (auto& w, auto&) { w.delayWidget.showModeMenu(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& w = openOnScreen();
        c.open (w, *mouse);
        ASSERT_TRUE (editortest::waitForModalComponents (1));

        // As the host closes the view: the window goes, then the editor.
        mouse.reset();
        shown.reset();
        window.reset();
        // The count must already be zero right after the resets, not after pumping messages, so no
        // menu outlives its window even briefly.
        EXPECT_EQ (editortest::openModalComponents(), 0);

        // Whatever became of it, none is left over for the next case.
        ASSERT_TRUE (editortest::waitUntil ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); }));
    }
}

TEST_F (WindowTest, ClosingOneOfTwoWindowsLeavesTheOthersLook)
{
    // Both close orders are run, so the shared default look must survive whichever window goes
    // first.
    for (const auto closeFirstOpenedFirst : { true, false })
    {
        SCOPED_TRACE (closeFirstOpenedFirst ? "first closed first" : "second closed first");
        auto first = std::make_unique<TarnelAudioProcessorEditor> (*processor);
        auto second = std::make_unique<TarnelAudioProcessorEditor> (*processor);
        auto& closing = closeFirstOpenedFirst ? first : second;
        auto& staying = closeFirstOpenedFirst ? second : first;

        closing.reset();
        // While any window is open, the framework default stays the window's own look, and that is
        // the look the remaining window still uses.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &staying->getLookAndFeel());
        EXPECT_NE (dynamic_cast<TarnelLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

        staying.reset();
        // The check uses the broader CustomLookAndFeel type, so no custom look of any kind may
        // remain as the default once the last window closes.
        EXPECT_EQ (dynamic_cast<CustomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
            << "back to the framework's own";
    }
}

TEST_F (WindowTest, TheScaleFromTheSettingsIsKeptWithinOneToTwo)
{
    struct Case
    {
        const char* stored;
        float applied;
    };
    // Finite values are clamped into [1, 2], so 5 gives 2 and 0.3 gives 1. NaN, both infinities
    // and text that is not a number all fall back to 1, so "inf" does not become 2.
    const Case cases[] = { { "1.5", 1.5f }, { "5", 2.0f }, { "0.3", 1.0f }, { "nan", 1.0f }, { "-inf", 1.0f },
                           { "inf", 1.0f }, { "words", 1.0f }, { "2", 2.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The settings file is written before the processor and window are made, so this case's
        // value is the one they find.
        auto settings = tarneltest::settingsFile (config);
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                "  <VALUE name=\"scale\" val=\"")
                                  + c.stored + "\"/>\n</PROPERTIES>\n");
        processor = std::make_unique<TarnelAudioProcessor>();
        open();
        EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.applied);
        window.reset();
        // The global scale belongs to the whole process, so it is reset to keep this case from
        // carrying into the next one or into other tests.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }
}

TEST_F (WindowTest, CreateEditorMakesThisWindow)
{
    // createEditor hands back a new editor, which the unique_ptr owns and deletes at the end of
    // the test.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    EXPECT_NE (dynamic_cast<TarnelAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_TRUE (processor->hasEditor());
}

} // namespace
