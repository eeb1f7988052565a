#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A panel's design canvas: turns the panel's size into one uniform scale, and draws the
// title and captions in the embedded font at heights proportional to that scale. Controls
// are bottom-aligned: the height the canvas ratio leaves over (the slack) goes above them.
class Layout
{
public:
    static constexpr juce::uint32 textArgb = 0xffd6d6d6;
    static constexpr float captionTextSize = 38.0f;

    Layout (float designWidth, float designHeight);
    virtual ~Layout() = default;

    float getScale (juce::Rectangle<int> bounds) const;
    float getSlack (juce::Rectangle<int> bounds) const;

    virtual void draw (juce::Graphics&, const juce::String& title, juce::Rectangle<int> bounds) const;
    // The component's name centred below it, offset in design units.
    void drawCaption (juce::Graphics&, const juce::Component&, juce::Rectangle<int> bounds, float offset) const;
    void drawCaptionLeft (juce::Graphics&, const juce::Component&, juce::Rectangle<int> bounds) const;

    const float designWidth;
    const float designHeight;
    const float margin = 20.0f;
    const float titleTop = 15.0f;

protected:
    // Design units to pixels for one panel size.
    struct Scaled
    {
        float s;
        float slack;

        int size (float value) const { return (int) (s * value); }
        int top (float value) const { return (int) (s * value + slack); }
        juce::Rectangle<int> box (float x, float y, float w, float h) const { return { size (x), top (y), size (w), size (h) }; }
        juce::Rectangle<int> fixedBox (float x, float y, float w, float h) const { return { size (x), size (y), size (w), size (h) }; }
    };

    Scaled scaledFor (juce::Rectangle<int> bounds) const;

    static juce::Font fontFor (float scale, float designSize);

private:
    JUCE_DECLARE_NON_COPYABLE (Layout)
};
