/*
 * Builds the saturation page from EffectPage's knob list and a menu box for "dist_mode"; paint
 * draws that box's text, and refresh only repaints, so the box follows the parameter.
 */
#include "tarnel/editor/DistWidget.h"

DistWidget::DistWidget (TarnelAudioProcessorEditor& owner)
    : EffectPage (owner,
                  { { "dist_drive", "Drive", ValueFormat::percent, false, 70, 0 },
                    { "dist_trim", "Trim", ValueFormat::decibels, true, 140, 0 },
                    { "dist_color", "Color", ValueFormat::percent, false, 0, 75 },
                    { "dist_bias", "Bias", ValueFormat::percent, false, 70, 75 },
                    { "dist_dyn", "Dynam", ValueFormat::percent, false, 140, 75 } },
                  { "dist_mode" })
{
    findKnob ("dist_bias")->setTooltip ("Bias shifts the waveshaper curve producing odd harmonics.");
    addMenuBox (modeBox, { 0, 25, 70, 25 });
}

void DistWidget::refresh()
{
    repaint();
}

juce::String DistWidget::getModeText (int mode)
{
    // Any nonzero mode, not only 1, reads as "Tanh".
    return mode != 0 ? "Tanh" : "Tape";
}

void DistWidget::paint (juce::Graphics& g)
{
    paintMenuBox (g, modeBox, getModeText (choiceOf ("dist_mode")));
}
