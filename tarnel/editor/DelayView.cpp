/*
 * Draws the delay's echo picture. readSettings gathers parameters and tempo into EchoSettings;
 * updatePicture runs computeEchoes only when those settings or the view's size differ from the
 * kept Picture; spanOf picks the time the width stands for; layOutBars turns taps into at most one
 * bar per channel, column and colour. paint draws the background, then the half-span tick with its
 * label, then the kept bars.
 */
#include "tarnel/editor/DelayView.h"

#include "tarnel/editor/PanelDrawing.h"
#include "tarnel/editor/TarnelAudioProcessorEditor.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ValueText.h"

#include <array>
#include <cmath>

namespace
{
constexpr float boxCornerSize = 5.0f;
constexpr float axisFontHeight = 13.0f;
constexpr float tickHeight = 13.0f;
constexpr int labelGap = 3, labelWidth = 50;
} // namespace

// "pan_dry_sum" changes nothing in the picture; it only repaints.
DelayView::DelayView (TarnelAudioProcessorEditor& owner)
    : window (owner),
      follower (owner.audioProcessor.parameters,
                { "reverse", "mode", "feedback", "sync_l", "sync_r", "rate_l", "rate_r", "rate_sync_l", "rate_sync_r",
                  "mix", "pan_dry", "pan_dry_sum", "pan_wet", "pan_wet_sum", "swing", "feel", "accent", "haas_width",
                  "pipo_width" },
                [this] { repaint(); })
{
}

float DelayView::valueOf (const char* parameterID) const
{
    const auto* value = window.audioProcessor.parameters.getRawParameterValue (parameterID);
    return value != nullptr ? value->load() : 0.0f;
}

EchoSettings DelayView::readSettings() const
{
    EchoSettings s;
    s.mode = (int) valueOf ("mode");
    s.feedback = valueOf ("feedback");
    s.reverse = valueOf ("reverse") != 0.0f;
    s.syncLeft = (int) valueOf ("sync_l");
    s.syncRight = (int) valueOf ("sync_r");
    s.timeLeft = valueOf ("rate_l");
    s.timeRight = valueOf ("rate_r");
    s.divisionLeft = (int) valueOf ("rate_sync_l");
    s.divisionRight = (int) valueOf ("rate_sync_r");
    s.mix = valueOf ("mix");
    s.panDry = valueOf ("pan_dry");
    s.panWet = valueOf ("pan_wet");
    s.panWetSum = valueOf ("pan_wet_sum") != 0.0f;
    s.swing = valueOf ("swing");
    s.feel = valueOf ("feel");
    s.accent = valueOf ("accent");
    s.haasWidth = valueOf ("haas_width");
    s.pipoWidth = valueOf ("pipo_width");
    const auto secondsPerBeat = window.audioProcessor.secondsPerBeat.load();
    // Anything but a tempo counts as none.
    s.secondsPerBeat = std::isfinite (secondsPerBeat) && secondsPerBeat > 0.0 ? secondsPerBeat : 0.0;
    return s;
}

float DelayView::spanOf (const Echoes& echoes)
{
    const auto lastTime = [] (const std::vector<EchoTap>& taps) { return taps.empty() ? 0.0f : taps.back().time; };
    // Never below shortestSpanSeconds, so an empty model or very short times still give a 0.25 s
    // axis and layOutBars never divides by zero.
    return std::max ({ shortestSpanSeconds, lastTime (echoes.left), lastTime (echoes.right) });
}

juce::String DelayView::axisLabel (float spanSeconds)
{
    const auto half = (double) spanSeconds / 2.0;
    // Half the span because the tick sits mid-plot: a span of 0.25 s gives 0.125 and "125ms", a
    // span of 2.5 s gives 1.25 and "1.25s".
    if (half < 1.0)
        return juce::String ((juce::int64) std::round (half * 1000.0)) + "ms";
    return formatShortest (half, 2) + "s";
}

std::vector<DelayView::Bar> DelayView::layOutBars (const Echoes& echoes, float span) const
{
    const auto width = getWidth();
    // The plot leaves plotInset (8 px) on each side, hence width - 16; a view narrower than that
    // plots into zero width.
    const auto plotW = (float) std::max (getWidth() - 16, 0);
    const auto plotH = (float) std::max (getHeight() - 16, 0);
    const auto centre = plotH / 2.0f + plotInset;

    // A bar can show only where it overlaps the view: from 3 px left of it to its right edge.
    const auto columns = (size_t) width + 3;
    std::vector<Bar> bars;
    for (const auto* taps : { &echoes.left, &echoes.right })
    {
        // Left grows up from the centre line, right grows down; each channel gets fresh column
        // slots, so the two never replace each other.
        const auto upward = taps == &echoes.left;
        // The bar drawn so far in each column, dry and echo apart: an index into bars, or -1.
        std::array<std::vector<int>, 2> drawnIn { std::vector<int> (columns, -1), std::vector<int> (columns, -1) };
        for (const auto& tap : *taps)
        {
            // The bar is centred on the tap's time: width 200 gives plotW 184, so with a 1 s span
            // a tap at 0.5 s lands at 0.5 * 184 + 8 - 1.5 = 98.5.
            const auto x = tap.time / span * plotW + plotInset - barWidth / 2.0f;
            const auto height = tap.gain * plotH / 2.0f;
            // Written negated so a NaN height or position is dropped too, along with zero gains
            // and bars wholly outside the view.
            if (! (height > 0.0f && x > -barWidth && x < (float) width))
                continue;
            const juce::Rectangle<float> area (x, upward ? centre - height : centre, barWidth, height);
            // Once x has passed the test above, floor (x) + 3 lies in 0 .. width + 2, always
            // inside columns; the tap at x = 98.5 uses column 101.
            auto& slot = drawnIn[tap.dry ? 1 : 0][(size_t) (std::floor (x) + barWidth)];
            if (slot < 0)
            {
                // A bar keeps the place of the first tap in its column, so drawing order follows
                // first arrival; a taller tap later only replaces the rectangle.
                slot = (int) bars.size();
                bars.push_back ({ area, tap.dry });
            }
            else if (height > bars[(size_t) slot].area.getHeight())
            {
                bars[(size_t) slot].area = area;
            }
        }
    }
    return bars;
}

void DelayView::updatePicture()
{
    auto settings = readSettings();
    const juce::Point<int> size (getWidth(), getHeight());
    // Both equal: the kept bars still fit and modelRuns stays unchanged.
    if (picture.has_value() && picture->settings == settings && picture->size == size)
        return;

    const auto echoes = computeEchoes (settings);
    ++modelRuns;
    const auto span = spanOf (echoes);
    picture = Picture { std::move (settings), size, span, layOutBars (echoes, span) };
}

void DelayView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    drawPanelBackground (g, { 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) }, boxCornerSize,
                         juce::Colour (boxArgb));

    // Run before reading picture, which it always leaves set.
    updatePicture();
    const auto span = picture->spanSeconds;

    const auto plotW = (float) std::max (getWidth() - 16, 0);
    // The tick stands at the plot's middle, which is half the span; axisLabel names that half.
    const auto tickX = (int) (plotW / 2.0f + plotInset);
    g.setColour (juce::Colour (axisArgb));
    g.fillRect (juce::Rectangle<float> ((float) tickX, plotInset, 1.0f, tickHeight));
    g.setFont (CustomLookAndFeel::getFont (axisFontHeight));
    g.drawText (axisLabel (span), tickX + labelGap, (int) plotInset, labelWidth, (int) tickHeight,
                juce::Justification::centredLeft, true);

    for (const auto& bar : picture->bars)
    {
        g.setColour (juce::Colour (bar.dry ? dryArgb : echoArgb));
        g.fillRect (bar.area);
    }
}
