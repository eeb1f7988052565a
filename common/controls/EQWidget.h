#pragma once

#include "common/controls/EQDisplay.h"
#include "common/controls/EQSetup.h"
#include "common/controls/Rotary.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

// The panel of one four-band EQ: its curve display, a Freq, a Q and a Gain knob per band (the
// selected band's are shown; a band is selected by grabbing its handle in the display), a band
// button that shows the selected band's filter icon and opens its mode menu, and an optional
// vertical slider (Velmor's decay rate).
//
// Message thread only, apart from parameterChanged (any thread), which only raises a flag that
// a 33 ms timer takes when it is not already on the message thread.
class EQWidget : public juce::Component,
                 public juce::AudioProcessorValueTreeState::Listener,
                 private juce::Timer
{
public:
    static constexpr int refreshPollMs = 33;

    explicit EQWidget (const EQSetup& setup);

    // A plug-in's window makes its panels as EQWidget (window, EQ index): the plug-in declares
    // eqSetupFor (its window type&, int) beside its window, and the call finds it through the
    // window's type.
    template <typename Window>
    EQWidget (Window& window, int eqIndex) : EQWidget (eqSetupFor (window, eqIndex))
    {
    }

    ~EQWidget() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Makes band (0..3) the selected one and shows its knobs' values.
    void selectBand (int band);
    // Shows the selected band's knobs, hides the others, repaints. A variant that shows more
    // than the knobs brings its own children up to date here as well.
    virtual void updateBandControls();
    void showBandModeMenu();
    void handleBandModeMenuResult (int menuID);

    static juce::String getDecayRateText (double value);

    static void drawHighCutIcon (juce::Graphics&, juce::Point<float> position, juce::Colour, float scale);
    static void drawLowCutIcon (juce::Graphics&, juce::Point<float> position, juce::Colour, float scale);
    static void drawHighShelfIcon (juce::Graphics&, juce::Point<float> position, juce::Colour, float scale);
    static void drawLowShelfIcon (juce::Graphics&, juce::Point<float> position, juce::Colour, float scale);
    static void drawBandPassIcon (juce::Graphics&, juce::Point<float> position, juce::Colour, float scale);
    static void drawPeakIcon (juce::Graphics&, juce::Point<float> position, juce::Colour, float scale);

    EQDisplay& getDisplay() noexcept { return *display; }
    int getSelectedBand() const noexcept { return selectedBand; }
    Rotary& getFrequencyKnob (int band) { return *freqKnobs[(size_t) band]; }
    Rotary& getQKnob (int band) { return *qKnobs[(size_t) band]; }
    Rotary& getGainKnob (int band) { return *gainKnobs[(size_t) band]; }
    juce::TextButton& getBandButton() noexcept { return bandButton; }
    // The decay-rate slider, or nullptr for a panel without one.
    juce::Slider* getDecayRateSlider() noexcept { return decayRateAttachment != nullptr ? &decayRateSlider : nullptr; }
    const EQSetup& getSetup() const noexcept { return setup; }

    // The band-mode menu of the selected band, in menu order.
    std::vector<EQMenuEntry> getBandModeMenuEntries() const;

protected:
    // The selected band's filter icon in the band button's bounds.
    void drawBandIcon (juce::Graphics&, juce::Rectangle<float> button);

private:
    void timerCallback() override;
    // The display's filters first: the band icon is painted from them, before the display
    // paints (and recomputes them) itself.
    void showNewModes();
    // The slider's value bubble opens inside the panel's parent, once the panel has one.
    void placeDecayRatePopup();

    const EQSetup setup;
    std::vector<EQBandParameters> bands;
    std::unique_ptr<EQDisplay> display;
    std::vector<std::unique_ptr<Rotary>> freqKnobs, qKnobs, gainKnobs;
    juce::Slider decayRateSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> decayRateAttachment;
    juce::TextButton bandButton;
    int selectedBand = 0;
    std::atomic<bool> refreshPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQWidget)
};
