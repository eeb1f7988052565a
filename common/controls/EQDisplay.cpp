/*
 * Draws and edits the EQ's response display. Frequency and gain map onto a logarithmic and a
 * linear axis. The curve is built by multiplying every active band filter's magnitude at one
 * frequency per plot column. How the curve is refreshed depends on setup.curveUpdate: in
 * onParameterChange the display listens to each band's five parameters and rebuilds on a change or
 * a resize; onEveryPaint rebuilds inside paint; any other mode builds it once in the constructor.
 * The timer applies rebuilds flagged from other threads, pulls new audio into the analyser while
 * the display is shown, and repaints. Mouse handling hit-tests the handle rectangles stored by the
 * last paint and writes normalised values.
 */
#include "common/controls/EQDisplay.h"

#include "common/controls/CustomLookAndFeel.h"

#include <cmath>

namespace
{
constexpr juce::uint32 captionArgb = 0xff666666;
constexpr juce::uint32 gridLineArgb = 0x40666666;
constexpr juce::uint32 curveFillArgb = 0x1affffff;
constexpr float labelFontHeight = 10.0f;
constexpr float curveThickness = 2.0f;
constexpr float bypassedHandleThickness = 2.0f;
constexpr juce::uint8 grabbedHandleAlpha = 0xff;
constexpr juce::uint8 otherHandleAlpha = 0x80;
// Eight divisions put lines at k = 1..8; k = 4 is the 0 dB middle and k = 8 the bottom edge,
// neither labelled, so six gain labels are read.
constexpr int gainGridDivisions = 8;
// Upper bound on the extra, growing wheel steps taken while Q still reads 0.
constexpr int maxWheelStepGrowths = 20;

// A vertical grid line at a frequency, with its caption.
struct FrequencyLine
{
    float hertz;
    const char* label;
};
constexpr std::array<FrequencyLine, 5> frequencyLines { { { 50.0f, "50" },
                                                          { 200.0f, "200" },
                                                          { 800.0f, "800" },
                                                          { 3000.0f, "3k" },
                                                          { 10000.0f, "10k" } } };
} // namespace

// Builds one EQBandParameters per band from the setup and the band's index; the reserve sizes the
// vector for all of them up front.
EQDisplay::EQDisplay (const EQSetup& eqSetup) : setup (eqSetup)
{
    bands.reserve (EQSetup::numBands);
    for (int band = 0; band < EQSetup::numBands; ++band)
        bands.emplace_back (setup, band);

    // In this mode the display listens to five parameters per band; the destructor removes exactly
    // the same IDs, so both suffix lists must stay identical.
    if (setup.curveUpdate == EQSetup::CurveUpdate::onParameterChange)
    {
        for (int band = 0; band < EQSetup::numBands; ++band)
            for (const auto* suffix : { "_mode", "_freq", "_q", "_gain", "_bypass" })
                setup.parameters.addParameterListener (setup.bandParameterID (band, suffix), this);
    }
    else
    {
        // The plot area is still empty here, so this first curve has a single column.
        updateFilters();
    }
    startTimer (timerIntervalMs);
}

// The timer stops first, so no tick runs during teardown; listeners are removed under the same
// condition that added them.
EQDisplay::~EQDisplay()
{
    stopTimer();
    if (setup.curveUpdate == EQSetup::CurveUpdate::onParameterChange)
        for (int band = 0; band < EQSetup::numBands; ++band)
            for (const auto* suffix : { "_mode", "_freq", "_q", "_gain", "_bypass" })
                setup.parameters.removeParameterListener (setup.bandParameterID (band, suffix), this);
}

//==============================================================================
float EQDisplay::xOfFrequency (float hertz) const
{
    // Log scale: 20 Hz maps to px, 20 kHz to px + pw, and 632 Hz, the geometric middle, to px + pw
    // / 2, since ln (632 / 20) / ln 1000 ≈ 0.5.
    return plotArea.getX()
           + plotArea.getWidth() * (std::log (hertz) - std::log (lowestHertz)) / (std::log (highestHertz) - std::log (lowestHertz));
}

float EQDisplay::yOfGain (float decibels) const
{
    const auto h = plotArea.getHeight();
    // +24 dB maps to py, 0 dB to py + h / 2, and -24 dB to py + h.
    return plotArea.getY() + h - h * (decibels + gainRangeDecibels) / (2.0f * gainRangeDecibels);
}

float EQDisplay::yOfMagnitude (float magnitude) const
{
    // A magnitude of 1 (0 dB) gives c = 0.5; 10 (+20 dB) gives (24 - 20) / 48 ≈ 0.083. A magnitude
    // of 0 gives +infinity, clamped to the bottom edge.
    auto c = (gainRangeDecibels - 20.0f * std::log10 (magnitude)) / (2.0f * gainRangeDecibels);
    c = std::isnan (c) ? 0.0f : juce::jlimit (0.0f, 1.0f, c);
    return plotArea.getY() + plotArea.getHeight() * c;
}

float EQDisplay::columnFrequency (int d, int n)
{
    // One column alone would divide by zero; it stands at the left end of the axis.
    if (n <= 1)
        return lowestHertz;
    // Geometric spacing: with n = 3, the columns get 20 Hz, 20 × √1000 ≈ 632 Hz and 20 kHz.
    return lowestHertz * std::pow (highestHertz / lowestHertz, (float) d / (float) (n - 1));
}

double EQDisplay::sampleRate() const
{
    return SpectrumAnalyser::usableSampleRate (setup.parameters.processor.getSampleRate());
}

bool EQDisplay::isSpectrumEnabled() const
{
    // No ring means no spectrum; a missing isEnabled callback counts as enabled.
    return setup.analyser.ring != nullptr && (setup.analyser.isEnabled == nullptr || setup.analyser.isEnabled());
}

//==============================================================================
void EQDisplay::updateFilters()
{
    const auto rate = (float) sampleRate();
    std::array<bool, EQSetup::numBands> active {};
    for (int band = 0; band < EQSetup::numBands; ++band)
    {
        const auto& parameters = bands[(size_t) band];
        // A bypassed band keeps its filter's last settings but is left out of the product.
        if (parameters.isBypassed())
            continue;
        bandFilters[(size_t) band].setFromBand (
            setup.modes.makeBand (band, parameters.modeIndex(), plainValueOf (parameters.frequency),
                                  plainValueOf (parameters.q),
                                  plainValueOf (parameters.gain)),
            rate);
        active[(size_t) band] = true;
    }

    // At least one column, so an empty plot still yields one value, at 20 Hz; curve index j is
    // plot column j.
    const auto columns = juce::jmax (1, (int) plotArea.getWidth());
    responseCurve.clear();
    for (int d = 0; d < columns; ++d)
    {
        const auto hertz = columnFrequency (d, columns);
        // Starts at unity (0 dB). Multiplying magnitudes adds the bands' dB, and with every band
        // bypassed the curve is flat at 1.
        float magnitude = 1.0f;
        for (size_t band = 0; band < bandFilters.size(); ++band)
            if (active[band])
                magnitude *= bandFilters[band].getMagnitude (hertz);
        responseCurve.push_back (magnitude);
    }
}

void EQDisplay::updateSpectrum()
{
    const auto& feed = setup.analyser;
    analyser.update (feed.ring, feed.ringSize, feed.writePosition());
}

void EQDisplay::timerCallback()
{
    // exchange clears the flag atomically, so a change arriving after it raises the flag again for
    // the next tick. The rebuild also runs while the display is hidden.
    if (curvePending.exchange (false))
        updateFilters();
    if (! isShowing())
        return;
    const auto& feed = setup.analyser;
    // The spectrum advances only when the feed supplies takeNewAudio and that call returns true.
    if (isSpectrumEnabled() && feed.takeNewAudio && feed.takeNewAudio())
        updateSpectrum();
    repaint();
}

void EQDisplay::parameterChanged (const juce::String&, float)
{
    // Host automation calls this on the audio thread, which must not post or allocate.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        updateFilters();
        repaint();
    }
    else
    {
        // The flagged rebuild happens within one timer tick, at most 33 ms later.
        curvePending = true;
    }
}

//==============================================================================
void EQDisplay::resized()
{
    const auto inset = setup.look.plotInset;
    // The plot is inset on every side and never negative; for example, a 100 px width with a 10 px
    // inset gives a width of 80.
    plotArea = { inset, inset, juce::jmax (0.0f, (float) getWidth() - 2.0f * inset),
                 juce::jmax (0.0f, (float) getHeight() - 2.0f * inset) };
    // The column count follows the plot width, so this mode rebuilds here; onEveryPaint rebuilds
    // inside paint instead.
    if (setup.curveUpdate == EQSetup::CurveUpdate::onParameterChange)
        updateFilters();
    repaint();
}

void EQDisplay::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (captionArgb));
    if (setup.look.drawFrame != nullptr)
        setup.look.drawFrame (g, plotArea);
    else
        g.drawRect (plotArea.expanded (setup.look.plotInset), 1.0f);
    // Set again because a custom drawFrame may have changed the colour.
    g.setColour (juce::Colour (captionArgb));
    g.setFont (CustomLookAndFeel::getFont (labelFontHeight));

    // Layers from back to front. paintHandles also refreshes handleBounds, which the band numbers
    // below and the mouse hit tests read, so it must run before them.
    paintGrid (g);
    drawSpectrum (g);
    paintHandles (g);

    g.setColour (juce::Colours::white);
    if (setup.curveUpdate == EQSetup::CurveUpdate::onEveryPaint)
        updateFilters();
    paintCurve (g);

    g.setColour (setup.look.baseColour);
    g.setFont (CustomLookAndFeel::getFont (setup.look.bandNumberFontHeight));
    // Band numbers are shown 1-based, centred in their handles.
    for (int band = 0; band < EQSetup::numBands; ++band)
        g.drawText (juce::String (band + 1), handleBounds[(size_t) band], juce::Justification::centred, false);
}

void EQDisplay::paintGrid (juce::Graphics& g)
{
    const auto px = plotArea.getX(), py = plotArea.getY(), pw = plotArea.getWidth(), ph = plotArea.getHeight();
    const auto middleLine = gainGridDivisions / 2;
    for (int k = 1; k <= gainGridDivisions; ++k)
    {
        const auto y = py + ph * (float) k / (float) gainGridDivisions;
        if (k != middleLine && k != gainGridDivisions)
        {
            // Label index: k = 1..3 maps to 0..2 and k = 5..7 to 3..5, so gainLabels needs at
            // least six entries.
            const auto label = setup.look.gainLabels[(size_t) (k < middleLine ? k - 1 : k - 2)];
            g.setColour (juce::Colour (captionArgb));
            g.drawText (label, juce::Rectangle<float> (px + 1.0f, y - 11.0f, 20.0f, 20.0f), juce::Justification::centred,
                        false);
        }
        // The line starts right of the labels and ends 2 px beyond the plot.
        if (pw - 21.0f > 0.0f)
        {
            g.setColour (juce::Colour (gridLineArgb));
            // y is truncated to a whole pixel so the 1 px line stays crisp; the line spans px + 23
            // to px + pw + 2.
            g.fillRect (juce::Rectangle<float> (px + 23.0f, (float) (int) y, pw - 21.0f, 1.0f));
        }
    }

    for (const auto& line : frequencyLines)
    {
        const auto x = xOfFrequency (line.hertz);
        g.setColour (juce::Colour (gridLineArgb));
        // Each vertical line overshoots the plot by 2 px above and below; its caption sits right
        // of the line, at the bottom.
        g.fillRect (juce::Rectangle<float> ((float) (int) x, py - 2.0f, 1.0f, ph + 4.0f));
        g.setColour (juce::Colour (captionArgb));
        g.drawText (line.label, juce::Rectangle<float> (x + 1.0f, py + ph - 21.0f, 30.0f, 20.0f),
                    juce::Justification::bottomLeft, false);
    }
}

void EQDisplay::drawSpectrum (juce::Graphics& g)
{
    if (! isSpectrumEnabled())
        return;
    g.setColour (setup.look.spectrumFill);
    g.fillPath (analyser.createShape (plotArea, sampleRate()));
    g.setColour (setup.look.baseColour);
    // A 2 px base-colour strip along the plot's bottom edge, 1 px wider on each side.
    g.fillRect (juce::Rectangle<float> (plotArea.getX() - 1.0f, plotArea.getBottom() - 1.0f,
                                        juce::jmax (0.0f, plotArea.getWidth() + 2.0f), 2.0f));
}

juce::Point<float> EQDisplay::handleCentre (int band) const
{
    const auto& parameters = bands[(size_t) band];
    // Handles are not clamped: a gain beyond ±24 dB or a frequency outside 20 Hz..20 kHz puts the
    // handle outside the plot.
    return { xOfFrequency (plainValueOf (parameters.frequency)),
             yOfGain (plainValueOf (parameters.gain)) };
}

void EQDisplay::paintHandles (juce::Graphics& g)
{
    const auto size = setup.look.handleSize;
    for (int band = 0; band < EQSetup::numBands; ++band)
    {
        auto& bounds = handleBounds[(size_t) band];
        // Rebuilt on every paint; this is the rectangle that bandAt and the band numbers use.
        bounds = juce::Rectangle<float> (size, size).withCentre (handleCentre (band));
        // The grabbed handle is opaque and the others half transparent; a bypassed band is drawn
        // as a ring.
        g.setColour (juce::Colours::white.withAlpha (band == grabbedBand ? grabbedHandleAlpha : otherHandleAlpha));
        if (bands[(size_t) band].isBypassed())
            g.drawEllipse (bounds, bypassedHandleThickness);
        else
            g.fillEllipse (bounds);
    }
}

void EQDisplay::paintCurve (juce::Graphics& g)
{
    const auto px = plotArea.getX(), py = plotArea.getY(), pw = plotArea.getWidth(), ph = plotArea.getHeight();
    juce::Path curve;
    // One point per column, stopping at the plot width if the curve holds more values than the
    // current plot.
    for (size_t j = 0; j < responseCurve.size() && (float) j < pw; ++j)
    {
        const auto point = juce::Point<float> (px + (float) j, yOfMagnitude (responseCurve[j]));
        if (j == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    if (curve.isEmpty())
        return;

    {
        juce::Graphics::ScopedSaveState state (g);
        // Clipped to the plot minus its bottom 2 rows; the saved state restores the clip before
        // the fill below.
        g.reduceClipRegion (juce::Rectangle<int> ((int) px, (int) py, (int) pw, juce::jmax (0, (int) ph - 2)));
        g.strokePath (curve, juce::PathStrokeType (curveThickness, juce::PathStrokeType::mitered,
                                                   juce::PathStrokeType::butt));
    }

    // The area between the curve and the 0 dB line.
    curve.lineTo (px + pw, py + ph / 2.0f);
    // The fill closes along the 0 dB line, so gains above 0 dB fill downward to it and cuts fill
    // upward.
    curve.lineTo (px, py + ph / 2.0f);
    curve.closeSubPath();
    g.setColour (juce::Colour (curveFillArgb));
    g.fillPath (curve);
}

//==============================================================================
int EQDisplay::bandAt (juce::Point<float> position) const
{
    // Where handles overlap, the lowest band index wins; -1 means no handle.
    for (int band = 0; band < EQSetup::numBands; ++band)
        if (handleBounds[(size_t) band].contains (position))
            return band;
    return -1;
}

void EQDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto band = bandAt (e.position);
    if (band < 0)
        return;
    // A right click opens the menu without grabbing or dragging.
    if (e.mods.isRightButtonDown())
    {
        showBandMenu (band);
        return;
    }

    grabbedBand = band;
    if (onBandSelected != nullptr)
        onBandSelected (band);
    dragging = true;
    // Unbounded movement keeps the drag going past the screen edge while the cursor is hidden.
    e.source.enableUnboundedMouseMovement (true);
    const auto& parameters = bands[(size_t) band];
    // The drag accumulates in these normalised copies, clamped to 0..1 on every step.
    dragFrequency = parameters.frequency.getValue();
    dragGain = parameters.gain.getValue();
    dragQ = parameters.q.getValue();
    auto source = e.source;
    source.hideCursor();
    lastMousePosition = e.getPosition();
    repaint();
}

void EQDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const auto position = e.getPosition();
    const auto dx = (float) (position.x - lastMousePosition.x);
    const auto dy = (float) (position.y - lastMousePosition.y);
    lastMousePosition = position;
    // At 400 px per range, a 40 px move changes the normalised frequency by 0.1; with Shift (4000
    // px) it changes by 0.01.
    const auto divisor = e.mods.isShiftDown() ? fineDragPixelsPerRange : dragPixelsPerRange;

    auto& parameters = bands[(size_t) grabbedBand];
    if (e.mods.isCtrlDown())
    {
        // Dragging down raises Q.
        dragQ = juce::jlimit (0.0f, 1.0f, dragQ + dy / divisor);
        writeNormalised (parameters.q, dragQ);
    }
    else
    {
        dragFrequency = juce::jlimit (0.0f, 1.0f, dragFrequency + dx / divisor);
        // Gain moves at twice the rate and inverted: dragging 40 px up raises it by 0.2.
        dragGain = juce::jlimit (0.0f, 1.0f, dragGain - 2.0f * dy / divisor);
        writeNormalised (parameters.frequency, dragFrequency);
        writeNormalised (parameters.gain, dragGain);
    }
    if (onValueChanged != nullptr)
        onValueChanged();
    repaint();
}

void EQDisplay::mouseUp (const juce::MouseEvent& e)
{
    // Ignores releases that did not end a drag, such as after a right click or a click off any
    // handle.
    if (! dragging)
        return;
    if (onDragEnded != nullptr)
        onDragEnded();
    dragging = false;
    auto source = e.source;
    source.revealCursor();
    e.source.enableUnboundedMouseMovement (false);
    // Where the handle stands now: the last drag step has not been painted yet.
    juce::Desktop::setMousePosition (localPointToGlobal (handleCentre (grabbedBand)).roundToInt());
    repaint();
}

void EQDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A right-button double-click does nothing.
    if (e.mods.isRightButtonDown())
        return;
    const auto band = bandAt (e.position);
    if (band < 0)
        return;
    auto& parameters = bands[(size_t) band];
    if (e.mods.isCtrlDown())
    {
        // Ctrl resets only Q; otherwise frequency, gain and mode return to their defaults and Q is
        // untouched.
        writeNormalised (parameters.q, parameters.q.getDefaultValue());
    }
    else
    {
        for (auto* parameter : { &parameters.frequency, &parameters.gain, &parameters.mode })
            writeNormalised (*parameter, parameter->getDefaultValue());
    }
    repaint();
}

void EQDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto band = dragging ? grabbedBand : bandAt (e.position);
    if (band < 0)
        return;
    // Only the sign of the wheel delta counts, so one notch upward without Shift adds 0.05.
    const auto direction = wheel.deltaY > 0.0f ? 1.0f : (wheel.deltaY < 0.0f ? -1.0f : 0.0f);
    auto step = (e.mods.isShiftDown() ? fineWheelStep : wheelStep) * direction;
    auto& q = bands[(size_t) band].q;
    writeNormalised (q, q.getValue() + step);
    // Upward, a value that still reads 0 takes a growing step; 20 growths span the range.
    for (int growths = 0; direction > 0.0f && q.getValue() == 0.0f && growths < maxWheelStepGrowths; ++growths)
    {
        step += wheelStep;
        writeNormalised (q, q.getValue() + step);
    }
    repaint();
}

//==============================================================================
std::vector<EQMenuEntry> EQDisplay::getBandMenuEntries (int band) const
{
    const auto& parameters = bands[(size_t) band];
    const auto mode = parameters.modeIndex();
    const auto& menu = setup.displayMenu;
    std::vector<EQMenuEntry> entries;
    for (const auto& item : menu.itemsFor (band))
        entries.push_back ({ item.id, item.text, item.mode == mode });
    // A bypassID of 0 means no bypass entry.
    if (menu.bypassID != 0)
        entries.push_back ({ menu.bypassID, "Bypass", parameters.isBypassed() });
    return entries;
}

void EQDisplay::showBandMenu (int band)
{
    // The bypass toggles against its state as the menu opens.
    const auto bypassed = bands[(size_t) band].isBypassed();
    // The menu opens at the handle's bottom-left corner, in screen coordinates.
    const auto corner = localPointToGlobal (handleBounds[(size_t) band].getBottomLeft()).roundToInt();
    showEQMenu (getBandMenuEntries (band), *this, corner,
                [this, band, bypassed] (int menuID) { handleBandMenuResult (menuID, band, bypassed); });
}

void EQDisplay::handleBandMenuResult (int menuID, int band, bool wasBypassed)
{
    // 0 means the menu was dismissed; an out-of-range band is ignored, as is an unknown menu ID in
    // the lookup below.
    if (menuID == 0 || band < 0 || band >= EQSetup::numBands)
        return;
    auto& parameters = bands[(size_t) band];
    if (setup.displayMenu.bypassID != 0 && menuID == setup.displayMenu.bypassID)
        writeNormalised (parameters.bypass, wasBypassed ? 0.0f : 1.0f);
    else if (const auto* item = setup.displayMenu.find (menuID))
        writeChoice (parameters.mode, item->mode);
    repaint();
}
