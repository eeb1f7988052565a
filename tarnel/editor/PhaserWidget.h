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

    static juce::String getPathText (int path);

    TarnelKnob& getHertzRateKnob() const;
    TarnelKnob& getSyncedRateKnob() const;

    MenuBox pathBox { "phaser_path", { { 1, "Feedback" }, { 2, "Post" } }, true };
    // The rate knobs follow when the parameter's change comes back.
    MenuBox syncBox { "phaser_sync", { { 1, "Hertz" }, { 2, "Straight" }, { 3, "Triplet" }, { 4, "Dotted" } }, false };

private:
    void refresh() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserWidget)
};
