/*
 * Paints four button glyphs as filled or stroked paths, each built from the rectangle it is given
 * plus fixed pixel sizes. Two local helpers fill a triangle and a disc. Each public function sets
 * its own colour before drawing.
 */
#include "velmor/editor/EditorGlyphs.h"

#include <cmath>

namespace
{

constexpr float arrowHeadLength = 7.0f, arrowHeadHalfWidth = 4.0f, arrowTailInset = 3.0f;
constexpr float arrowHookRadius = 2.0f, arrowThickness = 2.0f;
constexpr float dotRadiusDivisor = 4.5f, centreDotDivisor = 3.0f;
constexpr float powerInset = 6.0f, powerArcStart = 0.75f, powerArcEnd = 5.5331855f; // 2 pi - 0.75
constexpr float powerBarAbove = 2.0f, powerBarBelow = 4.0f, powerThickness = 2.0f;

void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path path;
    path.addTriangle (a, b, c);
    g.fillPath (path);
}

void fillDisc (juce::Graphics& g, float cx, float cy, float radius)
{
    // The bounding box has side 2r, with its corner at (cx - r, cy - r).
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

} // namespace

void drawViewIcon (juce::Graphics& g, juce::Rectangle<float> r, GlyphDirection direction, juce::Colour colour)
{
    g.setColour (colour);
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    switch (direction)
    {
        case GlyphDirection::up:
            // Each case puts two corners on one edge and the apex at the middle of the opposite
            // edge.
            fillTriangle (g, { x, y + h }, { x + w / 2, y }, { x + w, y + h });
            break;
        case GlyphDirection::right:
            fillTriangle (g, { x, y }, { x + w, y + h / 2 }, { x, y + h });
            break;
        case GlyphDirection::down:
            fillTriangle (g, { x, y }, { x + w / 2, y + h }, { x + w, y });
            break;
        case GlyphDirection::left:
            fillTriangle (g, { x + w, y }, { x, y + h / 2 }, { x + w, y + h });
            break;
    }
}

void drawArrowIcon (juce::Graphics& g, juce::Rectangle<float> r, bool mirrored, juce::Colour colour)
{
    const auto right = r.getRight(), cy = r.getCentreY();
    juce::Path path;
    path.startNewSubPath (right, cy);
    path.lineTo (right - arrowHeadLength, cy - arrowHeadHalfWidth);
    path.startNewSubPath (right, cy);
    path.lineTo (right - arrowHeadLength, cy + arrowHeadHalfWidth);
    path.startNewSubPath (right, cy);
    // All three subpaths start at the tip: two head strokes 7 px back and 4 px out, then the shaft
    // to 3 px inside the left edge.
    path.lineTo (r.getX() + arrowTailInset, cy);
    // The arc follows a 2-px circle from 2 pi (its top) through 3 pi / 2 (its left) to pi (its
    // bottom). It is joined to the shaft's end, so the tail curls down.
    path.addCentredArc (r.getX() + arrowHookRadius, cy + arrowHookRadius, arrowHookRadius, arrowHookRadius, 0.0f,
                        juce::MathConstants<float>::twoPi, juce::MathConstants<float>::pi, false);
    if (mirrored)
        path.applyTransform (juce::AffineTransform (-1.0f, 0.0f, 2.0f * r.getX() + r.getWidth(), 0.0f, 1.0f, 0.0f));

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (arrowThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void drawDotCircleIcon (juce::Graphics& g, juce::Rectangle<int> r, float radius, juce::Colour discColour,
                        juce::Colour dotColour)
{
    const auto cx = (float) r.getX() + (float) r.getWidth() / 2.0f;
    const auto cy = (float) r.getY() + (float) r.getHeight() / 2.0f;
    g.setColour (discColour);
    fillDisc (g, cx, cy, radius);

    // Standard angles (counter-clockwise from the right), not the framework's clockwise ones.
    g.setColour (dotColour);
    const auto dotRadius = radius / dotRadiusDivisor;
    for (int k = 0; k < 6; ++k)
    {
        // Adding 2 pi leaves the angle unchanged; the dots lie pi / 3 apart, with k = 0 at (cx +
        // radius, cy).
        const auto angle = juce::MathConstants<float>::twoPi + (float) k * juce::MathConstants<float>::pi / 3.0f;
        fillDisc (g, cx + radius * std::cos (angle), cy + radius * std::sin (angle), dotRadius);
    }
    fillDisc (g, cx, cy, radius / centreDotDivisor);
}

void drawArcArrowIcon (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    // Clamped so that a rectangle under 12 px wide or high gives an arc of zero size rather than a
    // negative one.
    const juce::Rectangle<float> inner (r.getX() + powerInset, r.getY() + powerInset,
                                        std::max (0.0f, r.getWidth() - 2.0f * powerInset),
                                        std::max (0.0f, r.getHeight() - 2.0f * powerInset));
    const auto cx = inner.getCentreX(), cy = inner.getCentreY();
    juce::Path path;
    path.addCentredArc (cx, cy, inner.getWidth() / 2.0f, inner.getHeight() / 2.0f, 0.0f, powerArcStart, powerArcEnd, true);
    // The bar runs from 2 px above the arc's top to 4 px below it, through the opening.
    path.startNewSubPath (cx, inner.getY() - powerBarAbove);
    path.lineTo (cx, inner.getY() + powerBarBelow);

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (powerThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
