#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmorAudioProcessor;

// The paint-pattern palette; its thumbnails and page buttons are still to come.
class PaintToolWidget : public juce::Component
{
public:
    explicit PaintToolWidget (VelmorAudioProcessor& processor);

    void refresh() {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaintToolWidget)
};
