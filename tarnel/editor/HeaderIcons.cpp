/*
 * Paints the header glyphs straight into a Graphics: a filled triangle, a cog built from circles,
 * and a disk outline stroked from a fixed table of polylines. The cog is drawn as a full disc
 * first, then notches and hole are painted over it in the hole colour. That order is what makes
 * them read as cuts.
 */
#include "tarnel/editor/HeaderIcons.h"

#include <array>
#include <cmath>

namespace
{
constexpr int cogNotches = 6;
// For a radius of 9, each notch is 4 across and the hole 6 across.
constexpr float notchDiameterPerRadius = 4.0f / 9.0f;
constexpr float holeDiameterPerRadius = 2.0f / 3.0f;

// The disk's outline as open polylines in its 18 x 18 box.
struct Polyline
{
    // Only the first count points are drawn; the rest of the array stays zero.
    int count;
    std::array<juce::Point<float>, 6> points;
};

// Neighbouring lines start or end on the same point, such as (4, 17) and (14, 17), so the stroked
// outline has no gaps.
constexpr std::array<Polyline, 6> saveIconLines { {
    { 6, { { { 4, 17 }, { 2, 17 }, { 1, 16 }, { 1, 2 }, { 2, 1 }, { 5, 1 } } } },      // left side
    { 6, { { { 4, 17 }, { 4, 12 }, { 5, 11 }, { 13, 11 }, { 14, 12 }, { 14, 17 } } } }, // label
    { 2, { { { 4, 17 }, { 14, 17 } } } },                                               // bottom
    { 6, { { { 14, 17 }, { 16, 17 }, { 17, 16 }, { 17, 4 }, { 14, 1 }, { 13, 1 } } } }, // right side, cut corner
    { 6, { { { 5, 1 }, { 5, 5 }, { 6, 6 }, { 12, 6 }, { 13, 5 }, { 13, 1 } } } },       // shutter
    { 2, { { { 5, 1 }, { 13, 1 } } } },                                                 // top
} };
} // namespace

void drawArrowIcon (juce::Graphics& g, juce::Rectangle<float> r, ArrowDirection direction, juce::Colour colour)
{
    juce::Path triangle;
    switch (direction)
    {
        case ArrowDirection::right:
            // For right, the tip is the middle of the right edge and the base is the left edge.
            // The other two cases mirror or turn this.
            triangle.addTriangle (r.getX(), r.getY(), r.getRight(), r.getCentreY(), r.getX(), r.getBottom());
            break;
        case ArrowDirection::down:
            triangle.addTriangle (r.getX(), r.getY(), r.getCentreX(), r.getBottom(), r.getRight(), r.getY());
            break;
        case ArrowDirection::left:
            triangle.addTriangle (r.getRight(), r.getY(), r.getX(), r.getCentreY(), r.getRight(), r.getBottom());
            break;
    }
    g.setColour (colour);
    g.fillPath (triangle);
}

void drawSettingsIcon (juce::Graphics& g, juce::Rectangle<int> area, float radius, juce::Colour discColour,
                       juce::Colour holeColour)
{
    const auto centre = area.toFloat().getCentre();
    const auto circle = [&g] (juce::Point<float> at, float diameter)
    {
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (at));
    };

    g.setColour (discColour);
    circle (centre, 2.0f * radius);

    g.setColour (holeColour);
    for (int k = 0; k < cogNotches; ++k)
    {
        // The notches sit at 60 degree steps from angle 0 with their centres on the rim. With a
        // radius of 9, each one cuts 2 deep into the disc.
        const auto angle = juce::MathConstants<float>::twoPi * (float) k / (float) cogNotches;
        circle (centre + juce::Point<float> (radius * std::cos (angle), radius * std::sin (angle)),
                notchDiameterPerRadius * radius);
    }
    circle (centre, holeDiameterPerRadius * radius);
}

void drawSaveIcon (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    juce::Path outline;
    for (const auto& line : saveIconLines)
    {
        outline.startNewSubPath (line.points[0]);
        for (int i = 1; i < line.count; ++i)
            outline.lineTo (line.points[(size_t) i]);
    }
    // The table's points are moved by area's corner but never scaled, which is why only area's
    // top-left corner counts.
    outline.applyTransform (juce::AffineTransform::translation (r.getX(), r.getY()));
    g.setColour (colour);
    // A 1-pixel stroke with bevelled joins and butt ends keeps the corners from spreading past the
    // 18 x 18 box.
    g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
}
