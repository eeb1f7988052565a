#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmorAudioProcessor;

// The step-sequencer bar; its tool, shape and random controls are still to come.
class SequencerWidget : public juce::Component
{
public:
    explicit SequencerWidget (VelmorAudioProcessor& processor);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerWidget)
};
