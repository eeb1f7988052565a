#pragma once

#include "vapella/Layout.h"

// Mixer panel: four faders spread evenly.
class MixerLayout : public Layout
{
public:
    MixerLayout();

    void place (juce::Rectangle<int> bounds, const std::array<juce::Component*, 4>& faders) const;
};
