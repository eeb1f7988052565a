#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The glyphs Tarnel's window paints under its transparent header buttons.

enum class ArrowDirection { right, down, left };

// A filled triangle filling area, pointing in direction.
void drawArrowIcon (juce::Graphics&, juce::Rectangle<float> area, ArrowDirection direction, juce::Colour colour);

// A cog: a disc of radius around area's centre with six notches on its rim and a hole in the
// middle, both in holeColour.
void drawSettingsIcon (juce::Graphics&, juce::Rectangle<int> area, float radius, juce::Colour discColour,
                       juce::Colour holeColour);

// A floppy disk outline in an 18 x 18 box whose top-left corner is area's; area's size is not used.
void drawSaveIcon (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);
