#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmorAudioProcessorEditor;

// The band-split display; its analyser and split handles are still to come.
class BandsWidget : public juce::Component
{
public:
    explicit BandsWidget (VelmorAudioProcessorEditor& editor);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandsWidget)
};
