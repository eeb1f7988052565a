#pragma once

#include "tarnel/editor/EffectPage.h"

// The tape page: depth and rate of the flutter and of the wow, the wow's variation and drift,
// with the two rows captioned "FLUTTER" and "WOW". It follows no parameter: its knobs repaint
// themselves.
class TapeWidget : public EffectPage
{
public:
    explicit TapeWidget (TarnelAudioProcessorEditor& window);

    void paint (juce::Graphics&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeWidget)
};
