#pragma once

#include "tarnel/editor/EffectPage.h"

// The saturation page: drive, trim, colour, bias and dynamics, and a box that chooses the
// saturation's curve: "Tape" or "Tanh" (the parameter's "Tube").
class DistWidget : public EffectPage
{
public:
    explicit DistWidget (TarnelAudioProcessorEditor& window);

    void paint (juce::Graphics&) override;

    // The mode box's text for a "dist_mode" value.
    static juce::String getModeText (int mode);

    // Repaints when the parameter's change comes back.
    MenuBox modeBox { "dist_mode", { { 1, "Tape" }, { 2, "Tanh" } }, false };

private:
    void refresh() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistWidget)
};
