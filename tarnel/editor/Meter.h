#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class TarnelAudioProcessor;

// The stereo output meter at the window's right edge: two bars over a 60 dB scale with ticks
// at -6, -18, -30 and -42 dB. A bar jumps up to a new peak at once and falls back by a one-pole
// smoothing per paint (about every 16 ms), so the held levels change only when the meter is
// painted. Message thread only: it reads the levels the audio thread publishes once per block.
class Meter : public juce::Component,
              private juce::Timer
{
public:
    static constexpr int repaintIntervalMs = 16;
    static constexpr float fallRetained = 0.85f; // share of the held level a paint keeps
    static constexpr int inset = 4;
    static constexpr juce::uint32 barArgb = 0xffff8080;
    static constexpr juce::uint32 scaleArgb = 0xff666666;
    static constexpr juce::uint32 scaleOnBarArgb = 0xff101010;

    // The gains of the ticks (-6, -18, -30 and -42 dB) and their labels.
    static constexpr std::array<float, 4> tickGains { 0.5f, 0.126f, 0.0316f, 0.00794f };

    explicit Meter (TarnelAudioProcessor& processor);
    ~Meter() override;

    void paint (juce::Graphics&) override;

    float getHeldLevelLeft() const noexcept { return heldLevelLeft; }
    float getHeldLevelRight() const noexcept { return heldLevelRight; }
    const std::array<float, 4>& getTickPositions() const noexcept { return tickPositions; }

private:
    void timerCallback() override;

    TarnelAudioProcessor& processor;
    float heldLevelLeft = 0.0f, heldLevelRight = 0.0f;
    std::array<float, 4> tickPositions {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};

// Where a gain sits on the meter's 60 dB scale: 0 at -60 dB and below, 1 at 0 dB and above.
float gainToMeterPosition (float gain);

// The ticks of the scale over both columns of area (area is one column; the lines span two),
// each line with its label just above it.
void drawMeterScale (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour,
                     const std::array<float, 4>& positions);

// The box both meters paint first: a dark rounded rectangle with a darker outline.
void drawMeterBox (juce::Graphics&, int width, int height);
