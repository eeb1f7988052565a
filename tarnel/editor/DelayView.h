#pragma once

#include "tarnel/editor/EchoModel.h"

#include "common/controls/ParameterFollower.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

class TarnelAudioProcessorEditor;

// The echo display: the echoes of one impulse through the delay's current settings
// (EchoModel), left channel above and right channel below a common centre line, as thin bars
// over a time axis that spans the last echo. It writes nothing.
//
// At the shortest times and full feedback the model yields tens of thousands of taps that fall
// on the same few pixels; the display draws, per channel, column and colour, only the tallest
// of them, which covers the others. Working that out takes milliseconds, too long for every
// paint while a knob is dragged or the window repaints: the bars are kept and worked out
// again only when the settings or the view's size differ from those they were made for.
//
// Message thread only; the delay's parameters are followed from any thread.
class DelayView : public juce::Component
{
public:
    static constexpr juce::uint32 boxArgb = 0xff101010;
    static constexpr juce::uint32 dryArgb = 0xffaa5555;
    static constexpr juce::uint32 echoArgb = 0xffff8080;
    static constexpr juce::uint32 axisArgb = 0xff666666;
    static constexpr float plotInset = 8.0f;
    static constexpr float barWidth = 3.0f;
    static constexpr float shortestSpanSeconds = 0.25f;

    explicit DelayView (TarnelAudioProcessorEditor& window);

    void paint (juce::Graphics&) override;

    // One bar as drawn.
    struct Bar
    {
        juce::Rectangle<float> area;
        bool dry;
    };

    // The delay's settings as the parameters and the host tempo give them now.
    EchoSettings readSettings() const;
    // The seconds the plot's width stands for: the later of the two channels' last taps, at
    // least 0.25 s.
    static float spanOf (const Echoes&);
    // The bars drawn for echoes in a view of the current size, in drawing order.
    std::vector<Bar> layOutBars (const Echoes&, float spanSeconds) const;
    // The axis label, which names half the span: "250ms", "1.25s".
    static juce::String axisLabel (float spanSeconds);

    // How many times the echoes have been worked out so far.
    int getModelRuns() const noexcept { return modelRuns; }

private:
    float valueOf (const char* parameterID) const;
    // Brings the kept bars up to the current settings and size.
    void updatePicture();

    // What the bars were made for and what they show; modelRuns counts the makings.
    struct Picture
    {
        EchoSettings settings;
        juce::Point<int> size;
        float spanSeconds = shortestSpanSeconds;
        std::vector<Bar> bars;
    };
    std::optional<Picture> picture;
    int modelRuns = 0;

    TarnelAudioProcessorEditor& window;
    ParameterFollower follower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayView)
};
