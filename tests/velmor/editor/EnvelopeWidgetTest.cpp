/*
 * Tests the envelope-follower panels (reverb and send) over a real processor and, in one test,
 * over an EditorLinkRig. They check layout, knob bindings, parameter writes and colours. Many
 * changes do not take effect at once: a parameter write or a click leads to a job on the message
 * thread, so the tests pump messages with runMessagesUntil or runMessagesFor before checking. The
 * fixture's panels share one processor and link, so each test sets the state it relies on first.
 */
#include "EditorTestSupport.h"

#include "velmor/editor/EnvelopeWidget.h"
#include "velmor/processor/EditorLinkRig.h"

#include <thread>

namespace
{

using editortest::runMessagesFor;
using editortest::runMessagesUntil;
using velmortest::getParameter;
using velmortest::setParameter;

// Both panels as the window makes them: laid out for 325 pixels, at (300, 80, 325, 155).
class EnvelopeWidgetTest : public ::testing::Test
{
protected:
    // Both panels get the window's bounds and are made visible because the amount-to-on switch
    // acts only for a shown panel; AmountSwitchesTheFollowerWhileShown hides one to check exactly
    // that.
    EnvelopeWidgetTest()
    {
        for (auto* panel : { &reverbPanel, &sendPanel })
        {
            panel->setBounds (300, 80, 325, 155);
            panel->setVisible (true);
        }
    }

    // Chooses the panel by follower: true gives the send panel, false the reverb one. Tests loop
    // over both values so each check runs once per follower.
    EnvelopeWidget& panel (bool send) { return send ? sendPanel : reverbPanel; }
    // Builds a parameter ID from the follower's prefix and a suffix; for example, id (true, "amt")
    // gives "sendenvamt" and id (false, "on") gives "revenvon".
    static juce::String id (bool send, const char* suffix)
    {
        return juce::String (send ? "sendenv" : "revenv") + suffix;
    }

    // Declared first so the GUI framework is set up before the processor and panels, which are
    // built in declaration order, and is torn down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    // Must follow processor in declaration order because it is bound from it; the panels below
    // take this link.
    EditorLink& link = processor.editorLink();
    // The boolean picks the follower (false for reverb, true for send); 325 is the layout width w
    // that the Layout test's numbers come from.
    EnvelopeWidget reverbPanel { link, processor.parameters, false, 325 };
    EnvelopeWidget sendPanel { link, processor.parameters, true, 325 };
};

// With the layout width w = 325: sidechain at (w - 85, 8), monitor at (w - 50, 8), Auto at
// (w - 85, 43); the range from x 145, w - 235 wide, and its label under it ending at y 71.
TEST_F (EnvelopeWidgetTest, Layout)
{
    struct Case
    {
        juce::Component& component;
        juce::Rectangle<int> bounds;
    };
    auto& p = reverbPanel;
    // Worked from w = 325: the sidechain x is 325 - 85 = 240, the monitor x is 325 - 50 = 275, and
    // the range is 325 - 235 = 90 wide from x 145.
    const Case cases[] = {
        { p.thresholdKnob, { 0, 5, 80, 65 } },      { p.amountKnob, { 75, 5, 80, 65 } },
        { p.attackKnob, { 0, 83, 80, 65 } },        { p.holdKnob, { 75, 83, 80, 65 } },
        { p.releaseKnob, { 150, 83, 80, 65 } },     { p.sidechainButton, { 240, 8, 25, 25 } },
        { p.monitorButton, { 275, 8, 25, 25 } },    { p.autoButton, { 240, 43, 60, 25 } },
        { p.filterRange, { 145, 20, 90, 25 } },     { p.filterLabel, { 145, 46, 90, 25 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component.getBounds(), c.bounds) << c.component.getName();
}

TEST_F (EnvelopeWidgetTest, KnobsEditTheirFollowersParameters)
{
    for (const auto send : { false, true })
    {
        auto& p = panel (send);
        struct Case
        {
            Rotary& knob;
            const char* label;
            const char* suffix;
        };
        const Case cases[] = {
            { p.thresholdKnob, "Thresh", "thresh" }, { p.amountKnob, "Amount", "amt" },
            { p.attackKnob, "Attack", "atk" },       { p.holdKnob, "Hold", "hold" },
            { p.releaseKnob, "Release", "rel" },
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ (c.knob.getName(), c.label);
            EXPECT_EQ (c.knob.getParameter().getParameterID(), id (send, c.suffix));
        }
    }
}

// Turning the amount away from 0 switches the follower on, back to 0 switches it off; only
// the shown panel does this, and only for its own follower.
TEST_F (EnvelopeWidgetTest, AmountSwitchesTheFollowerWhileShown)
{
    for (const auto send : { false, true })
    {
        const auto on = id (send, "on"), amount = id (send, "amt");
        const auto otherOn = id (! send, "on");
        // Recorded so the test can show that switching this follower leaves the other follower's
        // switch untouched.
        const auto otherOnBefore = getParameter (processor, otherOn);

        setParameter (processor, amount, 0.3f);
        // The switch is applied later on the message thread, so messages are pumped until "on"
        // reads 1 instead of checking right after the write.
        ASSERT_TRUE (runMessagesUntil ([&] { return getParameter (processor, on) == 1.0f; })) << on;
        EXPECT_TRUE (panel (send).isEnvelopeOn());
        EXPECT_EQ (getParameter (processor, otherOn), otherOnBefore);

        setParameter (processor, amount, 0.0f);
        ASSERT_TRUE (runMessagesUntil ([&] { return getParameter (processor, on) == 0.0f; })) << on;
        EXPECT_FALSE (panel (send).isEnvelopeOn());

        // Once the panel is hidden, amount changes in either direction must leave "on" as it was;
        // the fixed 150 ms run gives any posted job time to run first.
        panel (send).setVisible (false);
        setParameter (processor, amount, 0.3f);
        runMessagesFor (150);
        EXPECT_EQ (getParameter (processor, on), 0.0f) << on;
        // "on" is set directly to 1 so that, if the hidden panel still reacted, the zero amount
        // that follows would visibly switch it off.
        setParameter (processor, on, 1.0f);
        setParameter (processor, amount, 0.0f);
        runMessagesFor (150);
        EXPECT_EQ (getParameter (processor, on), 1.0f) << on;
    }
}

// Host automation calls the listener on the audio thread; the switch still happens, later, on
// the message thread.
TEST_F (EnvelopeWidgetTest, AmountChangedOnAnotherThread)
{
    // The write comes from a second thread and is joined before checking. Right after it "on" is
    // still 0, because nothing has yet run on the message thread; pumping then brings the switch.
    std::thread automation ([this] { setParameter (processor, "revenvamt", -2.0f); });
    automation.join();
    EXPECT_EQ (getParameter (processor, "revenvon"), 0.0f);
    EXPECT_TRUE (runMessagesUntil ([&] { return getParameter (processor, "revenvon") == 1.0f; }));
}

TEST_F (EnvelopeWidgetTest, MonitorIsExclusive)
{
    // Starting from a third monitor source makes each click's effect distinguishable;
    // ChangeCounter counts the processor's change notifications.
    processor.setMonitor (Monitor::audioTrigger);
    velmortest::ChangeCounter changes (processor);

    sendPanel.monitorButton.triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return processor.getMonitor() == Monitor::sendFollower; }));
    EXPECT_NE (processor.getMonitor(), Monitor::reverbFollower);
    EXPECT_NE (processor.getMonitor(), Monitor::audioTrigger);
    EXPECT_TRUE (runMessagesUntil ([&] { return changes.count >= 1; }));

    // Clicking the reverb's button takes the monitor from the send follower, and a second click
    // switches it away from reverb without falling back to send.
    reverbPanel.monitorButton.triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return processor.getMonitor() == Monitor::reverbFollower; }));
    EXPECT_NE (processor.getMonitor(), Monitor::sendFollower);

    reverbPanel.monitorButton.triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return processor.getMonitor() != Monitor::reverbFollower; }));
    EXPECT_NE (processor.getMonitor(), Monitor::sendFollower);
}

// Over a rig, whose refresh request the test reads from the flag the audio side would take.
TEST_F (EnvelopeWidgetTest, SidechainAndAutoSwitchTheirFollowersFlags)
{
    // The rig supplies a link and parameter tree without a full processor; parametersDirty is the
    // flag the audio side would read to re-apply parameters.
    velmortest::EditorLinkRig rig;
    EnvelopeWidget rigReverbPanel { rig.link, rig.host.tree, false, 325 };
    EnvelopeWidget rigSendPanel { rig.link, rig.host.tree, true, 325 };
    for (const auto send : { false, true })
    {
        auto& clicked = send ? rigSendPanel : rigReverbPanel;
        auto sidechain = [&rig] (bool ofSend) { return rig.link.followerUsesSidechain (ofSend); };
        auto autoRelease = [&rig, send] { return rig.link.followerAutoRelease (send); };
        const auto sidechainBefore = sidechain (send), otherBefore = sidechain (! send);
        const auto autoBefore = autoRelease();

        clicked.sidechainButton.triggerClick();
        ASSERT_TRUE (runMessagesUntil ([&] { return sidechain (send) != sidechainBefore; }));
        EXPECT_EQ (sidechain (! send), otherBefore);

        // The followers take the flag when the audio thread re-applies the parameters.
        rig.parametersDirty = false;
        // The dirty flag was cleared just before this click, so seeing it set afterwards shows
        // that this Auto click raised the request.
        clicked.autoButton.triggerClick();
        ASSERT_TRUE (runMessagesUntil ([&] { return autoRelease() != autoBefore; }));
        EXPECT_TRUE (rig.parametersDirty.load());
        EXPECT_FALSE (clicked.autoButton.getToggleState()); // until the window refreshes
        // Reading the flags from the link again makes the toggle match the flipped value.
        clicked.updateButtons();
        EXPECT_EQ (clicked.autoButton.getToggleState(), ! autoBefore);
    }
}

//============================================================================== the range
// Above 1000 Hz: tenths of kilohertz, cut, without trailing zeros; else whole hertz, cut.
TEST (EnvelopeWidgetRangeText, FilterRangeLabelTexts)
{
    struct Case
    {
        double low, high;
        const char* text;
    };
    // Traced: 1550 becomes 1.55 kHz, cut to "1.5k"; 19999 gives "19.9k"; 999.9 is not above 1000,
    // so it is cut to whole hertz "999"; 1000.0 is not above 1000 either and stays "1000", while
    // 1001 gives "1k".
    const Case cases[] = {
        { 20.0, 20000.0, "20-20k Hz" },       { 240.0, 1500.0, "240-1.5k Hz" },
        { 1000.0, 1001.0, "1000-1k Hz" },     { 999.9, 1099.9, "999-1k Hz" },
        { 1550.0, 19999.0, "1.5k-19.9k Hz" }, { 20.7, 2000.0, "20-2k Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EnvelopeWidget::formatFilterRange (c.low, c.high), c.text) << c.low << " " << c.high;
}

TEST_F (EnvelopeWidgetTest, RangeStartsAtTheCutParameters)
{
    setParameter (processor, "sendenvlowcut", 300.0f);
    setParameter (processor, "sendenvhighcut", 5000.0f);
    // A panel built after the writes starts its range at the cut parameters; the label reads
    // "Filter" until the range changes.
    EnvelopeWidget fresh (link, processor.parameters, true, 325);
    EXPECT_EQ (fresh.filterRange.getMinValue(), 300.0);
    EXPECT_EQ (fresh.filterRange.getMaxValue(), 5000.0);
    EXPECT_EQ (fresh.filterLabel.getText(), "Filter");
}

// The parameters take whole hertz (their interval is 1).
TEST_F (EnvelopeWidgetTest, RangeWritesTheCutParameters)
{
    // With a synchronous notification the label shows the range at once, while the parameter
    // writes arrive via the message thread; 240.4 becomes 240, and the send follower's high cut
    // stays at 20000.
    reverbPanel.filterRange.setMinAndMaxValues (240.4, 1500.0, juce::sendNotificationSync);
    EXPECT_EQ (reverbPanel.filterLabel.getText(), "240-1.5k Hz");
    ASSERT_TRUE (runMessagesUntil ([&] { return getParameter (processor, "revenvhighcut") == 1500.0f; }));
    EXPECT_EQ (getParameter (processor, "revenvlowcut"), 240.0f);
    EXPECT_EQ (getParameter (processor, "sendenvhighcut"), 20000.0f);
}

TEST_F (EnvelopeWidgetTest, RangeFollowsTheCutParameters)
{
    setParameter (processor, "revenvlowcut", 120.0f);
    setParameter (processor, "revenvhighcut", 8000.0f);
    ASSERT_TRUE (runMessagesUntil ([&] { return reverbPanel.filterRange.getMaxValue() == 8000.0; }));
    EXPECT_EQ (reverbPanel.filterRange.getMinValue(), 120.0);
    EXPECT_EQ (reverbPanel.filterLabel.getText(), "Filter");
}

// Dragging the upper thumb below the lower one leaves both at the upper value; the label
// shows the range during the drag and "Filter" after it.
TEST_F (EnvelopeWidgetTest, DraggingTheUpperThumbBelowTheLowerOne)
{
    auto& range = reverbPanel.filterRange;
    range.setMinAndMaxValues (1000.0, 20000.0, juce::dontSendNotification);

    // A press near the right edge grabs thumb 2, the upper one; dragging it to x 0 takes it down
    // to the range minimum of 20 Hz and pushes the lower thumb there too.
    range.mouseDown (editortest::mouseAt (range, { range.getWidth() - 2, 12 }));
    ASSERT_EQ (range.getThumbBeingDragged(), 2);
    range.mouseDrag (editortest::mouseAt (range, { 0, 12 }));
    ASSERT_TRUE (runMessagesUntil ([&] { return reverbPanel.filterLabel.getText() == "20-20 Hz"; }));
    EXPECT_EQ (range.getMinValue(), 20.0);
    EXPECT_EQ (range.getMaxValue(), 20.0);

    range.mouseUp (editortest::mouseAt (range, { 0, 12 }));
    EXPECT_EQ (reverbPanel.filterLabel.getText(), "Filter");
    ASSERT_TRUE (runMessagesUntil ([&] { return getParameter (processor, "revenvhighcut") == 20.0f; }));
    EXPECT_EQ (getParameter (processor, "revenvlowcut"), 20.0f);
}

TEST_F (EnvelopeWidgetTest, RangeJobOfADeletedPanelDoesNothing)
{
    {
        // The range change posts a job, and the panel is destroyed before it runs; afterwards both
        // send cut parameters must still read 20 and 20000.
        EnvelopeWidget shortLived (link, processor.parameters, true, 325);
        shortLived.filterRange.setMinAndMaxValues (500.0, 600.0, juce::sendNotificationSync);
    }
    runMessagesFor (100);
    EXPECT_EQ (getParameter (processor, "sendenvlowcut"), 20.0f);
    EXPECT_EQ (getParameter (processor, "sendenvhighcut"), 20000.0f);
}

//============================================================================== drawing
// Inside the switched-on icons' plates, away from their glyphs: (287, 11) for the monitor,
// whose plate is (275.5, 8.5, 25, 25), and (252, 11) for the sidechain, plate (240.5, 8.5).
// The frame's top line runs along row 0, at half alpha over the panel colour.
TEST_F (EnvelopeWidgetTest, ColoursOfThePanels)
{
    // background is the panel colour under the frame's half-alpha top line; near allows 2 per
    // channel for anti-aliasing and blending.
    const juce::Colour background (0xff181818), inset (EnvelopeWidget::insetArgb);
    auto near = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
               && std::abs (a.getBlue() - b.getBlue()) <= 2;
    };

    struct Case
    {
        bool send, followerOn;
    };
    for (const auto c : { Case { false, true }, Case { false, false }, Case { true, true }, Case { true, false } })
    {
        const juce::Colour colour (c.send ? EnvelopeWidget::sendArgb : EnvelopeWidget::reverbArgb);
        processor.setMonitor (c.send ? Monitor::sendFollower : Monitor::reverbFollower);
        // Both sidechain flags are on so that, for either panel, the sidechain plate fills with
        // that follower's colour.
        link.setFollowerUsesSidechain (false, true);
        link.setFollowerUsesSidechain (true, true);
        setParameter (processor, id (c.send, "on"), c.followerOn ? 1.0f : 0.0f);

        const auto image = editortest::paintOf (panel (c.send));
        // When the follower is off, the monitor plate is the inset colour with the follower colour
        // at half alpha laid over it.
        const auto monitor = c.followerOn ? colour : inset.overlaidWith (colour.withAlpha ((juce::uint8) 0x80));
        EXPECT_TRUE (near (image.getPixelAt (287, 11), monitor)) << c.send << c.followerOn;
        EXPECT_TRUE (near (image.getPixelAt (252, 11), colour)) << c.send << c.followerOn;
        EXPECT_TRUE (near (image.getPixelAt (160, 0), background.overlaidWith (colour.withAlpha ((juce::uint8) 0x80))))
            << c.send;
    }
}

TEST_F (EnvelopeWidgetTest, SwitchedOffIconsAreOutlines)
{
    // With no monitor and the reverb's sidechain off, both plates sampled at their inner points
    // are the plain inset colour.
    processor.setMonitor (Monitor::none);
    link.setFollowerUsesSidechain (false, false);
    const auto image = editortest::paintOf (reverbPanel);
    EXPECT_EQ (image.getPixelAt (287, 11), juce::Colour (EnvelopeWidget::insetArgb));
    EXPECT_EQ (image.getPixelAt (252, 11), juce::Colour (EnvelopeWidget::insetArgb));
}

} // namespace
