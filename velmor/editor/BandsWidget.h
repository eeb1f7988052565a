#pragma once

#include "common/controls/SpectrumAnalyser.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class EditorLink;
class VelmorAudioProcessorEditor;

// The band-split panel: the output spectrum on a log axis from 20 Hz to 20 kHz, the low and
// the high band shaded, the "split_low" and "split_high" frequencies as handles dragged
// sideways (Shift ten times finer; a double-click resets), the hovered split's frequency as
// text, and the slope "split_slope" as a text that cycles 6dB -> 12dB -> 24dB when clicked.
//
// The inner area is (1, 1, W, H) inside a 1-px accent frame; frequency f lies at
// x = 1 + W (ln f - ln 20) / ln 1000. The low split never passes the high one.
//
// It writes parameters without change gestures, each value limited to 0..1. Message thread
// only; the processor's audio thread fills the band-split analyser ring while the panel flag
// is set, and the 33 ms timer analyses it when it is new.
class BandsWidget : public juce::Component,
                    private juce::Timer
{
public:
    enum class SplitHandle { none, low, high };

    static constexpr int timerIntervalMs = 33;
    static constexpr float dragPixelsPerRange = 400.0f;
    static constexpr float fineDragPixelsPerRange = 4000.0f;
    static constexpr float handleWidth = 15.0f;

    BandsWidget (EditorLink& link, juce::AudioProcessorValueTreeState& parameters);
    explicit BandsWidget (VelmorAudioProcessorEditor& window);
    ~BandsWidget() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // The slope button's click: the next of the three slopes.
    void cycleSlope();
    // One analysis of the processor's band-split ring.
    void updateSpectrum();
    void drawSpectrum (juce::Graphics&);
    // "250 Hz" below 1000 Hz, "1.5 kHz" from there on.
    juce::String formatFrequency (float hertz) const;

    // The handles as last painted; empty before the first paint.
    juce::Rectangle<float> getLowHandle() const { return lowHandle; }
    juce::Rectangle<float> getHighHandle() const { return highHandle; }
    SplitHandle getHoveredHandle() const { return hoveredHandle; }
    juce::TextButton& getSlopeButton() { return slopeButton; }
    const SpectrumAnalyser& getAnalyser() const { return analyser; }

private:
    void timerCallback() override;
    juce::Rectangle<float> innerArea() const;
    // Where a split lies on the log axis, 0 at 20 Hz and 1 at 20 kHz.
    float axisPosition (const juce::RangedAudioParameter& split) const;
    // The handle of a split at axis position u: 15 px wide, centred on it, full inner height.
    juce::Rectangle<float> handleAt (float u) const;
    juce::RangedAudioParameter* hoveredSplit() const;

    EditorLink& link;
    // The sample rate the analyser's bins and the frequency texts are read at.
    const juce::AudioProcessor& audioProcessor;
    juce::RangedAudioParameter &splitLow, &splitHigh, &splitSlope;
    juce::TextButton slopeButton;
    SpectrumAnalyser analyser;
    juce::Rectangle<float> lowHandle, highHandle;
    SplitHandle hoveredHandle = SplitHandle::none;
    bool dragging = false;
    float dragValue = 0.0f;
    juce::Point<int> lastMousePosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandsWidget)
};
