#pragma once

#include "velmor/editor/PatternArea.h"
#include "velmor/engine/PatternPoint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class Pattern;
class EditorLink;

// The stamp of paint mode: a rectangle whose bottom-left corner follows the pointer (the
// anchor) and shows the selected paint pattern squeezed into it. A click stamps that pattern
// into the edited one, replacing the points under the stamp's time range; a left drag from
// the press resizes the stamp and, past the press, mirrors it in time or level; a right drag
// bends the paint pattern itself by shifting all its tensions.
//
// Message thread only; the pattern view forwards its paint-mode input here and turns the
// stamp's in-place edit into one undo step at the release. Nothing of the stamp is saved.
class PaintTool
{
public:
    static constexpr int initialWidth = 100;
    static constexpr int initialHeight = 150;
    static constexpr int clickSlopPixels = 4;          // a release this close to the press stamps
    static constexpr double bendPixelsPerUnit = 400.0; // right drag: tension change per pixel
    static constexpr double fineBendPixelsPerUnit = 4000.0;

    explicit PaintTool (EditorLink& link);
    ~PaintTool();

    void setArea (int x, int y, int width, int height);
    bool isSnapActive (const juce::MouseEvent& e) const;

    void mouseMove (const juce::MouseEvent& e);
    void mouseDown (const juce::MouseEvent& e);
    void mouseDrag (const juce::MouseEvent& e);
    void mouseUp (const juce::MouseEvent& e);

    // The stamp in view pixels, kept inside the drawing rectangle and snapped when snapping is on.
    juce::Rectangle<double> getStampBounds() const;
    void apply();
    void draw (juce::Graphics& g);

    int getStampWidth() const noexcept { return stampWidth; }
    int getStampHeight() const noexcept { return stampHeight; }
    bool isFlippedX() const noexcept { return flipX; }
    bool isFlippedY() const noexcept { return flipY; }

    bool dragging = false;

private:
    Pattern& selectedPaintPattern() const;
    // scratch takes the paint pattern's points (or the given ones), mirrored as the stamp is.
    void loadScratch (std::vector<PatternPoint> points);

    std::unique_ptr<Pattern> scratch;
    int stampWidth = initialWidth, stampHeight = initialHeight;
    int signedWidthAtPress = initialWidth, signedHeightAtPress = initialHeight;
    PatternArea drawArea;
    bool flipX = false, flipY = false;
    bool snapActive = false;
    juce::Point<int> anchor, dragOrigin;
    EditorLink& link;
};
