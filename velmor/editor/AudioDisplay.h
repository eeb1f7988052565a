#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class EditorLink;

// The scrolling history of the audio trigger's detector input: one column per pixel, the
// level as a grey bar, hits as yellow bars with a dot, and the threshold as a line. The
// engine keeps one history column per pixel of this display.
//
// Threads: message thread. The audio thread writes the columns and the write position as
// relaxed atomics; a column read while it is being updated shows its old or its new level for
// one frame.
class AudioDisplay : public juce::Component, private juce::Timer
{
public:
    static constexpr int repaintIntervalMs = 16;
    static constexpr juce::uint32 frameArgb = 0x66ffffff;
    static constexpr juce::uint32 levelArgb = 0xff7f7f7f;
    static constexpr juce::uint32 thresholdArgb = 0x66ffffff;

    AudioDisplay (EditorLink& link, juce::AudioProcessorValueTreeState& parameters);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    EditorLink& link;
    const std::atomic<float>& threshold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDisplay)
};
