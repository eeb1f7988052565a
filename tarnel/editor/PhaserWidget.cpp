/*
 * Builds the phaser page from EffectPage's knob table and its list of watched choice parameters,
 * then places the path box and the small sync box, and keeps the two rate knobs in step with
 * "phaser_sync". refresh, the base class's hook, only reruns updateRateControls. paint draws the
 * path box's text, the "LFO" caption over the centre knob, and the sync icon inside the sync box's
 * button bounds.
 */
#include "tarnel/editor/PhaserWidget.h"

#include "tarnel/editor/PanelDrawing.h"

namespace
{
// The y shared by the centre, rate and depth knobs and by the sync box that sits in the rate
// knobs' corner.
constexpr int lfoRowY = 190;
constexpr int captionHeight = 30;
// The "phaser_sync" value for a free rate in Hz; any larger value is a tempo division.
constexpr int hertzSync = 0;
} // namespace

PhaserWidget::PhaserWidget (TarnelAudioProcessorEditor& owner)
    : EffectPage (owner,
                  { { "phaser_mix", "Mix", ValueFormat::percent, false, 70, 0 },
                    { "phaser_stereo", "Stereo", ValueFormat::percent, false, 140, 0 },
                    { "phaser_morph", "Morph", ValueFormat::percent, false, 70, 75 },
                    { "phaser_res", "Res", ValueFormat::percent, false, 140, 75 },
                    { "phaser_center", "Center", ValueFormat::hertz, false, 0, lfoRowY },
                    { "phaser_rate", "Rate", ValueFormat::preciseHertz, false, 70, lfoRowY },
                    { "phaser_rate_sync", "Rate", ValueFormat::parameterText, false, 70, lfoRowY },
                    { "phaser_depth", "Depth", ValueFormat::semitones, false, 140, lfoRowY } },
                  { "phaser_path", "phaser_sync" })
{
    // The path box spans the first column at the top of the page, beside the mix knob.
    addMenuBox (pathBox, { 0, 25, 70, 25 });
    // In the top-right corner of the rate knobs.
    addMenuBox (syncBox, { 125, lfoRowY, 15, 15 });
    // Run once here so the correct rate knob shows before any parameter change arrives.
    updateRateControls();
}

TarnelKnob& PhaserWidget::getHertzRateKnob() const
{
    // Both IDs are in the constructor's knob table, so findKnob finds each of them.
    return *findKnob ("phaser_rate");
}

TarnelKnob& PhaserWidget::getSyncedRateKnob() const
{
    return *findKnob ("phaser_rate_sync");
}

void PhaserWidget::refresh()
{
    updateRateControls();
}

void PhaserWidget::updateRateControls()
{
    const auto sync = choiceOf ("phaser_sync");
    getHertzRateKnob().setVisible (sync == hertzSync);
    getSyncedRateKnob().setVisible (sync > hertzSync);
    repaint();
}

juce::String PhaserWidget::getPathText (int path)
{
    // Any non-zero path reads "Post" and 0 reads "Feedbk", a shorter form of the menu's "Feedback"
    // that fits the box.
    return path != 0 ? "Post" : "Feedbk";
}

void PhaserWidget::paint (juce::Graphics& g)
{
    paintMenuBox (g, pathBox, getPathText (choiceOf ("phaser_path")));

    const auto centre = findKnob ("phaser_center")->getBounds();
    setCaptionStyle (g);
    // The caption fills the 30 pixels directly above the centre knob: with the knob at y 190, it
    // spans y 160 to 190.
    g.drawText ("LFO", centre.getX(), centre.getY() - captionHeight, centre.getWidth(), captionHeight,
                juce::Justification::centred, true);

    const auto sync = choiceOf ("phaser_sync");
    const auto icon = syncBox.button.getBounds().toFloat();
    if (sync == hertzSync)
        drawClockIcon (g, icon, juce::Colours::white);
    else
        drawNoteIcon (g, icon, (NoteKind) juce::jlimit (0, 2, sync - 1), juce::Colours::white);
}
