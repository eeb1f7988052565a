/*
 * Builds the route panel by binding the line-count slider to "LineCount" and the order switch to
 * "LateStageTap", and shows the embedded diagram when it decodes. It labels the diagram's two late
 * stages in the order the switch selects. routeOrder caches that order for the paint passes, and
 * the switch's state-change callback updates it.
 */
#include "vapella/RouteBlock.h"

#include <VapellaBinaryData.h>

RouteBlock::RouteBlock (const juce::String& title, juce::AudioProcessorValueTreeState& state)
    : Block (title)
{
    orderSwitch.style = CustomToggleButton::switchStyle;
    orderSwitch.setName ("pre / post");

    styleSlider (lineCountBar);
    lineCountAttachment = attachSlider (state, "LineCount", lineCountBar);

    diagram = juce::Drawable::createFromImageData (VapellaBinaryData::diagram_svg,
                                                   (size_t) VapellaBinaryData::diagram_svgSize);
    if (diagram != nullptr)
        addAndMakeVisible (*diagram);

    orderAttachment = attachButton (state, "LateStageTap", orderSwitch);
    addAndMakeVisible (orderSwitch);

    // Clicks, presets, the host and the reset patch all reach the switch, so it drives the stage names.
    orderSwitch.onStateChange = [this] { updateRouteOrder(); };
    // Read directly once, because the callback is only installed after the attachment has already
    // set the switch.
    routeOrder = orderSwitch.getToggleState() ? diffusionFirst : delayFirst;
}

void RouteBlock::updateRouteOrder()
{
    const auto order = orderSwitch.getToggleState() ? diffusionFirst : delayFirst;
    // onStateChange also fires on hover and press, so only a real change of order triggers a
    // repaint.
    if (order == routeOrder)
        return;
    routeOrder = order;
    repaint();
}

void RouteBlock::resized()
{
    layout.place (getLocalBounds(), diagram.get(), lineCountBar, orderSwitch);
}

void RouteBlock::paint (juce::Graphics& g)
{
    Block::paint (g);
    layout.draw (g, getName(), getLocalBounds());
    layout.drawCaptionLeft (g, orderSwitch, getLocalBounds());
}

// Drawn over the children so that the stage names sit on top of the diagram rather than under it.
void RouteBlock::paintOverChildren (juce::Graphics& g)
{
    if (routeOrder == delayFirst)
        layout.drawRoute (g, "late delay", "late diffusion", getLocalBounds());
    else
        layout.drawRoute (g, "late diffusion", "late delay", getLocalBounds());
}
