#pragma once

#include "vapella/Block.h"
#include "vapella/RouteLayout.h"

// Order of the two stages in each late line, shown on a drawing of the line's loop, and
// the number of parallel lines.
class RouteBlock : public Block
{
public:
    enum RouteOrder : int
    {
        delayFirst = 1,
        diffusionFirst = 2
    };

    RouteBlock (const juce::String& title, juce::AudioProcessorValueTreeState&);

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    CustomToggleButton orderSwitch { "pre/post" };
    juce::Slider lineCountBar;
    std::unique_ptr<juce::Drawable> diagram;
    std::unique_ptr<SliderAttachment> lineCountAttachment;
    std::unique_ptr<ButtonAttachment> orderAttachment;
    int routeOrder = delayFirst;

private:
    void updateRouteOrder();

    RouteLayout layout;
};
