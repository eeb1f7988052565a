#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace editortest
{

// True when the colour's red, green and blue lie within tolerance of expected's; for probes
// of painted pixels, which anti-aliasing and blending move by a step or two.
inline bool isNear (juce::Colour actual, juce::uint32 expected, int tolerance = 2)
{
    const juce::Colour wanted (expected);
    return std::abs ((int) actual.getRed() - (int) wanted.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) wanted.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) wanted.getBlue()) <= tolerance;
}

} // namespace editortest
