#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarnelAudioProcessor;

// The bar above the ducker's amount knob: how far the ducker lowers the wet signal at the end
// of the last block, growing from the left (full width at a reduction of 1). Polled and painted
// every 16 ms on the message thread.
class DuckMeter : public juce::Component,
                  private juce::Timer
{
public:
    static constexpr int repaintIntervalMs = 16;
    static constexpr int inset = 4;
    static constexpr juce::uint32 barArgb = 0xffff8080;

    explicit DuckMeter (TarnelAudioProcessor& processor);
    ~DuckMeter() override;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    TarnelAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DuckMeter)
};
