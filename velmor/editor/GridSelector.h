#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmorAudioProcessor;

// The grid-size picker ("grid", or "seqstep" for the sequencer); its menu is still to come.
class GridSelector : public juce::SettableTooltipClient,
                     public juce::Component
{
public:
    GridSelector (VelmorAudioProcessor& processor, bool forSequencerStep);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridSelector)
};
