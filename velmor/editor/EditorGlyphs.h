#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Glyphs the window paints under its transparent buttons. Each sets the colour itself.

enum class GlyphDirection { up = 0, right = 1, down = 2, left = 3 };

// A filled triangle filling the rectangle, pointing the given way.
void drawViewIcon (juce::Graphics& g, juce::Rectangle<float> area, GlyphDirection direction, juce::Colour colour);

// An arrow with its tip at the right edge and a small hook turning down at its tail, stroked
// 2 pixels wide; mirrored inside the rectangle it points left (undo), else right (redo).
void drawArrowIcon (juce::Graphics& g, juce::Rectangle<float> area, bool mirrored, juce::Colour colour);

// A disc of the radius around the rectangle's centre with six dots on its rim, the first to
// the right, and one in the middle.
void drawDotCircleIcon (juce::Graphics& g, juce::Rectangle<int> area, float radius, juce::Colour discColour,
                        juce::Colour dotColour);

// A power sign: an arc open at twelve o'clock 6 pixels inside the rectangle, and a bar
// through the opening.
void drawArcArrowIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
