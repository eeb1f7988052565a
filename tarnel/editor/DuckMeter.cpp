/*
 * Polls the processor's duck amount on a 16 ms timer and draws it as a bar growing from the left
 * inside the meter box.
 */
#include "tarnel/editor/DuckMeter.h"

#include "tarnel/editor/Meter.h"
#include "tarnel/engine/TarnelAudioProcessor.h"

DuckMeter::DuckMeter (TarnelAudioProcessor& owner) : processor (owner)
{
    startTimer (repaintIntervalMs);
}

DuckMeter::~DuckMeter()
{
    stopTimer();
}

void DuckMeter::timerCallback()
{
    repaint();
}

void DuckMeter::paint (juce::Graphics& g)
{
    drawMeterBox (g, getWidth(), getHeight());

    const auto reduction = processor.duckAmount.load();
    // The negated test also skips NaN; values above 1 are clamped to full width below.
    if (! (reduction > 0.0f))
        return;
    g.setColour (juce::Colour (barArgb));
    g.fillRect ((float) inset, (float) inset, (float) juce::jmax (getWidth() - 2 * inset, 0) * juce::jmin (reduction, 1.0f),
                (float) juce::jmax (getHeight() - 2 * inset, 0));
}
