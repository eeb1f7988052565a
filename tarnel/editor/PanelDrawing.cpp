/*
 * Draws the shaded box under panels and the two icons that show a sync mode, as free functions.
 * Each one sets its own colour, gradient or font on the Graphics it is given and leaves them set,
 * so whatever the caller draws next must set its own. The note icon's geometry comes from the
 * constants below and is measured from the area's horizontal centre and its bottom edge.
 */
#include "tarnel/editor/PanelDrawing.h"

#include "common/controls/CustomLookAndFeel.h"

namespace
{
// The rim gradient runs dark to nearly clear to light, so the sides of the box barely show and
// only its top and bottom edges read as a bevel.
constexpr juce::uint32 rimTopArgb = 0x590f0f0f;
constexpr juce::uint32 rimMiddleArgb = 0x050f0f0f;
constexpr juce::uint32 rimBottomArgb = 0x1fffffff;

// Width and height of the filled note head, in pixels.
constexpr float noteHeadSize = 6.0f;
// The stem starts 13 pixels above the area's bottom and is 10 pixels long, so it ends 3 pixels
// above the bottom, inside the 6-pixel head, and the two join.
constexpr float stemHeight = 10.0f, stemTopAboveBottom = 13.0f;
constexpr float tripletFontHeight = 12.0f, dotFontHeight = 16.0f;
} // namespace

void drawPanelBackground (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, juce::Colour colour)
{
    // The rim keeps the full size but is shifted half a pixel right and down, and the fill below
    // is shifted one pixel further. For r = (0, 0, 20, 10), the rim is (0.5, 0.5, 20, 10) and the
    // fill is (1.5, 1.5, 18, 8), which leaves one pixel of rim showing on every side.
    const juce::Rectangle<float> rim (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth(), r.getHeight());
    juce::ColourGradient gradient (juce::Colour (rimTopArgb), 0.0f, rim.getY(), juce::Colour (rimBottomArgb), 0.0f,
                                   rim.getBottom(), false);
    gradient.addColour (0.5, juce::Colour (rimMiddleArgb));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (rim, cornerSize);

    g.setColour (colour);
    // jmax stops a box narrower or lower than 2 pixels from getting a negative fill size; that
    // fill comes out empty and only the rim shows.
    g.fillRoundedRectangle (r.getX() + 1.5f, r.getY() + 1.5f, juce::jmax (r.getWidth() - 2.0f, 0.0f),
                            juce::jmax (r.getHeight() - 2.0f, 0.0f), cornerSize);
}

void drawClockIcon (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    const auto centre = r.getCentre();
    g.setColour (colour);
    g.drawEllipse (r, 1.0f);
    // Two hands drawn from the centre: one straight up by a quarter of the height, the other down
    // and to the right by a quarter of the width and of the height.
    g.drawLine (centre.x, centre.y, centre.x, centre.y - r.getHeight() / 4.0f, 1.0f);
    g.drawLine (centre.x, centre.y, centre.x + r.getWidth() / 4.0f, centre.y + r.getHeight() / 4.0f, 1.0f);
}

void drawNoteIcon (juce::Graphics& g, juce::Rectangle<float> r, NoteKind kind, juce::Colour colour)
{
    const auto cx = r.getCentreX();
    const auto bottom = r.getBottom();
    // Truncated to a whole pixel, 2 right of the centre, so the 1-pixel stem stays sharp: a centre
    // of 10.6 puts the stem at x 12.
    const auto stemX = (float) ((int) cx + 2);
    // The marks sit on whole pixels beside the stem.
    const auto markX = (int) cx + 5;

    g.setColour (colour);
    // The head rests on the area's bottom edge, centred on the area horizontally.
    g.fillEllipse (cx - noteHeadSize / 2.0f, bottom - noteHeadSize, noteHeadSize, noteHeadSize);
    g.fillRect (stemX, bottom - stemTopAboveBottom, 1.0f, stemHeight);

    if (kind == NoteKind::triplet)
    {
        g.setFont (CustomLookAndFeel::getFont (tripletFontHeight));
        const auto size = (int) tripletFontHeight;
        // The text box is as tall as the font and its bottom sits on the area's bottom, so the
        // mark lines up with the head, 5 pixels right of the centre.
        g.drawText ("T", markX, (int) bottom - size, size, size, juce::Justification::centredLeft, false);
    }
    else if (kind == NoteKind::dotted)
    {
        g.setFont (CustomLookAndFeel::getFont (dotFontHeight));
        const auto size = (int) dotFontHeight;
        g.drawText (".", markX, (int) bottom - size, size, size, juce::Justification::centredLeft, false);
    }
}
