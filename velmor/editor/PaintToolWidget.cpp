/*
 * Draws the paint-pattern picker: one page of curve thumbnails laid out to the right of the page
 * arrows, with the Edit button and the page label. Selection, page and edit mode are read from the
 * EditorLink on every paint, click and refresh, and every change is written back through it, so
 * the widget holds only its children and the link. A click picks a pattern by its slot on the
 * current page, the arrows wrap the page, and refresh brings the children's visibility, toggle
 * state and label in line with the link.
 */
#include "velmor/editor/PaintToolWidget.h"

#include "common/controls/CustomLookAndFeel.h"
#include "velmor/engine/processor/EditorLink.h"

#include <cmath>

// Each slot i on page p shows pattern i + thumbnailsPerPage * p, so the pages must cover the
// pattern count exactly for every index to stay in range.
static_assert (PaintToolWidget::thumbnailsPerPage * PaintToolWidget::pageCount == PatternSlots::numPaintPatterns,
               "the pages show every paint pattern once");

namespace
{
// The editMode() value in which the Edit button shows pressed and the selected thumbnail gets the
// edit fill.
constexpr int paintPatternEditMode = 2;
constexpr float arrowHalfSize = 5.0f;

void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path triangle;
    triangle.addTriangle (a, b, c);
    g.fillPath (triangle);
}
} // namespace

PaintToolWidget::PaintToolWidget (EditorLink& editorLink)
    : link (editorLink)
{
    editButton.setComponentID (CustomLookAndFeel::buttonStyle);
    // The click only asks the link to toggle; the button's pressed state is set later in refresh
    // from link.editMode().
    editButton.onClick = [this] { link.togglePaintPatternEditAsync(); };
    addAndMakeVisible (editButton);

    // Fully transparent but still clickable: paint draws a triangle at each button's centre
    // instead.
    nextPageButton.setAlpha (0.0f);
    nextPageButton.onClick = [this] { turnPage (1); };
    addAndMakeVisible (nextPageButton);

    previousPageButton.setAlpha (0.0f);
    previousPageButton.onClick = [this] { turnPage (-1); };
    addAndMakeVisible (previousPageButton);

    pageLabel.setText ("16-24", juce::dontSendNotification);
    pageLabel.setColour (juce::Label::textColourId, juce::Colour (inactiveArgb));
    pageLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (pageLabel);

    // Repaints come only from this timer, so thumbnails follow pattern edits made elsewhere.
    startTimer (repaintIntervalMs);
}

void PaintToolWidget::resized()
{
    // A 25 px button placed 12 px above the middle, so it sits centred vertically.
    editButton.setBounds (0, getHeight() / 2 - 12, 60, 25);
    previousPageButton.setBounds (67, 2, 20, 20);
    nextPageButton.setBounds (88, 2, 20, 20);
    pageLabel.setBounds (65, 23, 45, 16);
}

std::array<juce::Rectangle<int>, PaintToolWidget::thumbnailsPerPage> PaintToolWidget::getThumbnailBounds() const
{
    const auto w = getWidth();
    // The thumbnails start at thumbnailsLeft, or at the right edge when the widget is narrower.
    auto x = std::min (w, thumbnailsLeft);
    auto remaining = w - x;
    // Example: width 435 gives remaining 320 and a width of round((320 - 35) / 8) = 36; seven
    // thumbnails and gaps use 287 px, so the last thumbnail is cut to the 33 px left.
    const auto width = (int) std::round ((float) (remaining - thumbnailsReserve) / (float) thumbnailsPerPage);

    std::array<juce::Rectangle<int>, thumbnailsPerPage> bounds;
    for (int i = 0; i < thumbnailsPerPage; ++i)
    {
        // Never below 0: a narrow widget would otherwise step the thumbnails backwards.
        const auto thumbnailWidth = std::max (0, std::min (remaining, width));
        bounds[(size_t) i] = { x, 0, thumbnailWidth, getHeight() };
        x += thumbnailWidth;
        remaining -= thumbnailWidth;
        if (i < thumbnailsPerPage - 1)
        {
            // No gap follows the last thumbnail, and a gap larger than the space left shrinks to
            // it.
            const auto gap = std::min (remaining, thumbnailGap);
            x += gap;
            remaining -= gap;
        }
    }
    return bounds;
}

void PaintToolWidget::drawThumbnail (juce::Graphics& g, juce::Rectangle<int> area, int paintPattern, juce::Colour colour) const
{
    // Nothing to draw into, so the curve is not sampled at all.
    if (area.isEmpty() || g.isClipEmpty())
        return;

    auto& pattern = link.paintPattern (paintPattern);
    const auto curve = pattern.getCurve();
    if (curve == nullptr)
        return;
    const auto tension = pattern.getTension();

    const auto x = (float) area.getX(), y = (float) area.getY(), h = (float) area.getHeight();
    const auto w = area.getWidth();
    // isEmpty above guarantees w > 0; i / w runs from 0 to 1 over w + 1 samples, one per pixel
    // column, so both ends of the curve are drawn, and a level of 0 lands on the area's top edge.
    auto levelAt = [&] (int i) { return (float) PatternCurve::valueAt (curve->segments, i / (double) w, tension); };

    juce::Path line;
    line.startNewSubPath (x, y + h * levelAt (0));
    for (int i = 1; i <= w; ++i)
        line.lineTo (x + (float) i, y + h * levelAt (i));

    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void PaintToolWidget::paint (juce::Graphics& g)
{
    const auto page = link.paintPage();
    const auto selectedPattern = link.paintTool();
    const auto thumbnails = getThumbnailBounds();

    for (int i = 0; i < thumbnailsPerPage; ++i)
    {
        const auto area = thumbnails[(size_t) i];
        // Example: page 2, slot 3 shows pattern 3 + 8 * 2 = 19.
        const auto pattern = i + thumbnailsPerPage * page;
        const auto selected = pattern == selectedPattern;
        const auto colour = selected ? juce::Colours::white : juce::Colour (inactiveArgb);

        // The edit fill marks the selected thumbnail only while the editor edits paint patterns.
        g.setColour (juce::Colour (selected && link.editMode() == paintPatternEditMode ? selectedFillArgb
                                                                                         : thumbnailFillArgb));
        g.fillRect (area);
        g.setColour (colour);
        g.drawRect (area, 1);
        drawThumbnail (g, area.reduced (thumbnailInset), pattern, colour);
    }

    g.setColour (juce::Colour (CustomLookAndFeel::velmorAccentArgb));
    // The next arrow points right, its apex 5 px right of the centre; the previous arrow below
    // mirrors it.
    const auto next = nextPageButton.getBounds().toFloat().getCentre();
    fillTriangle (g, next.translated (-arrowHalfSize, -arrowHalfSize), next.translated (-arrowHalfSize, arrowHalfSize),
                  next.translated (arrowHalfSize, 0.0f));
    const auto previous = previousPageButton.getBounds().toFloat().getCentre();
    fillTriangle (g, previous.translated (-arrowHalfSize, 0.0f), previous.translated (arrowHalfSize, -arrowHalfSize),
                  previous.translated (arrowHalfSize, arrowHalfSize));
}

void PaintToolWidget::mouseDown (const juce::MouseEvent& e)
{
    const auto thumbnails = getThumbnailBounds();
    for (int i = 0; i < thumbnailsPerPage; ++i)
    {
        if (! thumbnails[(size_t) i].contains (e.getPosition()))
            continue;

        // Slots are disjoint and gaps belong to none, so a click in a gap selects nothing.
        const auto pattern = i + thumbnailsPerPage * link.paintPage();
        link.choosePaintTool (pattern);
        return;
    }
}

void PaintToolWidget::turnPage (int delta)
{
    // Adding pageCount keeps the operand non-negative for delta down to -pageCount, since % can
    // return a negative value: page 0 with delta -1 gives (0 - 1 + 4) % 4 = 3, page 3 with delta 1
    // gives 0.
    link.setPaintPage ((link.paintPage() + delta + pageCount) % pageCount);
    link.announceChange();
}

void PaintToolWidget::refresh()
{
    const bool shown = link.paintPaletteShown();
    for (auto* child : { (juce::Component*) &editButton, (juce::Component*) &nextPageButton,
                         (juce::Component*) &previousPageButton, (juce::Component*) &pageLabel })
        child->setVisible (shown);

    editButton.setToggleState (link.editMode() == paintPatternEditMode, juce::dontSendNotification);

    const auto page = link.paintPage();
    // Example: page 1 shows "9-16", the one-based numbers of its first and last patterns.
    pageLabel.setText (juce::String (thumbnailsPerPage * page + 1) + "-" + juce::String (thumbnailsPerPage * page + thumbnailsPerPage),
                       juce::dontSendNotification);
}

void PaintToolWidget::timerCallback()
{
    // A hidden widget skips the repaint; the timer keeps running.
    if (isShowing())
        repaint();
}
