/*
 * Builds the tape page: six knobs in three rows of the EffectPage grid, with no watched choice
 * parameters, and paints captions for the flutter row and the wow row. The row with the wow's
 * variation and drift has no caption.
 */
#include "tarnel/editor/TapeWidget.h"

TapeWidget::TapeWidget (TarnelAudioProcessorEditor& owner)
    : EffectPage (owner,
                  { { "flutter_depth", "Depth", ValueFormat::percent, false, 70, 0 },
                    { "flutter_rate", "Rate", ValueFormat::preciseHertz, false, 140, 0 },
                    { "wow_depth", "Depth", ValueFormat::percent, false, 70, 75 },
                    { "wow_rate", "Rate", ValueFormat::preciseHertz, false, 140, 75 },
                    { "wow_var", "Var", ValueFormat::percent, false, 70, 150 },
                    { "wow_drift", "Drift", ValueFormat::percent, false, 140, 150 } },
                  {})
{
}

void TapeWidget::paint (juce::Graphics& g)
{
    // In the empty cells left of each row's depth knob.
    setCaptionStyle (g);
    // Each caption's cell is its row's depth knob bounds moved left by one knob width, which is
    // the empty grid cell at the start of that row.
    g.drawText ("FLUTTER", findKnob ("flutter_depth")->getBounds().translated (-TarnelKnob::width, 0),
                juce::Justification::centred, true);
    g.drawText ("WOW", findKnob ("wow_depth")->getBounds().translated (-TarnelKnob::width, 0),
                juce::Justification::centred, true);
}
