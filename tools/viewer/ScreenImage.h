#pragma once

#include "ScreenGrab.h"

#include <juce_graphics/juce_graphics.h>

namespace screengrab
{

// What the X server shows in a screen rectangle, as an RGB image; invalid when the server
// cannot be read.
inline juce::Image grabImage (juce::Rectangle<int> area)
{
    const auto pixels = grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (pixels.empty())
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));
    return image;
}

} // namespace screengrab
