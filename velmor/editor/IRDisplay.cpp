/*
 * Draws the current impulse response as mirrored peak columns, with handles for trim left and
 * right and for the attack and decay fades, plus a reverse toggle and a Trim menu, and accepts
 * dropped audio files. parameterChanged stores the four shaping values as clamped atomics and
 * raises a flag. The timer repaints for that flag and rebuilds the columns when the link's
 * response version moves. Dragging a handle writes normalised values inside a change gesture. The
 * menu and the reset write plain values through setPlainValue. layout turns the cached fractions
 * into pixel positions for both paint and hit-testing.
 */
#include "velmor/editor/IRDisplay.h"

#include "common/controls/PopupMenuAt.h"

#include "velmor/editor/AudioFileFilter.h"
#include "velmor/engine/processor/EditorLink.h"

#include <algorithm>
#include <cmath>

namespace
{

const juce::Colour accentColour (0xff9ca7ff);
const juce::Colour scaleColour (0xff666666);
const juce::Colour fadeColour (0x269ca7ff); // the accent at alpha 0.15
const juce::Colour waveformColour (0xccffffff);
constexpr float fontHeight = 10.0f;
constexpr int margin = 8;
constexpr int buttonSize = 20;

// Pixels of horizontal drag per whole parameter range; Shift makes it ten times finer.
constexpr float dragPixelsPerRange = 400.0f;
constexpr float fineDragFactor = 10.0f;

// The constructor registers for these four IDs and the destructor removes them.
const char* const shapingParameterIds[] = { "irattack", "irdecay", "irtrimleft", "irtrimright" };

// The musical lengths of the trim menu: beats of the host tempo plus bars of its signature.
struct TrimLength
{
    int menuId;
    const char* text;
    double beats;
    double bars;
};

// IDs 1..6 identify the musical lengths; trimResetId must differ from all of them.
constexpr TrimLength trimLengths[] = {
    { 1, "Trim to 1/4 Beat", 0.25, 0.0 }, { 2, "Trim to 1/2 Beat", 0.5, 0.0 }, { 3, "Trim to 1 Beat", 1.0, 0.0 },
    { 4, "Trim to 2 Beats", 2.0, 0.0 },   { 5, "Trim to 1 Bar", 0.0, 1.0 },    { 6, "Trim to 2 Bars", 0.0, 2.0 },
};

// A trim with no decay fade gets this one, so the cut end does not click.
constexpr float trimDecay = 0.25f;
// A decay below this counts as none, so a Trim choice adds trimDecay.
constexpr float noDecayBelow = 0.01f;

// Parameter values reach the display from hosts and states: anything outside 0..1 would
// move the anchors off the waveform, and NaN has no pixel at all.
float sanitisedFraction (float value)
{
    // For example, 1.3 becomes 1, -0.2 becomes 0 and NaN becomes 0.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}

// Before the host reports a tempo (and should it ever report a useless one) a beat and a bar
// count as one second each.
double positiveOrOne (double seconds)
{
    return std::isfinite (seconds) && seconds > 0.0 ? seconds : 1.0;
}

// Half-open on both axes: the low edges are inside and the high edges outside.
bool zoneHolds (int lowX, int highX, int lowY, int highY, juce::Point<int> p)
{
    return p.x >= lowX && p.x < highX && p.y >= lowY && p.y < highY;
}

} // namespace

IRDisplay::IRDisplay (EditorLink& editorLink, juce::AudioProcessorValueTreeState& tree)
    : link (editorLink), parameters (tree)
{
    for (auto* button : { &reverseButton, &trimMenuButton })
    {
        button->setAlpha (0.0f);
        addAndMakeVisible (*button);
    }
    reverseButton.setTooltip ("Reverse IR");
    reverseButton.onClick = [this] { toggleReverse(); };
    trimMenuButton.onClick = [this] { showTrimMenu(); };

    startTimer (timerIntervalMs);

    // The current values are cached before the listeners are registered, so the first paint
    // already shows the stored trims and fades.
    auto read = [this] (const char* id) { return sanitisedFraction (parameters.getRawParameterValue (id)->load()); };
    attackValue = read ("irattack");
    decayValue = read ("irdecay");
    trimLeftValue = read ("irtrimleft");
    trimRightValue = read ("irtrimright");
    for (const auto* id : shapingParameterIds)
        parameters.addParameterListener (id, this);
}

IRDisplay::~IRDisplay()
{
    for (const auto* id : shapingParameterIds)
        parameters.removeParameterListener (id, this);
    // A panel deleted mid-drag still closes the gesture it began, so the host is not left with an
    // unmatched begin.
    if (draggedHandle != Handle::none)
        getDraggedParameter().endChangeGesture();
}

//==============================================================================
IRDisplay::Layout IRDisplay::layout() const
{
    // For example, width 416 gives area.width 400. With trims 0.1 and 0.2, kept = 280, trimLeftX =
    // 48 and trimRightX = 328. Attack 0.5 gives attackX = 8 + 180 = 188, and decay 0.25 gives
    // decayX = 8 + 400 - 150 = 258.
    Layout area;
    area.width = std::max (0, getWidth() - 2 * margin);
    area.height = std::max (0, getHeight() - 2 * margin);

    const auto w = (float) area.width;
    const auto trimLeft = trimLeftValue.load(), trimRight = trimRightValue.load();
    const auto kept = w * (1.0f - trimLeft - trimRight);
    area.trimLeftX = margin + (int) (w * trimLeft);
    area.trimRightX = margin + area.width - (int) (w * trimRight);
    area.attackX = margin + (int) (w * trimLeft + kept * attackValue.load());
    area.decayX = margin + area.width + (int) (-(w * trimRight) - kept * decayValue.load());
    return area;
}

IRDisplay::Handle IRDisplay::handleAt (juce::Point<int> p) const
{
    const auto area = layout();
    // Zones are tested trim right, trim left, decay, attack. Where zones overlap, the earlier one
    // takes the press.
    const auto h = area.height;
    // Trim zones are 12 x 12 below the waveform, fade zones 14 x 14 at its top edge.
    if (zoneHolds (area.trimRightX - 6, area.trimRightX + 6, h + 6, h + 18, p))
        return Handle::trimRight;
    if (zoneHolds (area.trimLeftX - 6, area.trimLeftX + 6, h + 6, h + 18, p))
        return Handle::trimLeft;
    if (zoneHolds (area.decayX - 7, area.decayX + 7, 1, 15, p))
        return Handle::decay;
    if (zoneHolds (area.attackX - 7, area.attackX + 7, 1, 15, p))
        return Handle::attack;
    return Handle::none;
}

juce::RangedAudioParameter& IRDisplay::getDraggedParameter() const
{
    // Handle::none falls through to "irdecay", so callers only ask while a handle is dragged.
    const auto* id = draggedHandle == Handle::trimLeft    ? "irtrimleft"
                     : draggedHandle == Handle::trimRight ? "irtrimright"
                     : draggedHandle == Handle::attack    ? "irattack"
                                                          : "irdecay";
    return *parameters.getParameter (id);
}

//==============================================================================
void IRDisplay::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void IRDisplay::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void IRDisplay::mouseDown (const juce::MouseEvent& e)
{
    // A press outside every zone leaves none, and the drag and release handlers then ignore the
    // gesture.
    draggedHandle = handleAt (e.getPosition());
    if (draggedHandle == Handle::none)
        return;

    lastMousePosition = e.getPosition();
    // With unbounded movement and a hidden cursor, the drag can go on past the screen edge; deltas
    // are measured from lastMousePosition.
    e.source.enableUnboundedMouseMovement (true);
    setMouseCursor (juce::MouseCursor::NoCursor);
    getDraggedParameter().beginChangeGesture();
    repaint();
}

void IRDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedHandle == Handle::none)
        return;

    const auto dx = e.getPosition().x - lastMousePosition.x;
    lastMousePosition = e.getPosition();
    // For example, 40 pixels to the right add 40 / 400 = 0.1 of the normalised range, or 0.01 with
    // Shift held.
    auto delta = (float) dx / (dragPixelsPerRange * (e.mods.isShiftDown() ? fineDragFactor : 1.0f));
    // The right-hand handles measure from the right end: dragging right shortens them.
    if (draggedHandle == Handle::trimRight || draggedHandle == Handle::decay)
        delta = -delta;

    // Clamped here, so the host is told the value the parameter takes.
    auto& parameter = getDraggedParameter();
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter.getValue() + delta));
    repaint();
}

void IRDisplay::mouseUp (const juce::MouseEvent& e)
{
    if (draggedHandle == Handle::none)
        return;

    e.source.enableUnboundedMouseMovement (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    getDraggedParameter().endChangeGesture();
    draggedHandle = Handle::none;
    repaint();
}

//==============================================================================
void IRDisplay::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The value is clamped before caching, and an ID outside the four is still marked for repaint.
    // No drawing happens here; the timer repaints.
    const auto value = sanitisedFraction (newValue);
    if (parameterID == "irattack")
        attackValue = value;
    else if (parameterID == "irdecay")
        decayValue = value;
    else if (parameterID == "irtrimleft")
        trimLeftValue = value;
    else if (parameterID == "irtrimright")
        trimRightValue = value;
    repaintPending = true;
}

void IRDisplay::timerCallback()
{
    // The flag is cleared first on every tick. A new response version repaints anyway, which also
    // covers any pending value change.
    const auto changedValues = repaintPending.exchange (false);
    if (link.response()->version != lastIRVersion)
    {
        updateWaveform();
        repaint();
    }
    else if (changedValues)
    {
        repaint();
    }
}

void IRDisplay::resized()
{
    // One peak column per waveform pixel. With width 216, w is 200, the menu button sits at x 183
    // and the reverse button at 163.
    const auto w = std::max (0, getWidth() - 2 * margin);
    peaksLeft.resize ((size_t) w, 0.0f);
    peaksRight.resize ((size_t) w, 0.0f);
    trimMenuButton.setBounds (w - 17, 13, buttonSize, buttonSize);
    reverseButton.setBounds (trimMenuButton.getX() - buttonSize, 13, buttonSize, buttonSize);
    updateWaveform();
}

//==============================================================================
void IRDisplay::measureColumns (const ImpulseResponse::Processed& response, std::vector<float>& left,
                                std::vector<float>& right)
{
    // The column count comes from the vectors' current size, and assign zeroes them before
    // measuring.
    const auto columns = (int64_t) left.size();
    left.assign ((size_t) columns, 0.0f);
    right.assign ((size_t) columns, 0.0f);
    if (columns == 0)
        return;

    // A positive peak normalises the drawing: with peak 0.5, a sample of 0.25 draws at 0.5.
    // Heights are capped at 1.
    const auto normalise = response.peak > 0.0f && ! response.processedL.empty();
    const auto scale = normalise ? 1.0f / response.peak : 1.0f;
    const auto start = (int64_t) std::max (0, response.trimmedStart);
    const auto end = (int64_t) std::max (0, response.trimmedEnd);

    auto measure = [&] (const std::vector<float>& samples, std::vector<float>& peaks) {
        // The trimmed ends count as silence: sample j sits at k = start + j of the whole length.
        const auto total = start + (int64_t) samples.size() + end;
        for (size_t j = 0; j < samples.size(); ++j)
        {
            const auto column = (size_t) ((start + (int64_t) j) * columns / total);
            auto& peak = peaks[column];
            peak = std::max (peak, std::min (1.0f, std::abs (samples[j]) * scale));
        }
    };
    measure (response.processedL, left);
    measure (response.processedR, right);
}

void IRDisplay::updateWaveform()
{
    // The response is fetched once, so the columns, length, reverse flag and version all describe
    // the same response.
    const auto response = link.response();
    measureColumns (*response, peaksLeft, peaksRight);
    shownLengthSeconds = response->lengthSeconds;
    shownReversed = response->reverse;
    lastIRVersion = response->version;
}

juce::String IRDisplay::formatHandleTime (float fraction) const
{
    // The time is rounded to hundredths: for a 2-second response, 0.25 gives "0.50s".
    const auto seconds = std::round ((double) fraction * shownLengthSeconds * 100.0) / 100.0;
    return juce::String (seconds, 2) + "s";
}

//==============================================================================
juce::PopupMenu IRDisplay::buildTrimMenu()
{
    juce::PopupMenu trim;
    trim.addItem (trimResetId, "Reset");
    for (const auto& length : trimLengths)
        trim.addItem (length.menuId, length.text);

    juce::PopupMenu menu;
    menu.addSubMenu ("Trim", trim);
    return menu;
}

void IRDisplay::showTrimMenu()
{
    showPopupMenuAt (buildTrimMenu(), *this, trimMenuButton.getScreenBounds().getBottomLeft(),
                     [this] (int menuId) { handleTrimMenuResult (menuId); });
}

void IRDisplay::handleTrimMenuResult (int menuId)
{
    // Reset returns all four shaping parameters to plain 0.
    if (menuId == trimResetId)
    {
        for (const auto* id : { "irdecay", "irattack", "irtrimleft", "irtrimright" })
            setPlainValue (id, 0.0f);
        repaint();
        return;
    }

    const auto* chosen = std::find_if (std::begin (trimLengths), std::end (trimLengths),
                                       [menuId] (const TrimLength& length) { return length.menuId == menuId; });
    if (chosen == std::end (trimLengths))
        return;

    // At 120 BPM the link reports 2 beats per second, so a beat is 0.5 s and "Trim to 2 Beats"
    // wants 1.0 s.
    const auto beatSeconds = 1.0 / positiveOrOne (link.beatsPerSecond());
    const auto barSeconds = positiveOrOne (link.barSeconds());
    const auto wanted = chosen->beats * beatSeconds + chosen->bars * barSeconds;

    // The untrimmed length; an empty response has none, and any length is longer than it.
    const auto response = link.response();
    const auto untrimmed = response->processedL.empty() ? 0.0 : response->lengthSeconds;
    // For example, a 4 s response and a 1 s wish give trimRight 0.75. A 6 s wish gives -0.5,
    // clamped to 0, so nothing is cut.
    const auto trimRight = std::isfinite (untrimmed) && untrimmed > 0.0
                               ? juce::jlimit (0.0, 1.0, 1.0 - wanted / untrimmed)
                               : 0.0;

    // The attack and left trim are zeroed so the kept part starts at the first sample. The decay
    // is only set when it is nearly 0, so an existing fade is kept.
    setPlainValue ("irattack", 0.0f);
    setPlainValue ("irtrimleft", 0.0f);
    setPlainValue ("irtrimright", (float) trimRight);
    if (parameters.getRawParameterValue ("irdecay")->load() < noDecayBelow)
        setPlainValue ("irdecay", trimDecay);
    repaint();
}

void IRDisplay::setPlainValue (const char* parameterID, float plainValue)
{
    // The parameter is dereferenced unchecked, so the ID must exist in the tree.
    auto* parameter = parameters.getParameter (parameterID);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void IRDisplay::toggleReverse()
{
    auto* parameter = parameters.getParameter ("irreverse");
    // The current state is read from the raw plain value, and the opposite is written as
    // normalised 1 or 0.
    const auto isOff = parameters.getRawParameterValue ("irreverse")->load() == 0.0f;
    parameter->setValueNotifyingHost (isOff ? 1.0f : 0.0f);
}

//==============================================================================
bool IRDisplay::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The drag is accepted if any file has an audio extension. The drop then loads only the first
    // loadable file.
    return std::any_of (files.begin(), files.end(), AudioFileFilter::hasAudioExtension);
}

void IRDisplay::filesDropped (const juce::StringArray& files, int, int)
{
    // Only a file the engine can open reaches it: a folder or a vanished file would make it
    // drop the loaded response for the default one.
    const auto* loadable = std::find_if (files.begin(), files.end(), AudioFileFilter::isLoadableFile);
    if (loadable != files.end())
        link.chooseResponseFile (*loadable);
}

//==============================================================================
void IRDisplay::paint (juce::Graphics& g)
{
    // Drawn back to front: time scale, hover shading, waveform, frame, trim markers and label,
    // fade dots, then the icons.
    const auto area = layout();
    const auto w = area.width, h = area.height;
    const auto top = (float) margin, bottom = (float) (margin + h);
    g.setFont (juce::Font (fontHeight));

    g.setColour (scaleColour);
    for (auto f : { 0.25f, 0.5f, 0.75f })
        g.drawVerticalLine ((int) ((float) margin + (float) w * f), (float) (h - 2), (float) (h + 8));
    for (auto f : { 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const auto x = (int) ((float) margin + (float) w * f);
        // Each label ends 2 pixels left of its tick, in a 36-pixel box; the end of the response
        // gets a label but no tick.
        g.drawText (formatHandleTime (f), x - 38, h - 10, 36, 16, juce::Justification::bottomRight, true);
    }

    if (hovering)
    {
        const auto middle = top + (float) h / 2.0f;
        g.setColour (fadeColour);
        // Hovering shades each fade as a triangle from its trim point at mid-height to its fade
        // handle's full height, and shades the full-level span between the two fade handles.
        if (attackValue.load() > 0.0f)
        {
            juce::Path fade;
            fade.addTriangle ((float) area.trimLeftX, middle, (float) area.attackX, top, (float) area.attackX, bottom);
            g.fillPath (fade);
        }
        if (decayValue.load() > 0.0f)
        {
            juce::Path fade;
            fade.addTriangle ((float) area.trimRightX, middle, (float) area.decayX, top, (float) area.decayX, bottom);
            g.fillPath (fade);
        }
        if (area.attackX < area.decayX)
            g.fillRect (area.attackX, margin, area.decayX - area.attackX, h);
    }

    const auto columns = (int) peaksLeft.size();
    if (columns > 0)
    {
        // The left channel's peaks rise above a whole-pixel centre line and the right channel's
        // fall below it. Each path is closed back to the centre.
        const auto centre = std::floor (top + (float) h / 2.0f);
        const auto half = (float) h / 2.0f;
        g.setColour (waveformColour);
        for (auto [peaks, direction] : { std::pair { &peaksLeft, -1.0f }, std::pair { &peaksRight, 1.0f } })
        {
            juce::Path wave;
            wave.startNewSubPath (top, centre);
            for (int i = 0; i < columns; ++i)
                wave.lineTo ((float) (margin + i), centre + direction * half * (*peaks)[(size_t) i]);
            wave.lineTo ((float) (margin + columns), centre);
            wave.closeSubPath();
            g.fillPath (wave);
        }
    }

    g.setColour (scaleColour);
    g.drawRect (margin, margin, w, h, 1);

    g.setColour (juce::Colours::white);
    for (auto x : { area.trimLeftX, area.trimRightX })
    {
        juce::Path triangle;
        // The trim markers are upward triangles whose tips touch the frame's bottom edge, 8 pixels
        // below it at their base.
        triangle.addTriangle ((float) x, bottom, (float) x - 4.0f, (float) (h + 16), (float) x + 4.0f, (float) (h + 16));
        g.fillPath (triangle);
    }

    drawTrimLabel (g, area);

    g.setColour (juce::Colours::white);
    for (auto x : { area.attackX, area.decayX })
        g.fillEllipse ((float) x - 3.0f, 5.0f, 6.0f, 6.0f);

    drawReverseIcon (g);

    const auto menu = trimMenuButton.getBounds();
    // The marker is the menu button's bounds inset by 5 pixels on each side, so a 20-pixel button
    // gives a 10-pixel triangle.
    drawMarker (g,
                juce::Rectangle<int> (menu.getX() + 5, menu.getY() + 5, std::max (0, menu.getWidth() - 10),
                                      std::max (0, menu.getHeight() - 10))
                    .toFloat(),
                scaleColour);
}

void IRDisplay::drawTrimLabel (juce::Graphics& g, const Layout& area) const
{
    // The time label is shown only while a trim handle is dragged.
    if (draggedHandle != Handle::trimLeft && draggedHandle != Handle::trimRight)
        return;

    // The label sits on the side of its handle that faces the middle of the waveform.
    const auto isLeft = draggedHandle == Handle::trimLeft;
    // The right trim is turned into a position from the left. For example, trimRight 0.2 gives
    // 0.8, so its label goes left of the handle and reads 0.8 of the length.
    const auto value = isLeft ? trimLeftValue.load() : 1.0f - trimRightValue.load();
    const auto anchor = isLeft ? area.trimLeftX : area.trimRightX;
    const auto towardsRight = value < 0.5f;
    // A 40 by 10 box, either 6 pixels right of the handle or ending 6 pixels left of it.
    const juce::Rectangle<int> box (towardsRight ? anchor + 6 : anchor - 46, area.height + 8, 40, 10);

    g.setColour (juce::Colours::white);
    g.drawText (formatHandleTime (value), box,
                towardsRight ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
}

void IRDisplay::drawReverseIcon (juce::Graphics& g) const
{
    const auto b = reverseButton.getBounds().toFloat();
    // With a 20-pixel button the arrows are 14 long, and the two rows lie 4 pixels above and below
    // its middle. The upper arrow points left and the lower one points right.
    const auto length = b.getWidth() - std::min (b.getWidth(), 6.0f);
    const auto y1 = b.getY() + (float) (reverseButton.getHeight() / 2) - 4.0f;
    const auto y2 = y1 + 8.0f;
    const auto x = b.getX();

    juce::Path icon;
    icon.startNewSubPath (x + length, y1);
    icon.lineTo (x, y1);
    icon.startNewSubPath (x + 3.0f, y1 - 3.0f);
    icon.lineTo (x, y1);
    icon.lineTo (x + 3.0f, y1 + 3.0f);
    icon.startNewSubPath (x + length, y2);
    icon.lineTo (x, y2);
    icon.startNewSubPath (x + length - 3.0f, y2 - 3.0f);
    icon.lineTo (x + length, y2);
    icon.lineTo (x + length - 3.0f, y2 + 3.0f);

    // The colour follows the reverse flag of the last measured response, not the parameter, so it
    // changes once the reversed response arrives.
    g.setColour (shownReversed ? accentColour : scaleColour);
    g.strokePath (icon, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void IRDisplay::drawMarker (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour) const
{
    juce::Path marker;
    // The triangle points down, from the two top corners to the bottom centre.
    marker.addTriangle (area.getX(), area.getY(), area.getCentreX(), area.getBottom(), area.getRight(), area.getY());
    g.setColour (colour);
    g.fillPath (marker);
}
