/*
 * Draws and edits the band-split parameters. paint works out both handle rectangles from the
 * current split values and stores them. mouseMove hit-tests the pointer against those stored
 * rectangles to pick the hovered split. mouseDown, mouseDrag and mouseUp then move that split's
 * normalised value by horizontal mouse distance, not by absolute position. A 33 ms timer repaints
 * while the panel is showing and, when the processor flags new band-split data, first hands the
 * analyser ring to the spectrum analyser.
 */
#include "velmor/editor/BandsWidget.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ParameterWrite.h"
#include "common/controls/ValueText.h"
#include "velmor/editor/VelmorAudioProcessorEditor.h"
#include "velmor/engine/VelmorAudioProcessor.h"
#include "velmor/engine/processor/EditorLink.h"

#include <cmath>
#include <stdexcept>

namespace
{
constexpr juce::uint32 innerArgb = CustomLookAndFeel::panelBackgroundArgb;
constexpr float bandShadeFactor = 1.0f / 1.8f;
constexpr juce::uint8 bandShadeAlpha = 0x40;
constexpr juce::uint8 spectrumAlpha = 0x80;
constexpr juce::uint32 hoverArgb = 0x40ffffff;
constexpr float textHeight = 14.0f;
constexpr float textMargin = 40.0f;
constexpr float triangleHeight = 10.0f;
constexpr float lowestHertz = 20.0f;
constexpr float highestHertz = 20000.0f;
constexpr int numSlopes = 3;
const char* const slopeTexts[numSlopes] = { "6dB", "12dB", "24dB" };

// Throws std::invalid_argument for a missing ID, so construction fails instead of holding a
// reference to nothing.
juce::RangedAudioParameter& requireParameter (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    if (auto* parameter = parameters.getParameter (id))
        return *parameter;
    throw std::invalid_argument (std::string ("no parameter ") + id);
}

juce::Colour accent()
{
    return juce::Colour (CustomLookAndFeel::velmorAccentArgb);
}
} // namespace

BandsWidget::BandsWidget (EditorLink& editorLink, juce::AudioProcessorValueTreeState& parameters)
    : link (editorLink),
      audioProcessor (parameters.processor),
      splitLow (requireParameter (parameters, "split_low")),
      splitHigh (requireParameter (parameters, "split_high")),
      splitSlope (requireParameter (parameters, "split_slope"))
{
    addAndMakeVisible (slopeButton);
    // The button is invisible but still clickable; paint draws the slope text within its bounds.
    slopeButton.setAlpha (0.0f);
    slopeButton.onClick = [this] { cycleSlope(); };
    startTimer (timerIntervalMs);
}

// The reference dynamic_cast throws std::bad_cast if the window's processor is not a
// VelmorAudioProcessor.
BandsWidget::BandsWidget (VelmorAudioProcessorEditor& window)
    : BandsWidget (dynamic_cast<VelmorAudioProcessor&> (window.processor).editorLink(),
                   dynamic_cast<VelmorAudioProcessor&> (window.processor).parameters)
{
}

BandsWidget::~BandsWidget()
{
    stopTimer();
}

//==============================================================================
juce::Rectangle<float> BandsWidget::innerArea() const
{
    // Width and height are clamped at 0, so a component under 2 px gives an empty area rather than
    // a negative one.
    return { 1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2), (float) juce::jmax (0, getHeight() - 2) };
}

float BandsWidget::axisPosition (const juce::RangedAudioParameter& split) const
{
    // Worked: 200 Hz gives ln 10 / ln 1000 = 1/3; 20 Hz gives 0 and 20 kHz gives 1; values outside
    // that range fall outside 0..1.
    return (std::log (plainValueOf (split)) - std::log (lowestHertz)) / (std::log (highestHertz) - std::log (lowestHertz));
}

juce::Rectangle<float> BandsWidget::handleAt (float u) const
{
    const auto inner = innerArea();
    // With W = 300 and u = 1/3, the split lies at x = 101 and the handle spans 93.5 to 108.5.
    return { inner.getX() + u * inner.getWidth() - handleWidth / 2.0f, inner.getY(), handleWidth, inner.getHeight() };
}

juce::RangedAudioParameter* BandsWidget::hoveredSplit() const
{
    switch (hoveredHandle)
    {
        case SplitHandle::low:  return &splitLow;
        case SplitHandle::high: return &splitHigh;
        case SplitHandle::none:
        default:                return nullptr;
    }
}

juce::String BandsWidget::formatFrequency (float hertz) const
{
    return formatValueText (ValueFormat::hertz, hertz, splitLow, audioProcessor.getSampleRate());
}

//==============================================================================
void BandsWidget::resized()
{
    // 45 px wide from W - 46, so its right edge meets the inner area's right edge: a width of 302
    // gives x = 256 to 301.
    slopeButton.setBounds (juce::jmax (0, getWidth() - 2) - 44, 2, 45, 25);
}

void BandsWidget::paint (juce::Graphics& g)
{
    const auto inner = innerArea();
    const auto W = inner.getWidth(), H = inner.getHeight();

    // Filling everything with the accent colour and then the inner area over it leaves the 1-px
    // frame.
    g.fillAll (accent());
    g.setColour (juce::Colour (innerArgb));
    g.fillRect (inner);

    const auto ul = axisPosition (splitLow), uh = axisPosition (splitHigh);
    // Stored here so that mouse hit-tests use the handles where they were last drawn.
    lowHandle = handleAt (ul);
    highHandle = handleAt (uh);

    g.setColour (CustomLookAndFeel::shade (accent(), bandShadeFactor).withAlpha (bandShadeAlpha));
    // Shades the low band from the left edge to the low split and the high band from the high
    // split to the right edge; the middle band stays unshaded.
    g.fillRect (juce::Rectangle<float> (1.0f, 1.0f, ul * W, H));
    g.fillRect (juce::Rectangle<float> (1.0f + uh * W, 1.0f, (1.0f - uh) * W, H));

    drawSpectrum (g);

    {
        juce::Graphics::ScopedSaveState state (g);
        // Clipped so that a handle at either end of the axis does not paint over the frame.
        g.reduceClipRegion (inner.toNearestInt());
        g.setColour (juce::Colours::white);
        for (const auto& handle : { lowHandle, highHandle })
        {
            // The split line, 2 px wide from 1 px left of the split, and a triangle on the bottom edge.
            g.fillRect (juce::Rectangle<float> (handle.getX() + 6.5f, 1.0f, 2.0f, H));
            juce::Path triangle;
            triangle.addTriangle (handle.getX(), 1.0f + H, handle.getCentreX(), 1.0f + H - triangleHeight,
                                  handle.getRight(), 1.0f + H);
            g.fillPath (triangle);
        }
    }

    const auto* split = hoveredSplit();
    // Falls back to the high handle when none is hovered; it is only used when split is not null.
    const auto hovered = hoveredHandle == SplitHandle::low ? lowHandle : highHandle;
    // No hover highlight during a drag, while hoveredHandle stays fixed.
    if (split != nullptr && isMouseOver() && ! dragging)
    {
        g.setColour (juce::Colour (hoverArgb));
        g.fillRect (hovered);
    }

    g.setFont (CustomLookAndFeel::getFont (textHeight));
    if (split != nullptr)
    {
        // The text lies on the side of the split that faces the middle of the widget.
        g.setColour (juce::Colours::white);
        const auto u = split == &splitLow ? ul : uh;
        g.drawText (formatFrequency (plainValueOf (*split)),
                    juce::Rectangle<float> (hovered.getX() - textMargin, 1.0f, hovered.getWidth() + 2.0f * textMargin, H),
                    u > 0.5f ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
    }

    g.setColour (accent());
    // Clamped to 0..2 so that a slope value outside the three choices still indexes slopeTexts.
    const auto slope = juce::jlimit (0, numSlopes - 1, (int) plainValueOf (splitSlope));
    g.drawText (slopeTexts[slope], slopeButton.getBounds().toFloat(), juce::Justification::centred, false);
}

void BandsWidget::drawSpectrum (juce::Graphics& g)
{
    g.setColour (accent().withAlpha (spectrumAlpha));
    g.fillPath (analyser.createShape (innerArea(), audioProcessor.getSampleRate()));
}

//==============================================================================
void BandsWidget::timerCallback()
{
    // Hidden panels neither analyse nor repaint.
    if (! isShowing())
        return;
    // takeAnalyserReady is called only while the panel flag is set; otherwise the short-circuit
    // leaves the ready flag untouched.
    if (link.bandsPanelShown() && link.takeAnalyserReady (EditorLink::Analyser::bands))
        updateSpectrum();
    // Repaints on every tick, so split values changed elsewhere show up even without a new
    // analysis.
    repaint();
}

void BandsWidget::updateSpectrum()
{
    const auto& ring = link.analyserRing (EditorLink::Analyser::bands);
    analyser.update (ring.data(), (int) ring.size(), link.analyserWriteCount (EditorLink::Analyser::bands));
}

//==============================================================================
void BandsWidget::mouseMove (const juce::MouseEvent& e)
{
    if (dragging)
        return;
    // Two splits at one place can always be pulled apart: at the right end the low one is
    // caught first, at the left end the high one.
    const auto position = e.position;
    // With a width of 302, a pointer at x = 200 tests the low handle first, and one at x = 100
    // tests the high handle first.
    const auto lowFirst = position.x > (float) getWidth() / 2.0f;
    const auto& first = lowFirst ? lowHandle : highHandle;
    const auto& second = lowFirst ? highHandle : lowHandle;
    const auto firstHandle = lowFirst ? SplitHandle::low : SplitHandle::high;
    const auto secondHandle = lowFirst ? SplitHandle::high : SplitHandle::low;
    hoveredHandle = first.contains (position) ? firstHandle : (second.contains (position) ? secondHandle : SplitHandle::none);
}

void BandsWidget::mouseDown (const juce::MouseEvent& e)
{
    const auto* split = hoveredSplit();
    if (split == nullptr)
        return;
    dragging = true;
    auto source = e.source;
    // The cursor is hidden and mouse movement is unbounded for the drag; mouseUp undoes both and
    // puts the pointer back on the handle.
    source.hideCursor();
    lastMousePosition = e.getPosition();
    e.source.enableUnboundedMouseMovement (true);
    // The drag works on this normalised copy, not on the position under the pointer.
    dragValue = split->getValue();
}

void BandsWidget::mouseDrag (const juce::MouseEvent& e)
{
    auto* split = hoveredSplit();
    if (! dragging || split == nullptr)
        return;
    const auto x = e.getPosition().x;
    const auto dx = (float) (x - lastMousePosition.x);
    lastMousePosition = e.getPosition();
    // 400 px cover the full 0..1 range, or 4000 px with Shift: a 10-px move adds 0.025, or 0.0025
    // with Shift.
    dragValue = juce::jlimit (0.0f, 1.0f, dragValue + dx / (e.mods.isShiftDown() ? fineDragPixelsPerRange : dragPixelsPerRange));

    // The drag value itself stops at the other split, so moving back moves at once.
    if (split == &splitLow)
        dragValue = juce::jmin (dragValue, splitHigh.getValue());
    else
        dragValue = juce::jmax (dragValue, splitLow.getValue());
    writeNormalised (*split, dragValue);
}

void BandsWidget::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    auto source = e.source;
    source.revealCursor();
    dragging = false;
    e.source.enableUnboundedMouseMovement (false);
    // Where the handle stands now: the last drag step has not been painted yet.
    const auto& split = hoveredHandle == SplitHandle::low ? splitLow : splitHigh;
    // Converts the handle's centre to screen coordinates and moves the hidden pointer there, since
    // unbounded movement left it elsewhere.
    juce::Desktop::setMousePosition (localPointToGlobal (handleAt (axisPosition (split)).getCentre()).roundToInt());
}

void BandsWidget::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (auto* split = hoveredSplit())
        writeNormalised (*split, split->getDefaultValue());
}

void BandsWidget::cycleSlope()
{
    const auto slope = (int) plainValueOf (splitSlope);
    // Steps the plain index by one and wraps, so 24dB (2) goes to 6dB (0); convertTo0to1 turns the
    // index back into the normalised value that is written.
    writeNormalised (splitSlope, splitSlope.convertTo0to1 ((float) ((slope + 1) % numSlopes)));
}
