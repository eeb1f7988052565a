#pragma once

#include "common/controls/EQWidget.h"

class TarnelAudioProcessor;
class TarnelAudioProcessorEditor;

// Tarnel's two EQs as the shared EQ panel and display edit them: page 0 the input EQ
// ("inputeq_band..." parameters; it filters the delay's output instead while "eq_path" is
// "Output"), page 1 the EQ in the delay's feedback path ("decayeq_band..."). Gains read in
// decibels on both. The display recomputes its curve only when a band parameter changes, draws
// the output spectrum while the processor's spectrum setting is on, and sits in a shaded box.
// A middle band's third mode ("Filter2") is a peak, as the processor runs it.
EQSetup tarnelEQSetup (TarnelAudioProcessor& processor, int page);

// What the window's EQ panels are built from.
EQSetup eqSetupFor (TarnelAudioProcessorEditor& window, int page);

// Tarnel's EQ panel: the curve display across the top, the selected band's Freq, Gain and Q
// knobs along the bottom, the band button top right with "Band N" beside it, and the page
// buttons "Input" (which reads "Output" while the input EQ sits on the output) and "Feedback"
// that switch the window between the two panels. The page buttons keep the lit state they got
// at construction: each panel lights its own page.
class TarnelEQWidget : public EQWidget
{
public:
    static constexpr juce::uint32 captionArgb = 0xff666666;
    static constexpr juce::uint32 boxArgb = 0xff101010;

    TarnelEQWidget (TarnelAudioProcessorEditor& window, int page);

    void paint (juce::Graphics&) override;
    void resized() override;
    // Also names the first page button after the input EQ's place.
    void updateBandControls() override;

    juce::TextButton inputPageButton { "Input" }, feedbackPageButton { "Feedback" };

private:
    TarnelAudioProcessorEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnelEQWidget)
};
