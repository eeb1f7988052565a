#pragma once

#include "tarnel/editor/DelayView.h"
#include "tarnel/editor/DelayWidget.h"
#include "tarnel/editor/DistWidget.h"
#include "tarnel/editor/DuckMeter.h"
#include "tarnel/editor/EQWidget.h"
#include "tarnel/editor/LofiWidget.h"
#include "tarnel/editor/Meter.h"
#include "tarnel/editor/PhaserWidget.h"
#include "tarnel/editor/TarnelAbout.h"
#include "tarnel/editor/TapeWidget.h"
#include "tarnel/editor/TarnelKnob.h"
#include "tarnel/editor/TarnelLookAndFeel.h"

#include "tarnel/engine/TarnelAudioProcessor.h"

#include "common/controls/About.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Tarnel's window: 790 x 360 pixels laid out once at fixed places, shown at the processor's
// uiScale through the desktop-wide scale factor. A header with the title (which opens the About
// overlay), the settings menu, the preset browser and the output gain; a left column with the
// echo display, the delay panel and three tabs of knobs; a middle block of knob groups with the
// ducking meter and the shifter's mix; a right panel showing one of the effect pages; the
// output meter at the right edge.
//
// What is shown comes from the processor's UI fields (tabs, EQ page, right panel) and a few
// parameters; toggleUIComponents recomputes it. The header's buttons are transparent: the
// window paints their glyphs and texts.
//
// Threads: everything runs on the message thread except parameterChanged, which host
// automation calls on the audio thread; there it only raises a flag that a timer takes. Work
// posted to the message thread is dropped when the window is gone by then.
class TarnelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::AudioProcessorValueTreeState::Listener,
                                   public juce::ChangeListener,
                                   private juce::Timer
{
public:
    static constexpr int windowWidth = 790, windowHeight = 360;
    static constexpr int headerHeight = 35;
    static constexpr juce::uint32 backgroundArgb = 0xff181818;
    static constexpr juce::uint32 headerArgb = 0x26ff8080;
    static constexpr juce::uint32 sectionTitleArgb = 0xff666666;
    static constexpr juce::uint32 boxArgb = 0xff101010;
    static constexpr int tooltipDelayMs = 700;

    // Item ids of the settings menu.
    enum SettingsMenuId
    {
        reverseId = 30,
        clipFeedbackId = 31,
        preSatOnFeedbackId = 40,
        scaleFirstId = 50, // 50..54: 100 % .. 200 %
        drawSpectrumId = 60,
        eqOnOutputId = 61,
        diffusionPreId = 70,
        diffusionPostId = 71,
        diffusionLegacyId = 72,
        pitchModeFirstId = 80, // 80..82: "pitch_mode" choices 0..2
        pitchFeedbackId = 83,
        pitchPostId = 84,
        freqShifterId = 85,
        aboutId = 9999
    };

    // Item ids of the presets menu: factory entry i is firstFactoryPresetId + i, the user file
    // at position j of the folder listing firstUserPresetId + j.
    static constexpr int firstFactoryPresetId = 1;
    static constexpr int firstUserPresetId = 1000;

    explicit TarnelAudioProcessorEditor (TarnelAudioProcessor& processor);
    ~TarnelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //============================================================================== shown children
    // Shows the knobs of the current tab, the alternatives the delay mode and the shifter mode
    // choose, and the current right-panel page; then posts a repaint.
    void toggleUIComponents();
    // Shows EQ page 0 (input) or 1 (feedback).
    void setEqualizerPage (int page);
    void updateOutputGainLabel();

    //============================================================================== presets
    void showPresetsMenu();
    // The presets menu for the user preset files listed in files.
    juce::PopupMenu buildPresetsMenu (const juce::Array<juce::File>& files) const;
    // Loads the preset of a presets-menu item; files is the listing the menu was built from.
    void loadPresetFromMenu (int menuID, const juce::Array<juce::File>& files);
    void previousPreset();
    void nextPreset();
    // Opens the save dialog; writePresetFile is its completion.
    void savePreset();
    void writePresetFile (const juce::FileChooser& chooser);
    // Saves the current state as the preset file chosen (nothing for an empty choice or a
    // folder). A name without ".xml" gets it; when that file exists the dialog opens again on
    // it, since its overwrite warning was about the name as typed.
    void savePresetFile (const juce::File& chosen);
    // The file a preset chosen as file is written to: file itself when it ends in ".xml" as the
    // folder listing matches it, else file with ".xml" appended.
    static juce::File presetFileFor (const juce::File& file);
    // The file a preset is written to before it is moved over target: beside it, so that the
    // move is a rename, under a name the user preset listing never matches, so that a write cut
    // short leaves no stray preset.
    static juce::File temporaryFileFor (const juce::File& target);

    //============================================================================== menus and tabs
    void showSettings();
    juce::PopupMenu buildSettingsMenu() const;
    void handleSettingsMenuResult (int menuID);
    void showRightTabMenu();
    juce::PopupMenu buildRightTabMenu() const;
    void selectRightTab (int menuID);
    void selectLeftTab (int tab);

    // The knob of parameterID, or nullptr.
    TarnelKnob* findKnob (const juce::String& parameterID) const;

    TarnelAudioProcessor& audioProcessor;

    // The children, read by the panels, the tests and the viewer; only the window changes them.
    juce::TextButton aboutButton, settingsButton, presetButton, prevPresetButton, nextPresetButton, savePresetButton;
    juce::Label outGainLabel;
    juce::Slider outGainSlider, pitchMixSlider, freqMixSlider;
    DelayView delayView { *this };
    DelayWidget delayWidget { *this };
    juce::TextButton mixTabButton, panTabButton, patternTabButton;
    juce::TextButton panDrySumButton, panWetSumButton;
    std::vector<std::unique_ptr<TarnelKnob>> knobs;
    DuckMeter duckMeter { audioProcessor };
    TarnelEQWidget inputEqWidget { *this, 0 };
    TarnelEQWidget feedbackEqWidget { *this, 1 };
    DistWidget distWidget { *this };
    TapeWidget tapeWidget { *this };
    LofiWidget lofiWidget { *this };
    PhaserWidget phaserWidget { *this };
    juce::TextButton rightTabButton;
    Meter meter { audioProcessor };
    About about { tarnelAboutContent() };

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void timerCallback() override;
    void postToggleUIComponents();
    float plainValue (const char* parameterID) const;
    void toggleParameter (const char* parameterID);
    void setNormalisedValue (const char* parameterID, float normalisedValue);
    void setChoice (const char* parameterID, int choice);
    void applyUIScale (float scale);
    void launchSaveDialog (const juce::File& initialLocation);
    void writePresetTo (const juce::File& file);
    void addTransparentButton (juce::TextButton&, juce::Rectangle<int> bounds, std::function<void()> onClick);
    void setUpBarSlider (juce::Slider&, const char* style, juce::Rectangle<int> bounds);
    std::unique_ptr<SliderAttachment> attach (juce::Slider&, const char* parameterID);
    void paintHeader (juce::Graphics&);
    void paintSectionTitles (juce::Graphics&);
    void paintSumGlyph (juce::Graphics&, const juce::TextButton&, const char* parameterID);

    bool outGainDragging = false;
    std::atomic<bool> refreshPending { false };

    // Destroyed before the sliders they drive.
    std::unique_ptr<SliderAttachment> outGainAttachment, pitchMixAttachment, freqMixAttachment;

    juce::TooltipWindow tooltipWindow { nullptr, tooltipDelayMs };
    std::unique_ptr<TarnelLookAndFeel> lookAndFeel;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnelAudioProcessorEditor)
};
