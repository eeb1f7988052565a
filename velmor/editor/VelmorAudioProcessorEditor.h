#pragma once

#include "common/controls/About.h"
#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/Rotary.h"
#include "common/controls/TextDial.h"
#include "velmor/editor/AudioWidget.h"
#include "velmor/editor/BandsWidget.h"
#include "velmor/editor/EQWidget.h"
#include "velmor/editor/EnvelopeWidget.h"
#include "velmor/editor/FileSelector.h"
#include "velmor/editor/GridSelector.h"
#include "velmor/editor/IRDisplay.h"
#include "velmor/editor/PaintToolWidget.h"
#include "velmor/editor/SequencerWidget.h"
#include "velmor/editor/SettingsButton.h"
#include "velmor/editor/View.h"
#include "velmor/engine/processor/EditorLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class VelmorAudioProcessor;

// Velmor's window: a top row of tempo and trigger controls, twelve pattern buttons, the
// impulse-response section on the left, two rows of knobs, a row of editing tools and the
// pattern editor below, with panels that take the place of parts of this layout when opened.
//
// The window keeps no view state of its own: which panels are open, which pattern is edited
// and how big the window is live in the processor (reached through its editor link), so they
// survive closing the window.
// toggleUIComponents brings every child into line with them and with a few parameters.
//
// Threads: everything runs on the message thread except parameterChanged, which the host's
// automation calls on the audio thread. There it only raises a flag, which the window's
// timer picks up, so the audio thread never posts or allocates.
//
// The children are public so that the panels and the tests reach them; only the window lays
// them out.
class VelmorAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::AudioProcessorValueTreeState::Listener,
                                   public juce::ChangeListener,
                                   private juce::Timer
{
public:
    static constexpr int minWidth = 690, maxWidth = 1920;
    static constexpr int minHeight = 650, maxHeight = 1300;
    static constexpr int refreshIntervalMs = 16;

    static constexpr juce::uint32 accentArgb = CustomLookAndFeel::velmorAccentArgb;
    static constexpr juce::uint32 backgroundArgb = CustomLookAndFeel::panelBackgroundArgb;
    static constexpr juce::uint32 audioTriggerArgb = 0xffffd42a;
    static constexpr juce::uint32 midiTriggerArgb = 0xff00e672;
    static constexpr juce::uint32 greyTextArgb = 0x99999999;
    static constexpr juce::uint32 inactiveArgb = 0xff666666;
    static constexpr juce::uint32 patternButtonArgb = 0xff565c8d; // the accent times 1/1.8
    static constexpr int patternRadioGroup = 1337;

    // The parameters whose changes re-run toggleUIComponents.
    static constexpr const char* listenedParameters[] = { "showviewport", "tsenabled", "sync",
                                                          "trigger", "revenvon", "sendenvon",
                                                          "irlowcutslope", "irhighcutslope",
                                                          "predelayusesync" };

    explicit VelmorAudioProcessorEditor (VelmorAudioProcessor& processor);
    ~VelmorAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Shows, hides, lights, moves and sizes the children from the parameters and the
    // processor's flags. Running it twice in a row changes nothing the second time.
    void toggleUIComponents();

    // Undo, redo and rotation of the edited pattern, or of the sequencer's cells while the
    // sequencer is edited.
    void undoAsync();
    void redoAsync();
    void rotateLeftAsync();
    void rotateRightAsync();

    // The "True Stereo" menu beneath the TS button; its answer goes to
    // handleTrueStereoMenuResult.
    juce::PopupMenu buildTrueStereoMenu() const;
    void showTrueStereoMenu();
    void handleTrueStereoMenuResult (int result);

    //============================================================================== children
    juce::Label titleLabel;
    juce::ComboBox syncBox;
    std::unique_ptr<TextDial> rateDial;
    juce::Label triggerLabel;
    juce::ComboBox triggerBox;
    juce::ComboBox algoBox;
    juce::TextButton audioPanelButton;
    std::unique_ptr<SettingsButton> settingsButton;
    juce::TextButton viewportButton;
    std::vector<std::unique_ptr<juce::TextButton>> patternButtons;
    juce::Label patSyncLabel;
    juce::ComboBox patSyncBox;
    juce::TextButton bandsButton;
    std::unique_ptr<IRDisplay> irDisplay;
    juce::Slider irGainSlider;
    juce::TextButton eqButton;
    juce::TextButton decayButton;
    juce::TextButton irFileButton;
    juce::Label irInfoLabel;
    juce::TextButton trueStereoButton;
    std::unique_ptr<Rotary> lowcutKnob, highcutKnob, stretchKnob, widthKnob, predelayKnob, predelaySyncKnob, mixKnob;
    juce::TextButton lowcutSlopeButton;
    juce::TextButton highcutSlopeButton;
    std::unique_ptr<BandsWidget> bandsWidget;
    std::unique_ptr<Rotary> sendKnob, reverbKnob, revOffsetKnob, sendOffsetKnob, smoothKnob, attackKnob,
        releaseKnob, tensionKnob, tensionAttackKnob, tensionReleaseKnob;
    juce::TextButton predelaySyncButton;
    std::unique_ptr<AudioWidget> audioWidget;
    std::unique_ptr<EnvelopeWidget> reverbEnvelopeWidget, sendEnvelopeWidget;
    juce::TextButton paintButton;
    juce::TextButton seqButton;
    juce::ComboBox pointModeBox;
    juce::TextButton continuousButton;
    juce::TextButton reverbEnvelopeButton;
    juce::TextButton reverbEnvelopeOnButton;
    juce::TextButton sendEnvelopeButton;
    juce::TextButton sendEnvelopeOnButton;
    juce::TextButton snapButton;
    std::unique_ptr<GridSelector> gridSelector;
    juce::TextButton rotateRightButton;
    juce::TextButton rotateLeftButton;
    juce::TextButton redoButton;
    juce::TextButton undoButton;
    std::unique_ptr<PaintToolWidget> paintToolWidget;
    std::unique_ptr<SequencerWidget> sequencerWidget;
    std::unique_ptr<View> view;
    std::unique_ptr<FileSelector> fileSelector;
    juce::Label latencyLabel;
    std::unique_ptr<About> about;
    std::unique_ptr<EQWidget> postEQWidget, decayEQWidget;

private:
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using Panel = EditorLink::Panel;

    void timerCallback() override;

    void createTopRow();
    void createPatternRow();
    void createImpulseResponseSection();
    void createKnobs();
    void createPanels();
    void createToolRow();
    void createPatternEditor();
    void createOverlays();

    std::unique_ptr<Rotary> makeKnob (const char* parameterID, const char* label, ValueFormat format,
                                      bool bipolar, juce::Rectangle<int> bounds);
    template <typename Attachment, typename Control>
    std::unique_ptr<Attachment> attach (const char* parameterID, Control& control);

    float plainValue (const char* parameterID) const;
    void setPlainValueNotifyingHost (const char* parameterID, float plainValue);
    void toggleParameter (const char* parameterID);
    void cycleSlope (const char* parameterID);
    void toggleContinuousPlay();
    void applyPointMode();
    void stepHistory (bool forward);
    void rotate (double direction);
    // Runs the job on the message thread later, unless the window is gone by then.
    void post (std::function<void (VelmorAudioProcessorEditor&)> job);

    bool canUndo() const;
    bool canRedo() const;
    void paintTriggerGlyphs (juce::Graphics& g) const;
    void paintEditGlyphs (juce::Graphics& g) const;
    void paintImpulseResponseSection (juce::Graphics& g) const;
    void paintBandsMap (juce::Graphics& g) const;

    VelmorAudioProcessor& velmor;
    EditorLink& link;
    bool initialised = false;
    std::atomic<bool> refreshPending { false };
    std::unique_ptr<CustomLookAndFeel> lookAndFeel;
    juce::TooltipWindow tooltipWindow;

    std::unique_ptr<ComboBoxAttachment> syncAttachment, triggerAttachment, algoAttachment, patSyncAttachment;
    std::unique_ptr<SliderAttachment> irGainAttachment;
    std::unique_ptr<ButtonAttachment> snapAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorAudioProcessorEditor)
};
