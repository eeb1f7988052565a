/*
 * Draws a two-channel output meter. A timer repaints it, and each paint reads the processor's
 * published peaks, folds them into held levels and maps those onto a 60 dB scale as bar heights.
 * The ticks are drawn twice: first across the whole width in the scale colour, then clipped to
 * each bar in the on-bar colour, so a tick shows dark where it crosses a bar. paint itself updates
 * the held levels, so how fast the bars fall depends on how often the component repaints.
 */
#include "tarnel/editor/Meter.h"

#include "tarnel/engine/TarnelAudioProcessor.h"

#include "common/controls/CustomLookAndFeel.h"

#include <cmath>

namespace
{
constexpr float scaleDecibels = 60.0f;
constexpr float silentGain = 1.0e-9f;
constexpr float fullScaleGain = 1.0f; // 0 dB, the top of the scale
constexpr float boxCornerSize = 5.0f;
constexpr juce::uint32 boxArgb = 0xff1b1b1b;
constexpr juce::uint32 boxOutlineArgb = 0xff101010;
constexpr float labelFontHeight = 12.0f;
constexpr float labelHeight = 16.0f;
constexpr int barClipMargin = 2;
constexpr std::array<const char*, 4> tickLabels { "-6", "-18", "-30", "-42" };

// A peak of the last block as the meter takes it. An output that blew up to infinity shows as
// full scale, not as silence, but holds no more than full scale, so that the bar falls again
// once the output recovers; a level that is not a number would stay in the held level for
// good and counts as silence.
float levelOf (const std::atomic<float>& published)
{
    const auto level = published.load();
    if (std::isinf (level))
        return fullScaleGain;
    return std::isnan (level) ? 0.0f : level;
}

float held (float previous, float level)
{
    // A rise is taken at once. A fall moves only the fraction 1 - fallRetained of the way to the
    // new level on each paint, so after silence the held level shrinks by the factor fallRetained
    // per paint.
    return level > previous ? level : Meter::fallRetained * previous + (1.0f - Meter::fallRetained) * level;
}
} // namespace

float gainToMeterPosition (float gain)
{
    // silentGain keeps log10 away from 0. A gain of 0.5 is about -6 dB, so its position is 54/60 =
    // 0.9; 1.0 gives 1, 0.001 (-60 dB) gives 0, and anything quieter is clamped to 0.
    const auto decibels = 20.0f * std::log10 (juce::jmax (gain, silentGain));
    return juce::jlimit (0.0f, 1.0f, (decibels + scaleDecibels) / scaleDecibels);
}

void drawMeterScale (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                     const std::array<float, 4>& positions)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour (colour);
    for (const auto p : positions)
        if (2.0f * w > 0.0f)
            g.fillRect (x, (float) (int) (y + h - h * p), 2.0f * w, 1.0f);

    g.setFont (CustomLookAndFeel::getFont (labelFontHeight));
    for (size_t i = 0; i < positions.size(); ++i)
        g.drawText (tickLabels[i], juce::Rectangle<float> (x, y + h - h * positions[i] - labelHeight, 2.0f * w, labelHeight),
                    juce::Justification::centred, true);
}

void drawMeterBox (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> box (0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f),
                                      juce::jmax ((float) height - 1.0f, 0.0f));
    g.setColour (juce::Colour (boxArgb));
    g.fillRoundedRectangle (box, boxCornerSize);
    g.setColour (juce::Colour (boxOutlineArgb));
    g.drawRoundedRectangle (box, boxCornerSize, 1.0f);
}

Meter::Meter (TarnelAudioProcessor& owner) : processor (owner)
{
    // The tick positions are worked out once here and reused by every paint.
    for (size_t i = 0; i < tickGains.size(); ++i)
        tickPositions[i] = gainToMeterPosition (tickGains[i]);
    startTimer (repaintIntervalMs);
}

Meter::~Meter()
{
    stopTimer();
}

void Meter::timerCallback()
{
    repaint();
}

void Meter::paint (juce::Graphics& g)
{
    drawMeterBox (g, getWidth(), getHeight());

    // half is rounded up: an inner width of 27 gives 14, and 26 gives 13.
    const auto half = (float) std::ceil ((float) juce::jmax (getWidth() - 2 * inset, 0) / 2.0f);
    const auto plotH = (float) juce::jmax (getHeight() - 2 * inset, 0);
    const auto left = (float) inset, top = (float) inset;

    heldLevelLeft = held (heldLevelLeft, levelOf (processor.outputLevelLeft));
    heldLevelRight = held (heldLevelRight, levelOf (processor.outputLevelRight));
    const auto heightLeft = gainToMeterPosition (heldLevelLeft) * plotH;
    const auto heightRight = gainToMeterPosition (heldLevelRight) * plotH;

    const juce::Rectangle<float> scaleArea (left, top, half, plotH);
    drawMeterScale (g, scaleArea, juce::Colour (scaleArgb), tickPositions);

    const auto barWidth = juce::jmax (half - 1.0f, 0.0f);
    // Each bar is half - 1 wide, and the right one starts one pixel past half, which leaves a
    // 2-pixel gap between the bars.
    const juce::Rectangle<float> bars[] = {
        { left, top + plotH - heightLeft, barWidth, heightLeft },
        { half + left + 1.0f, top + plotH - heightRight, barWidth, heightRight },
    };

    g.setColour (juce::Colour (barArgb));
    for (const auto& bar : bars)
        if (bar.getHeight() > 0.0f)
            g.fillRect (bar);

    // Where a tick crosses a bar it shows dark.
    for (const auto& bar : bars)
    {
        if (bar.getHeight() <= 0.0f)
            continue;
        // Saving the state undoes each bar's clip before the next bar is drawn.
        juce::Graphics::ScopedSaveState saved (g);
        // The clip reaches barClipMargin pixels beyond each side of the bar, so the dark part of a
        // tick runs a little past the bar's edges.
        g.reduceClipRegion (bar.expanded ((float) barClipMargin, 0.0f).toNearestInt());
        drawMeterScale (g, scaleArea, juce::Colour (scaleOnBarArgb), tickPositions);
    }
}
