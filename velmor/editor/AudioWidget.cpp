/*
 * Builds and lays out the audio-trigger panel: five knobs in a row along the top, two switches at
 * the right edge, and the display below, filling the width left after its 10-px inset. The
 * switches' clicks go through postToComponent to toggleSidechain and toggleMonitor, which change
 * the processor's flags through the editor link. updateButtons then reads those flags back into
 * the switches.
 */
#include "velmor/editor/AudioWidget.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/PostToComponent.h"
#include "velmor/engine/processor/EditorLink.h"

namespace
{
constexpr int knobWidth = 80, knobHeight = 65, knobSpacing = 70;
const juce::Colour yellow (AudioWidget::audioTriggerArgb);
} // namespace

AudioWidget::AudioWidget (EditorLink& editorLink, juce::AudioProcessorValueTreeState& parameters)
    : thresholdKnob (parameters, "threshold", "Thres", ValueFormat::gainDecibels, false, yellow),
      senseKnob (parameters, "sense", "Sense", ValueFormat::percent, false, yellow),
      lowCutKnob (parameters, "lowcut", "Low Cut", ValueFormat::lowCutHertz, false, yellow),
      highCutKnob (parameters, "highcut", "Hi Cut", ValueFormat::highCutHertz, false, yellow),
      offsetKnob (parameters, "offset", "Offset", ValueFormat::offsetMilliseconds, true, yellow),
      display (editorLink, parameters),
      link (editorLink)
{
    // The knobs are 80 px wide but only 70 px apart, so each overlaps the next by 10 px: x = 0,
    // 70, 140, 210, 280.
    int x = 0;
    for (auto* knob : { &thresholdKnob, &senseKnob, &lowCutKnob, &highCutKnob, &offsetKnob })
    {
        knob->setBounds (x, 0, knobWidth, knobHeight);
        addAndMakeVisible (*knob);
        x += knobSpacing;
    }

    sidechainButton.setTooltip ("Use sidechain for transient detection");
    monitorButton.setTooltip ("Monitor signal used for transient detection");
    for (auto* button : { &sidechainButton, &monitorButton })
    {
        button->setComponentID (CustomLookAndFeel::buttonStyle);
        button->setColour (juce::TextButton::buttonColourId, yellow);
        button->setColour (juce::TextButton::buttonOnColourId, yellow);
        button->setColour (juce::TextButton::textColourOffId, yellow);
        // Both body colours are yellow; the text is yellow when the switch is off and the panel
        // colour when it is on.
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (CustomLookAndFeel::panelBackgroundArgb));
        button->setSize (buttonWidth, buttonHeight);
        addAndMakeVisible (*button);
    }
    // x = 0 is provisional: resized moves both switches to the right edge and keeps these y
    // positions.
    sidechainButton.setTopLeftPosition (0, sidechainButtonY);
    monitorButton.setTopLeftPosition (0, monitorButtonY);
    sidechainButton.onClick = [this] { postToComponent (*this, [] (AudioWidget& w) { w.toggleSidechain(); }); };
    monitorButton.onClick = [this] { postToComponent (*this, [] (AudioWidget& w) { w.toggleMonitor(); }); };

    // The width stays 0 until resized gives the display its real width.
    display.setBounds (displayX, displayY, 0, displayHeight);
    addAndMakeVisible (display);
    updateButtons();
}

void AudioWidget::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (CustomLookAndFeel::panelBackgroundArgb));
}

void AudioWidget::resized()
{
    for (auto* button : { &sidechainButton, &monitorButton })
        button->setTopLeftPosition (getWidth() - button->getWidth(), button->getY());
    // Clamped so that a panel narrower than 10 px gives the display a width of 0, not a negative
    // one.
    display.setSize (juce::jmax (0, getWidth() - displayX), display.getHeight());
}

void AudioWidget::updateButtons()
{
    // dontSendNotification keeps this refresh from reaching the buttons' listeners.
    sidechainButton.setToggleState (link.triggerUsesSidechain(), juce::dontSendNotification);
    monitorButton.setToggleState (link.monitor() == Monitor::audioTrigger, juce::dontSendNotification);
}

void AudioWidget::toggleSidechain()
{
    link.setTriggerUsesSidechain (! link.triggerUsesSidechain());
    // Refreshes the switches directly, unlike toggleMonitor, which relies on the window's change
    // message.
    updateButtons();
}

void AudioWidget::toggleMonitor()
{
    link.toggleMonitor (Monitor::audioTrigger);
    // The window refreshes its controls, these switches included, on the change message.
    link.announceChange();
}
