/*
 * Lays out the diffusion and delay panels on a 540 by 220 design grid, scaled to the real bounds.
 * Bars sit on the left, two large knobs follow a computed gap, and two small knobs stack at the
 * right margin. The optional toggle sits above the second large knob. drawCaptions must receive
 * the same four knobs in the same order as place.
 */
#include "vapella/ThreePartLayout.h"

namespace
{
constexpr float captionOffset = 15.0f;
} // namespace

ThreePartLayout::ThreePartLayout() : Layout (540.0f, 220.0f) {}

void ThreePartLayout::place (juce::Rectangle<int> bounds, juce::Component* stagesBar, juce::Component& mainBar,
                             const std::array<juce::Component*, 4>& knobs, juce::Component* toggle) const
{
    const auto scaled = scaledFor (bounds);
    const auto s = scaled.s;
    const auto width = (float) bounds.getWidth();

    // A null stages bar leaves its slot empty, but the main bar keeps its position.
    if (stagesBar != nullptr)
        stagesBar->setBounds (scaled.box (20, 94, 97, 40));
    mainBar.setBounds (scaled.box (20, 165, 97, 40));

    // Only one gap is used: the space between the main bar and the first large knob.
    const auto gap = (width - 2.0f * margin * s - 384.0f * s) / 2.0f;
    const auto largeSize = scaled.size (65);
    knobs[0]->setBounds ((int) ((float) mainBar.getRight() + gap), scaled.top (94), largeSize, largeSize);
    // The second large knob keeps a fixed 41-unit spacing from the first, whatever the width.
    knobs[1]->setBounds ((int) ((float) knobs[0]->getRight() + 41.0f * s), scaled.top (94), largeSize, largeSize);

    const auto smallSize = scaled.size (40);
    // Both small knobs share one column whose right edge meets the right margin, at the same two
    // heights as the bars.
    const auto modX = (int) (width - margin * s - 40.0f * s);
    knobs[2]->setBounds (modX, scaled.top (94), smallSize, smallSize);
    knobs[3]->setBounds (modX, scaled.top (165), smallSize, smallSize);

    if (toggle != nullptr)
    {
        const auto toggleSize = scaled.size (25);
        // The toggle's right edge lines up with the second large knob's right edge, 15 units from
        // the top.
        toggle->setBounds ((int) ((float) knobs[1]->getRight() - 25.0f * s), scaled.size (15), toggleSize, toggleSize);
    }
}

// Entries 0 and 1 get offset captions, and 2 and 3 get captions on their left. None of the four
// may be null, here or in place.
void ThreePartLayout::drawCaptions (juce::Graphics& g, const std::array<juce::Component*, 4>& knobs,
                                    juce::Rectangle<int> bounds) const
{
    drawCaption (g, *knobs[0], bounds, captionOffset);
    drawCaption (g, *knobs[1], bounds, captionOffset);
    drawCaptionLeft (g, *knobs[2], bounds);
    drawCaptionLeft (g, *knobs[3], bounds);
}
