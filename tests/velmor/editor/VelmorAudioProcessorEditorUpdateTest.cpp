/*
 * Checks that the editor window's refresh, toggleUIComponents, puts its child components into the
 * right state. Each test changes parameters through set or changes state on the processor's editor
 * link, then calls the refresh. It then compares visibility, bounds, toggle states, colours or
 * label text with a table of cases, looped under SCOPED_TRACE. One window is opened per test and
 * reused across its cases, so state carries over unless a case sets it again. Some tests render
 * audio blocks so that pending switches or response loads take effect, and they use settle to wait
 * for work posted to the message thread.
 */
#include "WindowTestSupport.h"

#include "velmor/engine/ImpulseResponseFixtures.h"

#include <thread>

namespace
{

using namespace windowtest;

using VelmorAudioProcessorEditorUpdates = WindowTest;

// Bounds and visibility of every child, to compare two states of the window.
std::vector<std::pair<Box, bool>> describeChildren (Editor& e)
{
    // Children are recorded in the order getChildren returns them, so two snapshots compare
    // position by position and a reordering counts as a change.
    std::vector<std::pair<Box, bool>> state;
    for (auto* child : e.getChildren())
        state.emplace_back (child->getBounds(), child->isVisible());
    return state;
}

// Loads a response file the way a host's processor does: the file is chosen, the next block
// starts its reload and the reload job finishes it here. Blocks go on while a reload before
// holds the next one off.
void loadResponse (VelmorAudioProcessor& processor, const juce::String& path)
{
    // 512 samples per block; the buffer below is stereo silence, so the render changes nothing but
    // the processor's pending work.
    constexpr int blockSize = 512;
    const auto& link = processor.editorLink();
    // The response's version is the only signal that a load finished; a new load must leave a
    // version different from this one.
    const auto before = link.response()->version;
    processor.setIRFile (path);
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    // At most 1000 rounds of one block plus one reload job. A load that never lands ends the loop
    // and fails the assertion below instead of hanging the test.
    for (int i = 0; i < 1000 && link.response()->version == before; ++i)
    {
        velmortest::render (processor, silence, blockSize);
        processor.runIRLoadJob();
    }
    // The path is streamed into the failure message so that a failed case names the file that did
    // not load.
    ASSERT_NE (link.response()->version, before) << path;
}

TEST_F (VelmorAudioProcessorEditorUpdates, EditModesShowPaletteSequencerAndMoveTheEditor)
{
    // One row per situation: the modes set in order, the sequencer's cell shape, then the expected
    // visibility, vertical positions and lit buttons.
    struct Case
    {
        std::vector<int> modes; // set one after the other
        bool paintShape;        // the sequencer's cell shape is a paint pattern
        bool palette, sequencerBar;
        int sequencerY, viewTop;
        bool paintLit, seqLit;
    };
    // Worked row { 1 }: the palette shows and the sequencer bar stays hidden at y 360. The view
    // starts at 350 and is 650 - 350 = 300 tall; the file selector sits 15 lower, at 365, and is
    // 285 tall.
    const Case cases[] = {
        { { 0 }, false, false, false, 310, 300, false, false },
        { { 1 }, false, true, false, 360, 350, true, false },
        { { 1, 2 }, false, true, false, 360, 350, true, false },  // paint patterns edited from paint mode
        { { 3 }, false, false, true, 310, 370, false, true },
        { { 3 }, true, true, true, 360, 420, false, true },       // palette and bar: the editor from 420
        { { 0, 2 }, false, true, false, 360, 350, false, false }, // from points mode Paint stays dark
        { { 3, 0 }, false, false, false, 310, 300, false, false },
    };
    // The window and link are shared by every row, so each row sets the shape and its modes again
    // rather than relying on the row before.
    auto& e = open();
    auto& link = processor.editorLink();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.modes) + (c.paintShape ? " paint shape" : ""));
        // The shape is set before the modes, so rows with paintShape false use RampDown.
        link.setSequencerShape (c.paintShape ? CellShape::PaintPattern : CellShape::RampDown);
        for (auto mode : c.modes)
            ASSERT_TRUE (editortest::setEditMode (link, mode)) << mode;
        // Only this call moves the components; checks made before it would still see the previous
        // row's layout.
        e.toggleUIComponents();

        EXPECT_EQ (e.paintToolWidget->isVisible(), c.palette);
        EXPECT_EQ (e.sequencerWidget->isVisible(), c.sequencerBar);
        // The bar's bounds are checked even when it is hidden, so its place follows the palette
        // either way.
        EXPECT_EQ (e.sequencerWidget->getBounds(), Box (10, c.sequencerY, 660, 60));
        EXPECT_EQ (e.view->getBounds(), Box (0, c.viewTop, 690, 650 - c.viewTop));
        EXPECT_EQ (e.fileSelector->getBounds(), Box (0, c.viewTop + 15, 690, 650 - c.viewTop - 15));
        EXPECT_TRUE (e.view->isVisible());
        EXPECT_EQ (e.paintButton.getToggleState(), c.paintLit);
        EXPECT_EQ (e.seqButton.getToggleState(), c.seqLit);
    }
}

// With the view collapsed, height and both constrainer limits become 315, so the window cannot be
// resized. Otherwise it may grow from 650 to 1300, while the width stays 690 to 1920 throughout.
TEST_F (VelmorAudioProcessorEditorUpdates, PatternEditorAndHeightFollowViewportModeAndBrowser)
{
    struct Case { float showViewport; int mode; bool browser; bool viewShown; int height, minHeight, maxHeight; };
    // Collapsed: Snap's bottom (300) + 15, pinned.
    const Case cases[] = {
        { 1, 0, false, true, 650, 650, 1300 },
        { 0, 0, false, false, 315, 315, 315 },
        { 0, 1, false, true, 650, 650, 1300 },
        { 0, 3, false, true, 650, 650, 1300 },
        { 0, 0, true, true, 650, 650, 1300 },
        { 1, 0, false, true, 650, 650, 1300 }, // back on: at least 650 again
    };
    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.showViewport) + " mode " + juce::String (c.mode) + (c.browser ? " browser" : ""));
        set ("showviewport", c.showViewport);
        // The mode is set on every row; rows 3 and 4 show that an edit mode other than 0 brings
        // the view back even with showviewport 0.
        ASSERT_TRUE (editortest::setEditMode (processor.editorLink(), c.mode));
        // An open browser also shows the view, as the fifth row expects.
        processor.editorLink().setPanelOpen (EditorLink::Panel::browser, c.browser);
        e.toggleUIComponents();

        EXPECT_EQ (e.view->isVisible(), c.viewShown);
        EXPECT_EQ (e.fileSelector->isVisible(), c.browser);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (e.getWidth(), 690);
        EXPECT_EQ (e.getConstrainer()->getMinimumHeight(), c.minHeight);
        EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), c.maxHeight);
        EXPECT_EQ (e.getConstrainer()->getMinimumWidth(), 690);
        EXPECT_EQ (e.getConstrainer()->getMaximumWidth(), 1920);
    }
}

TEST_F (VelmorAudioProcessorEditorUpdates, TriggerModeColoursAndShowsItsControls)
{
    // colour is the ARGB value that the combo box's arrow, text and outline colours must all
    // equal.
    struct Case { float trigger; juce::uint32 colour; bool audioControls, continuous; };
    const Case cases[] = {
        { 0, 0xff9ca7ff, false, false },
        { 1, 0xff00e672, false, true },
        { 2, 0xffffd42a, true, true },
        { 3, 0xff9ca7ff, false, false },
    };
    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.trigger);
        // The audio panel is reopened before every row because the refresh closes it whenever its
        // switch is hidden; the check on panelOpen below sees that effect.
        processor.editorLink().setPanelOpen (EditorLink::Panel::audio, true);
        set ("trigger", c.trigger);
        e.toggleUIComponents();
        // The three colour ids are each compared with the same expected colour.
        for (auto id : { juce::ComboBox::arrowColourId, juce::ComboBox::textColourId, juce::ComboBox::outlineColourId })
            EXPECT_EQ (e.triggerBox.findColour (id), juce::Colour (c.colour));
        EXPECT_EQ (e.algoBox.isVisible(), c.audioControls);
        EXPECT_EQ (e.audioPanelButton.isVisible(), c.audioControls);
        // The panel stays open only while its switch can be seen.
        EXPECT_EQ (processor.editorLink().panelOpen (EditorLink::Panel::audio), c.audioControls);
        EXPECT_EQ (e.audioWidget->isVisible(), c.audioControls);
        EXPECT_EQ (e.continuousButton.isVisible(), c.continuous);
    }
}

TEST_F (VelmorAudioProcessorEditorUpdates, RateDialShowsForFreeRateAndTheTopRowFlowsAfterIt)
{
    // Expected x positions of the top row: trigger label, trigger box, algorithm box and audio
    // panel button.
    struct Case { float sync; bool dial; int label, box, algo, panel; };
    const Case cases[] = {
        { 0, true, 270, 340, 425, 510 },  // dial right 265 + 5
        { 9, false, 215, 285, 370, 455 }, // 55 further left
        { 21, false, 215, 285, 370, 455 },
    };
    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sync);
        // sync 0 is the free rate. Both other values tried hide the dial, and every control then
        // moves 55 px left, for example 270 to 215.
        set ("sync", c.sync);
        e.toggleUIComponents();
        EXPECT_EQ (e.rateDial->isVisible(), c.dial);
        EXPECT_EQ (e.triggerLabel.getX(), c.label);
        EXPECT_EQ (e.triggerBox.getX(), c.box);
        EXPECT_EQ (e.algoBox.getX(), c.algo);
        EXPECT_EQ (e.audioPanelButton.getX(), c.panel);
    }
}

TEST_F (VelmorAudioProcessorEditorUpdates, DualModesChooseAndPlaceTheSecondKnobRow)
{
    // Expected x of each knob in the second row at y 160, with -1 for hidden ones.
    struct Case { bool dualSmooth, dualTension; int smooth, attack, release, tension, tensionAttack, tensionRelease; };
    // -1: hidden. Offset stays at 375; the row continues in steps of 75.
    const Case cases[] = {
        { false, false, 450, -1, -1, 525, -1, -1 },
        { false, true, 450, -1, -1, -1, 525, 600 },
        { true, false, -1, 450, 525, 600, -1, -1 },
        { true, true, -1, 450, 525, -1, 600, 675 },
    };
    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.dualSmooth) + juce::String ((int) c.dualTension));
        processor.editorLink().setDualSmooth (c.dualSmooth);
        processor.editorLink().setDualTension (c.dualTension);
        e.toggleUIComponents();
        // Knob and expected x are paired, so one loop checks every knob's visibility and, where
        // shown, its position.
        const std::pair<Rotary*, int> knobs[] = { { e.smoothKnob.get(), c.smooth }, { e.attackKnob.get(), c.attack },
                                                  { e.releaseKnob.get(), c.release }, { e.tensionKnob.get(), c.tension },
                                                  { e.tensionAttackKnob.get(), c.tensionAttack },
                                                  { e.tensionReleaseKnob.get(), c.tensionRelease } };
        for (auto [knob, x] : knobs)
        {
            // The knob's name goes into the failure message to tell the six pairs apart.
            EXPECT_EQ (knob->isVisible(), x >= 0) << knob->getName();
            if (x >= 0)
                EXPECT_EQ (knob->getPosition(), juce::Point<int> (x, 160)) << knob->getName();
        }
        // The reverse offset knob stays at 375 whether or not it is visible.
        EXPECT_EQ (e.revOffsetKnob->getPosition(), juce::Point<int> (375, 160));
    }
}

TEST_F (VelmorAudioProcessorEditorUpdates, SendViewAndEnvelopePanelPickTheirControls)
{
    struct Case { bool sendView, panelOpen; };
    const Case cases[] = { { false, false }, { false, true }, { true, false }, { true, true } };
    auto& e = open();
    auto& link = processor.editorLink();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.sendView) + juce::String ((int) c.panelOpen));
        // The send view switch is posted, so the posted messages must run before showingSend
        // reports the new state.
        link.showSendPatternAsync (c.sendView);
        ASSERT_TRUE (editortest::runPostedMessages());
        ASSERT_EQ (link.showingSend(), c.sendView);
        // Set after the view switch, so the refresh sees both together.
        processor.editorLink().setPanelOpen (EditorLink::Panel::envelope, c.panelOpen);
        e.toggleUIComponents();
        EXPECT_EQ (e.revOffsetKnob->isVisible(), ! c.sendView);
        EXPECT_EQ (e.sendOffsetKnob->isVisible(), c.sendView);
        EXPECT_EQ (e.reverbEnvelopeButton.isVisible(), ! c.sendView);
        EXPECT_EQ (e.reverbEnvelopeOnButton.isVisible(), ! c.sendView);
        EXPECT_EQ (e.sendEnvelopeButton.isVisible(), c.sendView);
        EXPECT_EQ (e.sendEnvelopeOnButton.isVisible(), c.sendView);
        // Both envelope buttons carry the panel's open state even when one of them is hidden.
        EXPECT_EQ (e.reverbEnvelopeButton.getToggleState(), c.panelOpen);
        EXPECT_EQ (e.sendEnvelopeButton.getToggleState(), c.panelOpen);
        // Only the envelope widget of the shown pattern appears, and only while the panel is open.
        EXPECT_EQ (e.reverbEnvelopeWidget->isVisible(), c.panelOpen && ! c.sendView);
        EXPECT_EQ (e.sendEnvelopeWidget->isVisible(), c.panelOpen && c.sendView);
    }
}

TEST_F (VelmorAudioProcessorEditorUpdates, EQPanelsTakeThePlaceOfTheKnobsTheyCover)
{
    // eqPanel 0 opens no EQ, 1 the post EQ, 2 the decay EQ; covered is the expected visibility of
    // the knobs an open panel replaces.
    struct Case { int eqPanel; bool post, decay, covered, gainSlider; };
    const Case cases[] = {
        { 0, false, false, true, true },
        { 1, true, false, false, true },
        { 2, false, true, false, false }, // the decay EQ hides the IR gain slider
    };
    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.eqPanel);
        processor.editorLink().setEqPanel (c.eqPanel);
        e.toggleUIComponents();
        EXPECT_EQ (e.postEQWidget->isVisible(), c.post);
        EXPECT_EQ (e.decayEQWidget->isVisible(), c.decay);
        EXPECT_EQ (e.eqButton.getToggleState(), c.post);
        EXPECT_EQ (e.decayButton.getToggleState(), c.decay);
        // The casts give every element the one type juce::Component*, which a braced list of
        // smart-pointer targets and a button's address needs in order to form an initializer list.
        for (juce::Component* covered : { (juce::Component*) e.lowcutKnob.get(), (juce::Component*) e.highcutKnob.get(),
                                          (juce::Component*) e.sendKnob.get(), (juce::Component*) e.reverbKnob.get(),
                                          (juce::Component*) e.irDisplay.get(), (juce::Component*) &e.highcutSlopeButton })
            EXPECT_EQ (covered->isVisible(), c.covered) << covered->getName();
        EXPECT_EQ (e.irGainSlider.isVisible(), c.gainSlider);
    }
}

TEST_F (VelmorAudioProcessorEditorUpdates, PanelsPairedKnobsAndLitButtonsFollowTheirSources)
{
    // Prepared before open so that the block rendered below can carry out the pattern switch.
    processor.prepareToPlay (48000.0, 64);
    auto& e = open();
    auto& link = processor.editorLink();
    // At opening the first pattern button is lit.
    EXPECT_TRUE (e.patternButtons[0]->getToggleState());

    set ("predelayusesync", 1);
    link.setBandsPanelShown (true);
    processor.editorLink().setPanelOpen (EditorLink::Panel::browser, true);
    e.toggleUIComponents();
    EXPECT_TRUE (e.predelaySyncKnob->isVisible());
    EXPECT_FALSE (e.predelayKnob->isVisible());
    EXPECT_TRUE (e.bandsWidget->isVisible());
    EXPECT_TRUE (e.fileSelector->isVisible());

    // The lit pattern button is the pattern in use; the radio group darkens the others. Not
    // playing, the switch comes with the next block.
    link.choosePattern (5);
    // One rendered block delivers the switch. Pattern number 5 becomes index 4, since numbers
    // count from 1 and indices from 0.
    velmortest::render (processor, velmortest::noise (2, 64, 1), 64);
    ASSERT_EQ (link.currentPatternIndex(), 4);
    e.toggleUIComponents();
    // Every one of the 12 buttons is checked, so a second lit button would fail.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (e.patternButtons[(size_t) i]->getToggleState(), i == 4) << i;

    // The same three switches turned back off must hide what they showed.
    set ("predelayusesync", 0);
    link.setBandsPanelShown (false);
    processor.editorLink().setPanelOpen (EditorLink::Panel::browser, false);
    e.toggleUIComponents();
    EXPECT_FALSE (e.predelaySyncKnob->isVisible());
    EXPECT_TRUE (e.predelayKnob->isVisible());
    EXPECT_FALSE (e.bandsWidget->isVisible());
    EXPECT_FALSE (e.fileSelector->isVisible());
}

TEST_F (VelmorAudioProcessorEditorUpdates, TrueStereoButtonShowsForAFourChannelResponseOnly)
{
    // The folder receives the WAV files written below; each test gets its own.
    irtest::ResponseFolder folder;
    struct Case { int channels; bool shown; };
    const Case cases[] = { { 4, true }, { 2, false }, { 1, false } };
    processor.prepareToPlay (44100.0, 512);
    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        // Each channel holds 64 samples of constant 0.1, so only the channel count differs between
        // rows.
        irtest::Channels channels ((size_t) c.channels, irtest::constant (64, 0.1f));
        loadResponse (processor, folder.writeWav ("r" + juce::String (c.channels) + ".wav", channels, 44100.0));
        // Both values are tried for each file: the button's visibility depends only on the channel
        // count, while its toggle follows tsenabled even when hidden.
        for (float enabled : { 1.0f, 0.0f })
        {
            set ("tsenabled", enabled);
            e.toggleUIComponents();
            EXPECT_EQ (e.trueStereoButton.isVisible(), c.shown);
            EXPECT_EQ (e.trueStereoButton.getToggleState(), enabled != 0.0f);
        }
        // The label's text is streamed on failure so that the actual summary can be seen.
        EXPECT_TRUE (e.irInfoLabel.getText().endsWith (", " + juce::String (c.channels) + "ch")) << e.irInfoLabel.getText();
    }
}

// The summary of the loaded response, at a host rate of 44.1 kHz: a stereo file
// of 88200 samples at 44.1 kHz lasts 2 s; a four-channel file of 24000 samples at 48 kHz lasts
// 0.5 s, resampled to 22050 samples.
TEST_F (VelmorAudioProcessorEditorUpdates, SummaryNamesTheLoadedResponse)
{
    irtest::ResponseFolder folder;
    struct Case { int channels, samples; double rate; const char* text; };
    const Case cases[] = {
        { 2, 88200, 44100.0, "2s, 44.1k, 2ch" },
        { 4, 24000, 48000.0, "0.50s, 48k->44.1k, 4ch" },
    };
    // The host rate of 44.1 kHz is set before opening, so the 48 kHz file is reported as
    // resampled.
    processor.prepareToPlay (44100.0, 512);
    auto& e = open();
    for (const auto& c : cases)
    {
        irtest::Channels channels ((size_t) c.channels, irtest::constant (c.samples, 0.1f));
        // Distinct file names per row keep the second load from reusing the first file.
        loadResponse (processor, folder.writeWav ("s" + juce::String (c.channels) + ".wav", channels, c.rate));
        e.toggleUIComponents();
        EXPECT_EQ (e.irInfoLabel.getText(), c.text);
    }
}

// The notice asks for a restart of playback after the reported latency changed while the host
// was playing (the audio trigger's look-ahead comes and goes with the "trigger" choice); it
// goes when playback stops. A change while stopped needs no restart.
TEST_F (VelmorAudioProcessorEditorUpdates, LatencyNoticeShowsFromAChangeWhilePlayingUntilTheStop)
{
    velmortest::ManualPlayHead playHead;
    // The play head is a local; it is detached at the end so that the processor keeps no pointer
    // to it after the test.
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 64);
    auto& e = open();
    // Each call renders one noisy 64-sample block through the play head, so the processor sees
    // whether the host is playing.
    auto block = [this, &playHead] { velmortest::render (processor, velmortest::noise (2, 64, 1), 64, {}, &playHead); };

    // Playing with no latency change yet: the notice must stay hidden.
    playHead.playing = true;
    block();
    settle();
    EXPECT_FALSE (e.latencyLabel.isVisible());

    // Trigger 2 changes the reported latency; the block rendered after it is when the processor
    // learns of the change while playing.
    set ("trigger", 2);
    block();
    // The notice and the host's latency come from two separate requests to the message thread.
    EXPECT_TRUE (settle ([&e] { return e.latencyLabel.isVisible(); }));
    EXPECT_TRUE (settle ([this] { return processor.getLatencySamples() != 0; }));
    // Another playing block must not clear the notice.
    block();
    settle();
    EXPECT_TRUE (e.latencyLabel.isVisible());

    // The first block seen as stopped clears the notice.
    playHead.playing = false;
    block();
    EXPECT_TRUE (settle ([&e] { return ! e.latencyLabel.isVisible(); }));

    // Trigger 0 brings the latency back to zero while stopped, so the notice stays hidden.
    set ("trigger", 0);
    block();
    EXPECT_TRUE (settle ([this] { return processor.getLatencySamples() == 0; }));
    settle();
    EXPECT_FALSE (e.latencyLabel.isVisible());
    processor.setPlayHead (nullptr);
}

TEST_F (VelmorAudioProcessorEditorUpdates, RunningTheRefreshTwiceChangesNothing)
{
    auto& e = open();
    auto& link = processor.editorLink();
    // Each setup runs on top of the state the earlier ones left, because neither the window nor
    // the link is reset between them; the first checks the state at opening.
    const std::function<void()> setups[] = {
        [] {},
        [this, &link] { set ("trigger", 2); link.setPanelOpen (EditorLink::Panel::audio, true); set ("sync", 0); },
        [&link] { EXPECT_TRUE (editortest::setEditMode (link, 3)); link.setEqPanel (2); link.setDualSmooth (false); },
        [this, &link] { set ("showviewport", 0); EXPECT_TRUE (editortest::setEditMode (link, 0));
                        link.showSendPatternAsync (true); EXPECT_TRUE (editortest::runPostedMessages());
                        link.setPanelOpen (EditorLink::Panel::envelope, true); },
    };
    for (const auto& setup : setups)
    {
        setup();
        e.toggleUIComponents();
        // The children and the window bounds after one refresh are the reference that the second
        // refresh must reproduce exactly.
        const auto once = describeChildren (e);
        const auto size = e.getBounds();
        e.toggleUIComponents();
        EXPECT_EQ (describeChildren (e), once);
        EXPECT_EQ (e.getBounds(), size);
    }
}

TEST_F (VelmorAudioProcessorEditorUpdates, ParameterChangesOnAnotherThreadRefreshTheWindowLater)
{
    auto& e = open();
    ASSERT_FALSE (e.algoBox.isVisible());
    // The parameter is changed from a thread other than the message thread, as host automation may
    // do.
    std::thread automation ([this] { set ("trigger", 2); });
    // Joined before the checks, so the change is certainly made by the time the window is
    // examined.
    automation.join();
    // Nothing is touched from that thread; the window's timer picks the change up.
    EXPECT_FALSE (e.algoBox.isVisible());
    EXPECT_TRUE (settle ([&e] { return e.algoBox.isVisible(); }));

    // A change message refreshes as well.
    processor.editorLink().setDualSmooth (false);
    // A change broadcast from the processor is the second path to a refresh; the link change alone
    // is not followed by a manual toggleUIComponents call.
    processor.sendChangeMessage();
    EXPECT_TRUE (settle ([&e] { return e.smoothKnob->isVisible(); }));
}

} // namespace
