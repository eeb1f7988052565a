#pragma once

#include "common/controls/Rotary.h"
#include "velmor/engine/processor/Monitor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class EditorLink;

// The panel of one envelope follower, the reverb level's ("revenv" parameters, drawn in
// white) or the send level's ("sendenv", in the accent colour): knobs for threshold, amount,
// attack, hold and release, a two-thumb range for the band of the follower's input, and
// switches for the sidechain input, for listening to the follower's input and for automatic
// release. Turning the amount away from 0 while the panel is shown switches the follower on;
// turning it back to 0 switches it off.
//
// Threads: everything runs on the message thread except parameterChanged, which the host's
// automation calls on the audio thread. It only updates the cached on-state and raises flags
// that the panel's timer picks up, so it never touches a component, reads no visibility and
// posts nothing.
class EnvelopeWidget : public juce::Component,
                       public juce::AudioProcessorValueTreeState::Listener,
                       private juce::Timer
{
private:
    // Declared first: the knobs are built from them.
    EditorLink& link;
    juce::AudioProcessorValueTreeState& parameters;
    const bool isSend;
    const juce::String onID, amountID, lowCutID, highCutID;

public:
    static constexpr juce::uint32 reverbArgb = 0xffffffff;
    static constexpr juce::uint32 sendArgb = 0xff9ca7ff;
    static constexpr juce::uint32 insetArgb = 0xff151515;
    static constexpr juce::uint32 rangeBackgroundArgb = 0xff2d2d2d;
    static constexpr juce::uint32 rangeTrackArgb = 0xff686faa;
    static constexpr int pollIntervalMs = 33;
    static constexpr double minimumHz = 20.0, maximumHz = 20000.0;

    // layoutWidth: the width the buttons and the range are laid out against.
    EnvelopeWidget (EditorLink& link, juce::AudioProcessorValueTreeState& parameters, bool isSend, int layoutWidth);
    ~EnvelopeWidget() override;

    void paint (juce::Graphics&) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The Auto switch from the processor's flag, and a repaint for the two icons.
    void updateButtons();

    // The range's value-change handler: the two cut parameters follow the thumbs.
    void applyFilterRange();

    bool isEnvelopeOn() const noexcept { return envelopeOn; }

    // The range as the label shows it while it is dragged: "240-1.5k Hz".
    static juce::String formatFilterRange (double low, double high);

    // Headphones, and two upward arrows, in the colour.
    static void drawMonitorGlyph (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);
    static void drawSidechainGlyph (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);

    Rotary thresholdKnob, amountKnob, attackKnob, holdKnob, releaseKnob;
    juce::TextButton sidechainButton, monitorButton, autoButton { "Auto" };
    juce::Slider filterRange { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };
    juce::Label filterLabel;

private:
    void timerCallback() override;
    void followAmount();
    void setRangeParameter (const juce::String& parameterID, double hertz);

    const Monitor monitorChoice;
    juce::RangedAudioParameter& onParameter;
    const std::atomic<float>& onValue;
    const std::atomic<float>& amountValue;
    const std::atomic<float>& lowCutValue;
    const std::atomic<float>& highCutValue;

    std::atomic<bool> envelopeOn { false };
    std::atomic<bool> amountChanged { false }, rangeChanged { false }, repaintPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeWidget)
};
