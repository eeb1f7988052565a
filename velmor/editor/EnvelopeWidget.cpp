/*
 * Builds the panel for one envelope follower and keeps it in step with the parameter tree and the
 * EditorLink. The constructor lays out five knobs, two transparent buttons over icons that paint
 * draws, an Auto text button and a two-thumb band slider. It then registers for four parameters
 * and starts the timer last. parameterChanged only refreshes envelopeOn and raises atomic flags.
 * timerCallback drains those flags on the message thread: the amount may switch the on parameter,
 * the thumbs are resynced and the panel repaints. Button clicks write straight to the link and
 * announce the change, and paint reads the link back to fill or outline each icon.
 */
#include "velmor/editor/EnvelopeWidget.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ParameterWrite.h"
#include "common/controls/PostToComponent.h"
#include "common/controls/ValueText.h"
#include "velmor/engine/processor/EditorLink.h"

#include <cmath>

namespace
{

constexpr int knobWidth = 80, knobHeight = 65;
constexpr int iconButtonSize = 25, autoButtonWidth = 60, rowHeight = 25;
// rangeX and rangeY place the band slider in the top row, to the right of the amount knob; labelY
// puts its label in the gap between the knob rows.
constexpr int rangeX = 145, rangeY = 20, labelY = 46;
constexpr float cornerSize = 3.0f;
// A skew below 1 gives the low frequencies more of the track than a linear 20 Hz to 20 kHz scale
// would.
constexpr float rangeSkew = 0.5f;
// Shown while no thumb is dragged: the drag-end handler puts it back after applyFilterRange has
// shown the numbers.
const char* const idleLabelText = "Filter";
const juce::Colour accent (CustomLookAndFeel::velmorAccentArgb);

// Every parameter ID of the panel is this prefix plus a suffix; for example, the send panel's
// amount is "sendenv" + "amt" = "sendenvamt".
juce::String prefixFor (bool isSend)
{
    return isSend ? "sendenv" : "revenv";
}

// The result is dereferenced unchecked, so the ID must exist in the tree. The reference is to the
// tree's own atomic, so later loads see the current plain value.
const std::atomic<float>& rawValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID)
{
    return *parameters.getRawParameterValue (parameterID);
}

// A switched-on icon is a filled plate with the glyph cut out in the panel colour; a
// switched-off one is an outline around the glyph.
void drawIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool on,
               void (*drawGlyph) (juce::Graphics&, juce::Rectangle<float>, juce::Colour))
{
    g.setColour (colour);
    if (on)
    {
        g.fillRoundedRectangle (area, cornerSize);
        drawGlyph (g, area, juce::Colour (CustomLookAndFeel::panelBackgroundArgb));
    }
    else
    {
        g.drawRoundedRectangle (area, cornerSize, 1.0f);
        drawGlyph (g, area, colour);
    }
}

// Whole hertz up to 1000, tenths of kilohertz (cut, not rounded) above.
juce::String formatCutFrequency (double hertz)
{
    // For example, 1580 Hz gives trunc(15.8) = 15, then 1.5, before formatShortest. Exactly 1000
    // Hz is not above the limit and prints as the integer "1000"; 999.9 prints "999".
    if (hertz > 1000.0)
        return formatShortest (std::trunc (hertz / 100.0) / 10.0, 1) + "k";
    return juce::String ((juce::int64) std::trunc (hertz));
}

} // namespace

// The IDs must be built before amountKnob, which takes amountID. onParameter dereferences
// getParameter unchecked, so the "on", "amt", "lowcut" and "highcut" parameters must all exist for
// the chosen prefix.
EnvelopeWidget::EnvelopeWidget (EditorLink& editorLink, juce::AudioProcessorValueTreeState& tree, bool send,
                                int layoutWidth)
    : link (editorLink),
      parameters (tree),
      isSend (send),
      onID (prefixFor (send) + "on"),
      amountID (prefixFor (send) + "amt"),
      lowCutID (prefixFor (send) + "lowcut"),
      highCutID (prefixFor (send) + "highcut"),
      thresholdKnob (tree, prefixFor (send) + "thresh", "Thresh", ValueFormat::gainDecibels, false, accent),
      amountKnob (tree, amountID, "Amount", ValueFormat::percent, true, accent),
      attackKnob (tree, prefixFor (send) + "atk", "Attack", ValueFormat::attackTime, false, accent),
      holdKnob (tree, prefixFor (send) + "hold", "Hold", ValueFormat::holdTime, false, accent),
      releaseKnob (tree, prefixFor (send) + "rel", "Release", ValueFormat::releaseTime, false, accent),
      monitorChoice (send ? Monitor::sendFollower : Monitor::reverbFollower),
      onParameter (*tree.getParameter (onID)),
      onValue (rawValue (tree, onID)),
      amountValue (rawValue (tree, amountID)),
      lowCutValue (rawValue (tree, lowCutID)),
      highCutValue (rawValue (tree, highCutID))
{
    // Only these four feed the panel's own state (on flag, amount follow, thumbs), so they are the
    // only IDs parameterChanged ever receives.
    for (const auto* id : { &onID, &amountID, &lowCutID, &highCutID })
        parameters.addParameterListener (*id, this);
    // Read once before any callback arrives, so the first paint already dims or brightens the
    // monitor icon correctly.
    envelopeOn = onValue.load() != 0.0f;

    // Two rows at y 5 and y 83. The 80-pixel knobs step by 75, so neighbours overlap by 5 pixels.
    thresholdKnob.setBounds (0, 5, knobWidth, knobHeight);
    amountKnob.setBounds (75, 5, knobWidth, knobHeight);
    attackKnob.setBounds (0, 83, knobWidth, knobHeight);
    holdKnob.setBounds (75, 83, knobWidth, knobHeight);
    releaseKnob.setBounds (150, 83, knobWidth, knobHeight);
    for (auto* knob : { &thresholdKnob, &amountKnob, &attackKnob, &holdKnob, &releaseKnob })
        addAndMakeVisible (*knob);

    // The sidechain and monitor buttons are invisible click targets over icons the panel paints.
    sidechainButton.setTooltip ("Use sidechain as envelope input");
    // Both buttons hang off the right edge of layoutWidth. With 400 they sit at x 315 and x 350,
    // each 25 pixels square.
    sidechainButton.setBounds (layoutWidth - 85, 8, iconButtonSize, iconButtonSize);
    monitorButton.setTooltip ("Monitor envelope input");
    monitorButton.setBounds (layoutWidth - 50, 8, iconButtonSize, iconButtonSize);
    for (auto* button : { &sidechainButton, &monitorButton })
        button->setAlpha (0.0f);

    autoButton.setTooltip ("Toggle auto release mode");
    autoButton.setComponentID (CustomLookAndFeel::buttonStyle);
    // Placed under the sidechain button and 60 wide, so it ends at layoutWidth - 25, the right
    // edge of the monitor button (375 for a width of 400).
    autoButton.setBounds (layoutWidth - 85, 43, autoButtonWidth, rowHeight);
    // Only the reverb panel is recoloured. Its on-state text takes the panel background so that it
    // reads against the filled button; the send panel keeps the look-and-feel's colours.
    if (! isSend)
    {
        autoButton.setColour (juce::TextButton::buttonColourId, juce::Colour (reverbArgb));
        autoButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (reverbArgb));
        autoButton.setColour (juce::TextButton::textColourOffId, juce::Colour (reverbArgb));
        autoButton.setColour (juce::TextButton::textColourOnId, juce::Colour (CustomLookAndFeel::panelBackgroundArgb));
    }

    // The new flag is the negation of what the link reports now. The icon is drawn from the link
    // in paint, so this click does not repaint here.
    sidechainButton.onClick = [this] {
        link.setFollowerUsesSidechain (isSend, ! link.followerUsesSidechain (isSend));
        link.announceChange();
    };
    // Filled in paint only while link.monitor() equals this panel's monitorChoice. The two panels
    // pass different choices, so at most one of them shows it filled.
    monitorButton.onClick = [this] {
        link.toggleMonitor (monitorChoice);
        link.announceChange();
    };
    autoButton.onClick = [this] {
        // The followers take the flag when the audio thread next re-applies the parameters.
        link.setFollowerAutoRelease (isSend, ! link.followerAutoRelease (isSend));
        link.announceChange();
    };
    for (auto* button : { &sidechainButton, &monitorButton, &autoButton })
        addAndMakeVisible (*button);

    filterRange.setRange (minimumHz, maximumHz);
    filterRange.setSkewFactor (rangeSkew);
    // Holding Shift swaps the slider into velocity-sensitive dragging, with sensitivity 1,
    // threshold 1 and no offset.
    filterRange.setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    filterRange.setTooltip ("Frequency range of the envelope input signal");
    filterRange.setColour (juce::Slider::backgroundColourId, juce::Colour (rangeBackgroundArgb));
    filterRange.setColour (juce::Slider::trackColourId, juce::Colour (rangeTrackArgb));
    filterRange.setColour (juce::Slider::thumbColourId, accent);
    // The thumbs start at the stored cut values without notification, so building the panel does
    // not run applyFilterRange and write them back.
    filterRange.setMinAndMaxValues (lowCutValue.load(), highCutValue.load(), juce::dontSendNotification);
    // The width is clamped at 0 below a layoutWidth of 235. With 400 it is 165, ending at x 310, 5
    // pixels left of the sidechain button.
    filterRange.setBounds (rangeX, rangeY, juce::jmax (0, layoutWidth - 235), rowHeight);
    // Runs for every thumb move, including the asynchronous resend that applyFilterRange itself
    // issues when the thumbs cross.
    filterRange.onValueChange = [this] { applyFilterRange(); };
    filterRange.onDragEnd = [this] { filterLabel.setText (idleLabelText, juce::dontSendNotification); };
    addAndMakeVisible (filterRange);

    filterLabel.setText (idleLabelText, juce::dontSendNotification);
    filterLabel.setFont (CustomLookAndFeel::getFont (CustomLookAndFeel::fontHeight));
    filterLabel.setJustificationType (juce::Justification::centredBottom);
    // Same x and width as the range, moved down to labelY, with the text at the bottom centre.
    filterLabel.setBounds (filterRange.getBounds().withY (labelY));
    addAndMakeVisible (filterLabel);

    // Started only after every member the callback touches is set up; it polls about 30 times a
    // second.
    startTimer (pollIntervalMs);
}

EnvelopeWidget::~EnvelopeWidget()
{
    // Removes exactly the four listeners the constructor added.
    for (const auto* id : { &onID, &amountID, &lowCutID, &highCutID })
        parameters.removeParameterListener (*id, this);
}

// newValue is ignored: the on state is reloaded from its atomic whatever changed. Every change
// requests a repaint, because the monitor icon's brightness depends on envelopeOn.
void EnvelopeWidget::parameterChanged (const juce::String& parameterID, float)
{
    envelopeOn = onValue.load() != 0.0f;
    if (parameterID == amountID)
        amountChanged = true;
    else if (parameterID == lowCutID || parameterID == highCutID)
        rangeChanged = true;
    repaintPending = true;
}

void EnvelopeWidget::timerCallback()
{
    // The flag is cleared even while the panel is hidden. An amount change seen while hidden is
    // therefore dropped, and only changes made while the panel is visible switch the follower.
    if (amountChanged.exchange (false) && isVisible())
        followAmount();
    // While a thumb is dragged the range is ahead of the parameters it writes.
    if (filterRange.getThumbBeingDragged() < 0 && rangeChanged.exchange (false))
        filterRange.setMinAndMaxValues (lowCutValue.load(), highCutValue.load(), juce::dontSendNotification);
    if (repaintPending.exchange (false))
        repaint();
}

void EnvelopeWidget::followAmount()
{
    // Only two of the four cases write: amount 0 with the follower on writes 0, and a nonzero
    // amount with it off writes 1. The write re-enters parameterChanged for the on ID only, so it
    // sets no amount flag and cannot loop.
    const auto amountIsZero = amountValue.load() == 0.0f;
    const auto on = onValue.load() != 0.0f;
    if (amountIsZero == on)
        writeNormalised (onParameter, amountIsZero ? 0.0f : 1.0f);
}

// An ID missing from the tree is skipped. The hertz value goes through the parameter's own range
// to reach 0..1.
void EnvelopeWidget::setRangeParameter (const juce::String& parameterID, double hertz)
{
    if (auto* parameter = parameters.getParameter (parameterID))
        writeNormalised (*parameter, parameter->convertTo0to1 ((float) hertz));
}

void EnvelopeWidget::applyFilterRange()
{
    const auto low = filterRange.getMinValue(), high = filterRange.getMaxValue();
    // When the thumbs cross, for example min dragged to 500 past max at 400, both are set to 400.
    // The resulting handler call then has low = high = 400 and writes both parameters.
    if (high < low)
    {
        // The handler runs again with both at the upper value; the parameters wait for that.
        filterRange.setMinAndMaxValues (high, high, juce::sendNotificationAsync);
        return;
    }

    // low and high are captured by value and posted to the panel; the low cut is written before
    // the high cut. The label below is updated straight away.
    postToComponent (*this, [low, high] (EnvelopeWidget& panel) {
        panel.setRangeParameter (panel.lowCutID, low);
        panel.setRangeParameter (panel.highCutID, high);
    });
    filterLabel.setText (formatFilterRange (low, high), juce::dontSendNotification);
}

juce::String EnvelopeWidget::formatFilterRange (double low, double high)
{
    return formatCutFrequency (low) + "-" + formatCutFrequency (high) + " Hz";
}

// Only the Auto switch is a real toggle. The sidechain and monitor icons are painted, so they need
// the repaint to show the link's current state.
void EnvelopeWidget::updateButtons()
{
    autoButton.setToggleState (link.followerAutoRelease (isSend), juce::dontSendNotification);
    repaint();
}

void EnvelopeWidget::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    // The inset starts 1 pixel down and is 2 pixels shorter than the panel, clamped at 0 for tiny
    // heights.
    const auto innerHeight = juce::jmax (0.0f, (float) getHeight() - 2.0f);
    const juce::Colour colour (isSend ? sendArgb : reverbArgb);

    g.fillAll (juce::Colour (CustomLookAndFeel::panelBackgroundArgb));
    g.setColour (juce::Colour (insetArgb));
    g.fillRoundedRectangle (0.0f, 1.0f, w, innerHeight, cornerSize);
    // The outline is the panel colour at half alpha. Its half-pixel offset centres the 1-pixel
    // stroke on whole pixels.
    g.setColour (colour.withAlpha ((juce::uint8) 0x80));
    g.drawRoundedRectangle (0.5f, 0.5f, w, innerHeight, cornerSize, 1.0f);

    // The monitor icon dims while the follower is off; the sidechain icon does not.
    const auto monitorColour = colour.withAlpha ((juce::uint8) (envelopeOn ? 0xff : 0x80));
    // Both icons take the button bounds shifted half a pixel. Each is filled while its state in
    // the link is on and outlined otherwise.
    drawIcon (g, monitorButton.getBounds().toFloat().translated (0.5f, 0.5f), monitorColour, link.monitor() == monitorChoice,
              drawMonitorGlyph);
    drawIcon (g, sidechainButton.getBounds().toFloat().translated (0.5f, 0.5f), colour, link.followerUsesSidechain (isSend),
              drawSidechainGlyph);
}

void EnvelopeWidget::drawMonitorGlyph (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // For a 25-pixel square area, rx = 6.5 and ry = 9.5. The arc then centres at x + 12.5, y +
    // 16.5 and sweeps the upper half, from y + 7 at its top down to its ends at x + 6 and x + 19.
    const auto rx = juce::jmax (0.0f, w - 12.0f) / 2.0f, ry = juce::jmax (0.0f, h - 6.0f) / 2.0f;

    g.setColour (colour);
    juce::Path band;
    band.addCentredArc (x + 6.0f + rx, y + 7.0f + ry, rx, ry, 0.0f, -juce::MathConstants<float>::halfPi,
                        juce::MathConstants<float>::halfPi, true);
    g.strokePath (band, juce::PathStrokeType (1.5f));

    // Cups start 1 pixel below the middle (y + 13.5 for height 25) and are 6 tall. In a 25-pixel
    // area they span x + 5..8 and x + 17..20, under the arc's ends.
    const auto cupY = y + h / 2.0f + 1.0f;
    g.fillRoundedRectangle (x + 5.0f, cupY, 3.0f, 6.0f, cornerSize);
    g.fillRoundedRectangle (x + juce::jmax (0.0f, w - 10.0f) - 3.0f + 5.0f, cupY, 3.0f, 6.0f, cornerSize);
}

void EnvelopeWidget::drawSidechainGlyph (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto top = area.getY() + 6.0f;
    const auto bottom = top + juce::jmax (0.0f, area.getHeight() - 12.0f);

    juce::Path arrows;
    // Arrow shafts stand at one and two thirds of the width, x + 8.3 and x + 16.7 in a 25-pixel
    // area. Each runs from 6 pixels below the top to 6 above the bottom and has a 3-pixel head.
    for (const auto x : { area.getX() + area.getWidth() / 3.0f, area.getX() + 2.0f * area.getWidth() / 3.0f })
    {
        arrows.startNewSubPath (x, bottom);
        arrows.lineTo (x, top);
        arrows.startNewSubPath (x - 3.0f, top + 3.0f);
        arrows.lineTo (x, top);
        arrows.lineTo (x + 3.0f, top + 3.0f);
    }
    g.setColour (colour);
    g.strokePath (arrows, juce::PathStrokeType (1.0f));
}
