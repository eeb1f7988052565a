#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The drawing Tarnel's window, its look and feel and its panels share: the shaded box under
// every panel, picker, menu box and display, and the two icons that show a sync mode.
// Message thread only, like all painting.

// A box with a one-pixel shaded rim: a vertical gradient, dark at the top and light at the
// bottom, under a fill of colour inset by one pixel. A box narrower or lower than 2 pixels
// shows only the rim.
void drawPanelBackground (juce::Graphics&, juce::Rectangle<float> area, float cornerSize, juce::Colour colour);

// Free time or rate: a clock face filling area with two hands.
void drawClockIcon (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);

// A musical division: a note standing on area's bottom edge, with "T" for a triplet and a dot
// for a dotted division.
enum class NoteKind { straight, triplet, dotted };
void drawNoteIcon (juce::Graphics&, juce::Rectangle<float> area, NoteKind kind, juce::Colour colour);
