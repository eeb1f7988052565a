/*
 * Exercises the detector panel against a real processor and its editor link. Layout follows the
 * given width. Each knob is bound to one detector parameter. The sidechain and monitor buttons
 * change state held by the link and the processor, and those changes arrive through the message
 * loop, so the tests pump messages until they appear. The panel's buttons mirror that state back,
 * and work queued by a destroyed panel has no effect.
 */
#include "EditorTestSupport.h"

#include "velmor/editor/AudioWidget.h"

namespace
{

using editortest::runMessagesFor;
using editortest::runMessagesUntil;

class AudioWidgetTest : public ::testing::Test
{
protected:
    // Members are built in declaration order. The GUI initialiser comes first so the message
    // manager exists before the widget, and the link and widget must follow the processor they
    // refer to.
    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    EditorLink& link = processor.editorLink();
    AudioWidget widget { link, processor.parameters };
};

// The window's bounds for the panel: 500 x 150.
TEST_F (AudioWidgetTest, LayoutFollowsThePanelsRightEdge)
{
    struct Case
    {
        int width;
        int buttonX, displayWidth;
    };
    // The buttons sit 90 px in from the right edge, and the display leaves 10 px. At width 500 the
    // button x is 410 and the display width is 490. At width 5 the button x goes negative (-85),
    // but the display width stops at 0 instead of -5.
    for (const auto c : { Case { 500, 410, 490 }, Case { 800, 710, 790 }, Case { 5, -85, 0 } })
    {
        widget.setBounds (225, 85, c.width, 150);
        EXPECT_EQ (widget.sidechainButton.getBounds(), juce::Rectangle<int> (c.buttonX, 5, 90, 25)) << c.width;
        EXPECT_EQ (widget.monitorButton.getBounds(), juce::Rectangle<int> (c.buttonX, 35, 90, 25)) << c.width;
        EXPECT_EQ (widget.display.getBounds(), juce::Rectangle<int> (10, 75, c.displayWidth, 65)) << c.width;
    }
}

TEST_F (AudioWidgetTest, KnobsEditTheDetectorParameters)
{
    struct Case
    {
        Rotary& knob;
        const char* label;
        const char* parameterID;
        int x;
    };
    // Knobs step 70 px from x = 0 but are 80 px wide, so neighbours overlap by 10 px.
    const Case cases[] = {
        { widget.thresholdKnob, "Thres", "threshold", 0 },
        { widget.senseKnob, "Sense", "sense", 70 },
        { widget.lowCutKnob, "Low Cut", "lowcut", 140 },
        { widget.highCutKnob, "Hi Cut", "highcut", 210 },
        { widget.offsetKnob, "Offset", "offset", 280 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.knob.getName(), c.label);
        EXPECT_EQ (c.knob.getParameter().getParameterID(), c.parameterID);
        EXPECT_EQ (c.knob.getBounds(), juce::Rectangle<int> (c.x, 0, 80, 65)) << c.label;
    }
}

TEST_F (AudioWidgetTest, SidechainClickInvertsTheFlagAndTheToggle)
{
    // The flag starts false, so the first click must turn it on and the second off. Each change is
    // awaited because it lands on the message loop.
    for (const auto expected : { true, false })
    {
        widget.sidechainButton.triggerClick();
        ASSERT_TRUE (runMessagesUntil ([&] { return link.triggerUsesSidechain() == expected; }));
        EXPECT_EQ (widget.sidechainButton.getToggleState(), expected);
    }
}

// Only one monitor listens at a time: switching the trigger's on switches both followers' off.
TEST_F (AudioWidgetTest, MonitorIsExclusive)
{
    // Starting from a follower monitor shows that the click takes the monitor over rather than
    // adding to it.
    processor.setMonitor (Monitor::reverbFollower);
    velmortest::ChangeCounter changes (processor);

    widget.monitorButton.triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return processor.getMonitor() == Monitor::audioTrigger; }));
    EXPECT_NE (processor.getMonitor(), Monitor::reverbFollower);
    EXPECT_NE (processor.getMonitor(), Monitor::sendFollower);
    EXPECT_TRUE (runMessagesUntil ([&] { return changes.count >= 1; })); // the window refreshes the toggles on it

    widget.monitorButton.triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return processor.getMonitor() != Monitor::audioTrigger; }));
    EXPECT_EQ (processor.getMonitor(), Monitor::none); // switching off switches no other one on
}

TEST_F (AudioWidgetTest, UpdateButtonsMirrorsTheFlags)
{
    for (const auto state : { true, false })
    {
        link.setTriggerUsesSidechain (state);
        // State true pairs with no monitor, so both toggles are checked in both directions.
        processor.setMonitor (state ? Monitor::none : Monitor::audioTrigger);
        widget.updateButtons();
        EXPECT_EQ (widget.sidechainButton.getToggleState(), state);
        EXPECT_EQ (widget.monitorButton.getToggleState(), ! state);
    }
}

TEST_F (AudioWidgetTest, JobsOfADeletedPanelDoNothing)
{
    {
        AudioWidget shortLived { link, processor.parameters };
        // onClick runs the handler at once, whereas triggerClick only posts a click. This way the
        // handler's queued work is still pending when the panel is destroyed.
        shortLived.sidechainButton.onClick();
    }
    // Pumping for 50 ms gives any pending job time to run. The flag staying false shows it did
    // nothing.
    runMessagesFor (50);
    EXPECT_FALSE (link.triggerUsesSidechain());
}

} // namespace
