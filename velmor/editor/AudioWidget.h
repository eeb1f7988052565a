#pragma once

#include "common/controls/Rotary.h"
#include "velmor/editor/AudioDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class EditorLink;

// The panel of the audio trigger, shown while the envelope is triggered by transients: the
// detector's knobs (threshold, sensitivity, low and high cut of its input, trigger offset),
// switches for detecting on the sidechain and for listening to the detector's input, and the
// scrolling display of that input.
//
// Message thread. The switches change the processor's flags through the editor link; the
// audio thread reads them once per block.
class AudioWidget : public juce::Component
{
public:
    static constexpr juce::uint32 audioTriggerArgb = 0xffffd42a;
    static constexpr int buttonWidth = 90, buttonHeight = 25;
    static constexpr int sidechainButtonY = 5, monitorButtonY = 35;
    static constexpr int displayX = 10, displayY = 75, displayHeight = 65;

    AudioWidget (EditorLink& link, juce::AudioProcessorValueTreeState& parameters);

    void paint (juce::Graphics&) override;
    void resized() override;

    // The two switches from the processor's flags, without notification.
    void updateButtons();

    Rotary thresholdKnob, senseKnob, lowCutKnob, highCutKnob, offsetKnob;
    juce::TextButton sidechainButton { "Sidechain" }, monitorButton { "Monitor" };
    AudioDisplay display;

private:
    void toggleSidechain();
    void toggleMonitor();

    EditorLink& link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioWidget)
};
