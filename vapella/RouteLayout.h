#pragma once

#include "vapella/Layout.h"

// Route panel: the drawing of a late line with its stage names, the line-count bar and the
// order switch, all fixed to the top of the panel.
class RouteLayout : public Layout
{
public:
    static constexpr juce::uint32 stageNameArgb = 0xff2b2b2b;

    RouteLayout();

    void place (juce::Rectangle<int> bounds, juce::Component* diagram, juce::Component& lineCountBar,
                juce::Component& orderSwitch) const;

    void drawRoute (juce::Graphics&, const juce::String& firstName, const juce::String& secondName,
                    juce::Rectangle<int> bounds) const;
};
