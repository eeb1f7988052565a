#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class EditorLink;

// The strip above the pattern view from which the paint pattern is picked: the processor's 32
// paint patterns as eight thumbnails a page on four pages, the page arrows and their label,
// and "Edit", which switches the pattern editor to editing the selected paint pattern itself
// (edit mode 2) and back. The selected one is what the paint stamp stamps and what new
// paint-pattern cells of the sequencer use.
//
// The widget keeps no state of its own: selection, page and mode live in the processor, so
// they survive closing the window. A 16 ms timer repaints it while it shows, so an edit of a
// paint pattern in the pattern view shows in its thumbnail at once. Message thread only.
//
// The children are public so that the tests reach them; only the widget lays them out.
class PaintToolWidget : public juce::Component,
                        private juce::Timer
{
public:
    static constexpr int thumbnailsPerPage = 8;
    static constexpr int pageCount = 4;
    static constexpr int repaintIntervalMs = 16;

    static constexpr int thumbnailsLeft = 115;   // where the thumbnails start
    static constexpr int thumbnailsReserve = 35; // the gaps between them: 7 x 5 px
    static constexpr int thumbnailGap = 5;
    static constexpr int thumbnailInset = 4;

    static constexpr juce::uint32 inactiveArgb = 0xff666666;
    static constexpr juce::uint32 selectedFillArgb = 0x0d0000ff; // while the selection is edited
    static constexpr juce::uint32 thumbnailFillArgb = 0x1a000000;

    explicit PaintToolWidget (EditorLink& link);

    void resized() override;
    void paint (juce::Graphics&) override;
    // Selects the paint pattern whose thumbnail is under the pointer, any button.
    void mouseDown (const juce::MouseEvent&) override;

    // Visibility of the children, the Edit button's state and the page label, from the processor.
    void refresh();

    // The eight thumbnails, cut from the left of the widget after the page arrows.
    std::array<juce::Rectangle<int>, thumbnailsPerPage> getThumbnailBounds() const;
    // Paint pattern paintPattern (0..31) drawn as a 1 px line over the area's width.
    void drawThumbnail (juce::Graphics&, juce::Rectangle<int> area, int paintPattern, juce::Colour colour) const;
    // Moves delta pages on, wrapping past either end, and has the window refresh.
    void turnPage (int delta);

    juce::TextButton editButton { "Edit" };
    juce::TextButton nextPageButton, previousPageButton; // transparent: the widget draws the arrows
    juce::Label pageLabel;

private:
    void timerCallback() override;

    EditorLink& link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaintToolWidget)
};
