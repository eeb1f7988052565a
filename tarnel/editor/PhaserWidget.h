#pragma once

#include "tarnel/editor/EffectPage.h"

// The phaser page: mix, stereo, morph and resonance; under the "LFO" caption the centre, the
// rate and the depth. The rate is in Hz while "phaser_sync" is 0 (free), else a tempo division,
// each its own knob in the same place; the small sync box above them shows a clock or a note and
// opens the sync menu. A box puts the phaser in the feedback path or after the delay.
class PhaserWidget : public EffectPage
{
public:
    explicit PhaserWidget (TarnelAudioProcessorEditor& window);

    void paint (juce::Graphics&) override;

    // Shows the rate knob the sync mode calls for, then repaints.
    void updateRateControls();

    void showPathMenu();
    void showSyncMenu();
    juce::PopupMenu buildPathMenu() const;
    juce::PopupMenu buildSyncMenu() const;
    void handlePathMenuResult (int menuID);
    void handleSyncMenuResult (int menuID);
    static juce::String getPathText (int path);

    TarnelKnob& getHertzRateKnob() const;
    TarnelKnob& getSyncedRateKnob() const;

    juce::TextButton pathBox, syncBox;

private:
    void refresh() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserWidget)
};
