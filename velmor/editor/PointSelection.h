#pragma once

#include "velmor/editor/PatternArea.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

class Pattern;
class EditorLink;

// One selected point: its id, its pattern coordinates as last written, and where it sits
// inside the selection box (u across, v down, 0..1).
struct SelectedPoint
{
    uint64_t id = 0;
    double x = 0.0, y = 0.0;
    double u = 0.0, v = 0.0;
};

// The selected points of the pattern view and the four-cornered box drawn 8 px outside them.
// Every point is held by its fractions inside the box, so the points follow whatever shape
// the box takes (bilinear interpolation): a drag inside the box moves them, a handle scales
// them (Ctrl: about the centre line), Alt skews, and dragging an edge past the opposite one
// mirrors them until the release commits the flip, as every release of a box drag does. A
// refresh or a clear forgets a pending flip: the box is rebuilt around the points as they lie.
//
// Message thread only. Points are written through the pattern's own locked edit and found
// by id, never by a remembered index, since every write may re-sort them.
class PointSelection
{
public:
    enum Corner { topLeft = 0, topRight = 1, bottomLeft = 2, bottomRight = 3 };
    enum class Axis { x, y };

    static constexpr int inside = 0;        // hoveredHandle: the pointer is inside the box
    static constexpr int outside = -1;      // hoveredHandle: on no part of the box
    static constexpr int topMiddle = 2;     // the handles Alt scales with instead of skewing
    static constexpr int bottomMiddle = 7;
    static constexpr double boxMarginPixels = 8.0;
    static constexpr int handleSize = 6;

    explicit PointSelection (EditorLink& link);

    void setArea (int x, int y, int width, int height);
    bool isSnapActive (const juce::MouseEvent& e) const;
    bool isFlat (Axis axis) const;

    void updateHover (const juce::MouseEvent& e);
    void refresh();
    void selectAll();
    void clear();
    // Removes the selected points from pattern, the edited one the caller recorded the step
    // on, and empties the selection.
    void deleteSelected (Pattern& pattern);
    void selectInRectangle (const juce::MouseEvent& e, juce::Point<int> a, juce::Point<int> b);

    void beginDrag();
    void dragMoveOrScale (const juce::MouseEvent& e);
    void dragSkew (const juce::MouseEvent& e);
    void applyToPattern();
    void commitFlips();

    void drawBox (juce::Graphics& g) const;
    void draw (juce::Graphics& g) const;

    // The handles (1..8) the present selection offers, and the centre of one of them.
    std::vector<int> getOfferedHandles() const;
    juce::Point<int> getHandleCentre (int handle) const;

    const std::array<juce::Point<double>, 4>& getCorners() const noexcept { return corners; }
    bool isFlipPendingX() const noexcept { return pendingFlipX; }
    bool isFlipPendingY() const noexcept { return pendingFlipY; }

    int hoveredHandle = outside;
    std::vector<SelectedPoint> items;

private:
    juce::Path expandedBox() const;
    juce::Point<double> pressPosition (const juce::MouseEvent& e) const;

    PatternArea drawArea;
    std::array<juce::Point<double>, 4> corners;
    std::array<juce::Point<double>, 4> cornerUV;
    bool pendingFlipX = false, pendingFlipY = false;
    juce::Rectangle<double> pressBox;
    std::array<juce::Point<double>, 4> cornersAtPress;
    EditorLink& link;
};
