#pragma once

#include "tarnel/editor/EffectPage.h"

// The saturation page: drive, trim, colour, bias and dynamics, and a box that chooses the
// saturation's curve ("Tape" or "Tanh", the parameter's "Tube").
class DistWidget : public EffectPage
{
public:
    explicit DistWidget (TarnelAudioProcessorEditor& window);

    void paint (juce::Graphics&) override;

    void showModeMenu();
    juce::PopupMenu buildModeMenu() const;
    void handleModeMenuResult (int menuID);
    // The mode box's text for a "dist_mode" value.
    static juce::String getModeText (int mode);

    juce::TextButton modeBox;

private:
    void refresh() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistWidget)
};
