#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

class EditorLink;

// The pattern view's drawing rectangle in view pixels, shared by the view, its selection box
// and its paint stamp, and the mapping between those pixels and pattern coordinates (x and y
// in 0..1, y = 0 at the top). A rectangle never has a negative size, and an empty axis maps
// every pixel to 0 and snaps nothing, so a view squeezed to nothing yields finite values.
struct PatternArea
{
    PatternArea() = default;
    PatternArea (int left, int top, int w, int h) : x (left), y (top), width (std::max (0, w)), height (std::max (0, h)) {}

    int right() const noexcept { return x + width; }
    int bottom() const noexcept { return y + height; }

    double toPixelX (double patternX) const noexcept { return x + width * patternX; }
    double toPixelY (double patternY) const noexcept { return y + height * patternY; }
    double toPatternX (double pixelX) const noexcept { return width > 0 ? (pixelX - x) / width : 0.0; }
    double toPatternY (double pixelY) const noexcept { return height > 0 ? (pixelY - y) / height : 0.0; }

    // A pixel coordinate moved onto the nearest of `cells` grid lines over [origin, origin + length],
    // halves away from zero.
    static double snap (double pixel, int origin, int length, int cells) noexcept
    {
        if (length <= 0 || cells <= 0)
            return origin;
        const auto cell = length / (double) cells;
        return origin + std::round ((pixel - origin) / cell) * cell;
    }

    double snapX (double pixelX, int cells) const noexcept { return snap (pixelX, x, width, cells); }
    double snapY (double pixelY, int cells) const noexcept { return snap (pixelY, y, height, cells); }

    int x = 0, y = 0, width = 0, height = 0;
};

// "snap" on, unless Shift turns it off for this event; or "snap" off and Shift turning it on.
bool isPatternSnapActive (EditorLink& link, const juce::ModifierKeys& mods);
