#pragma once

#include "common/controls/EQSetup.h"
#include "common/controls/SpectrumAnalyser.h"
#include "common/dsp/SVF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// The curve display of one four-band EQ: over a gain and frequency grid, the spectrum of the
// plug-in's output, a handle per band at its frequency and gain, and the product of the four
// bands' magnitudes as computed by the same filters the processor runs. A handle is dragged
// relatively (frequency and gain; Q with Ctrl; Shift ten times finer), reset by a
// double-click, changed in Q by the wheel; a right click opens the band's mode menu.
//
// Axes, with the plot area (px, py, pw, ph): frequency f at px + pw (ln f - ln 20) / ln 1000;
// band gain g dB at py + ph - ph (g + 24) / 48; the curve and the handles share the +-24 dB
// scale, and the curve stays on the plot's edges beyond it.
//
// It writes parameters without change gestures, each value limited to 0..1. Message thread
// only, apart from parameterChanged (any thread), which only raises a flag that the 33 ms
// timer takes when it is not already on the message thread.
class EQDisplay : public juce::Component,
                  public juce::AudioProcessorValueTreeState::Listener,
                  private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 33;
    static constexpr float dragPixelsPerRange = 400.0f;
    static constexpr float fineDragPixelsPerRange = 4000.0f;
    static constexpr float wheelStep = 0.05f;
    static constexpr float fineWheelStep = 0.01f;
    static constexpr float gainRangeDecibels = 24.0f;
    static constexpr float lowestHertz = 20.0f;
    static constexpr float highestHertz = 20000.0f;

    explicit EQDisplay (const EQSetup& setup);
    ~EQDisplay() override;

    // Called when a handle is grabbed, with its band (0..3).
    std::function<void (int band)> onBandSelected;
    // Called when a drag ends.
    std::function<void()> onDragEnded;
    // Called after every drag step.
    std::function<void()> onValueChanged;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Sets the band filters from the parameters and rebuilds the response curve, one value
    // per plot column.
    void updateFilters();
    // One analysis of the processor's ring.
    void updateSpectrum();
    void drawSpectrum (juce::Graphics&);

    void showBandMenu (int band);
    // The band menu of band, in menu order.
    std::vector<EQMenuEntry> getBandMenuEntries (int band) const;
    // Applies a choice of the band menu: wasBypassed is the band's bypass when the menu opened.
    void handleBandMenuResult (int menuID, int band, bool wasBypassed);

    // The type the display last set band's filter to (a new filter is LowPass).
    SVF::EQType getBandType (int band) const { return bandFilters[(size_t) band].getType(); }
    juce::Rectangle<float> getPlotArea() const { return plotArea; }
    // The band's handle as last painted; empty before the first paint.
    juce::Rectangle<float> getHandleBounds (int band) const { return handleBounds[(size_t) band]; }
    const std::vector<float>& getResponseCurve() const { return responseCurve; }
    int getGrabbedBand() const { return grabbedBand; }
    const SpectrumAnalyser& getAnalyser() const { return analyser; }

    float xOfFrequency (float hertz) const;
    float yOfGain (float decibels) const;
    // A NaN magnitude is drawn on the top edge.
    float yOfMagnitude (float magnitude) const;
    // The frequency of curve column d of n: 20 Hz at the first, 20 kHz at the last.
    static float columnFrequency (int d, int n);

private:
    void timerCallback() override;
    bool isSpectrumEnabled() const;
    double sampleRate() const;
    int bandAt (juce::Point<float> position) const;
    juce::Point<float> handleCentre (int band) const;
    void paintGrid (juce::Graphics&);
    void paintHandles (juce::Graphics&);
    void paintCurve (juce::Graphics&);

    const EQSetup setup;
    std::vector<EQBandParameters> bands;
    std::array<SVF, EQSetup::numBands> bandFilters {};
    SpectrumAnalyser analyser;

    int grabbedBand = 0;
    juce::Rectangle<float> plotArea;
    std::array<juce::Rectangle<float>, EQSetup::numBands> handleBounds {};
    bool dragging = false;
    float dragFrequency = 0.0f, dragGain = 0.0f, dragQ = 0.0f;
    juce::Point<int> lastMousePosition;
    std::vector<float> responseCurve;
    std::atomic<bool> curvePending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQDisplay)
};
