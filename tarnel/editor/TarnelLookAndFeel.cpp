/*
 * Draws Tarnel's linear sliders, choosing a drawing from each slider's component ID and style: the
 * output gain box, a flat bar with or without a mix caption, the shared symmetric bar, or the base
 * look's drawing. drawLinearSlider is the only entry point, and each private helper paints one of
 * these cases into the track rectangle it receives.
 */
#include "tarnel/editor/TarnelLookAndFeel.h"

#include "tarnel/editor/PanelDrawing.h"

#include <cmath>

namespace
{
constexpr float squareCorners = 0.0f;
constexpr float boxCornerSize = 5.0f;
constexpr juce::uint32 boxArgb = 0xff101010;
constexpr int gainBarInset = 4;
constexpr float zeroLineThickness = 2.0f;

constexpr juce::uint32 flatTrackArgb = 0x80d3d3d3;
constexpr juce::uint32 flatBarArgb = 0xffd3d3d3;
constexpr juce::uint32 mixCaptionArgb = 0xff0e0e0e;
constexpr float mixCaptionFontHeight = 15.0f;
} // namespace

TarnelLookAndFeel::TarnelLookAndFeel() : CustomLookAndFeel (juce::Colour (accentArgb), squareCorners)
{
}

void TarnelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    const auto id = slider.getComponentID();
    const juce::Rectangle<int> track (x, y, width, height);

    // The gain style is checked first and accepts every slider style, so an out_gain slider never
    // reaches the flat or shared drawings.
    if (id == outGainStyle)
    {
        drawOutputGain (g, track, slider);
        return;
    }
    const auto isMix = id == pitchMixStyle || id == freqMixStyle;
    const auto isSharedBar = id == verticalStyle || id == symmetricStyle || id == symmetricVerticalStyle;
    // Flat bars are drawn only for LinearBar; a mix slider in another style falls to the symmetric
    // bar below, a shared style to the base drawing.
    if ((isMix || isSharedBar) && style == juce::Slider::LinearBar)
    {
        drawFlatBar (g, track, sliderPos);
        if (isMix)
            drawMixCaption (g, track, slider);
        return;
    }
    if (isMix)
    {
        drawBarSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, BarStyle::symmetric, slider);
        return;
    }
    CustomLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void TarnelLookAndFeel::drawOutputGain (juce::Graphics& g, juce::Rectangle<int> track, juce::Slider& slider)
{
    const auto x = (float) track.getX(), y = (float) track.getY();
    const auto w = (float) track.getWidth(), h = (float) track.getHeight();
    // The half-pixel inset keeps the box's outline inside the track, and jmax stops a track under
    // one pixel from giving a negative size.
    drawPanelBackground (g, { x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) },
                         boxCornerSize, juce::Colour (boxArgb));

    const auto inset = (float) gainBarInset;
    const juce::Rectangle<float> bar (x + inset, y + inset, juce::jmax (w - 2.0f * inset, 0.0f),
                                      juce::jmax (h - 2.0f * inset, 0.0f) + 1.0f);
    const auto minimum = slider.getMinimum();
    const auto span = slider.getMaximum() - minimum;
    // The pixel column of a gain; a range without width puts everything on the bar's left edge.
    const auto columnOf = [&] (double gain)
    {
        // Example: range -24..12 and a bar 100 px wide at x 10 put gain 0 at 24 * 100 / 36 + 10 =
        // 76.7, rounded to column 77.
        const auto offset = span > 0.0 ? (gain - minimum) * bar.getWidth() / span : 0.0;
        return (float) std::round (offset + bar.getX());
    };
    const auto zero = columnOf (0.0);
    const auto value = columnOf (slider.getValue());

    // Restores the clip when the function returns, so the rounded clip never outlives this
    // drawing.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (bar, boxCornerSize);
    g.reduceClipRegion (clip);
    g.setColour (getAccentColour());
    // The fill starts at whichever column lies further left, so a gain below 0 fills leftwards
    // from the zero line.
    g.fillRect (juce::jmin (zero, value), bar.getY(), std::abs (value - zero), bar.getHeight());
    g.drawLine (zero, bar.getY(), zero, bar.getBottom(), zeroLineThickness);
}

void TarnelLookAndFeel::drawFlatBar (juce::Graphics& g, juce::Rectangle<int> track, float sliderPos)
{
    g.setColour (juce::Colour (flatTrackArgb));
    g.fillRect (track);
    g.setColour (juce::Colour (flatBarArgb));
    // sliderPos is the value's pixel position; the fill runs from the track's left edge to it, and
    // is empty when the position lies left of the track.
    g.fillRect ((float) track.getX(), (float) track.getY(), juce::jmax (sliderPos - (float) track.getX(), 0.0f),
                (float) track.getHeight());
}

void TarnelLookAndFeel::drawMixCaption (juce::Graphics& g, juce::Rectangle<int> track, juce::Slider& slider)
{
    g.setColour (juce::Colour (mixCaptionArgb));
    g.setFont (getFont (mixCaptionFontHeight));
    g.drawText (mixCaption (slider), track, juce::Justification::centred, false);
}

juce::String TarnelLookAndFeel::mixCaption (const juce::Slider& slider)
{
    // While pressed, the caption is the value as a rounded percentage, e.g. 0.456 gives "46 %".
    if (slider.isMouseButtonDown())
        return juce::String ((juce::int64) std::round (slider.getValue() * 100.0)) + " %";
    return slider.getComponentID() == pitchMixStyle ? "Pitch%" : "Freq%";
}
