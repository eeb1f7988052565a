#pragma once

#include "tarnel/editor/EffectPage.h"

// The lo-fi page: the crusher's sample rate and bits, the "Upsamp" toggle, and a box that puts
// the crusher before or after the delay. The box offers "Pre" and "Post" only; the parameter's
// third place, in the feedback path, reads "Post" with no item ticked. The page does not follow
// "crush_path": a change from elsewhere shows at its next repaint.
class LofiWidget : public EffectPage
{
public:
    explicit LofiWidget (TarnelAudioProcessorEditor& window);

    void paint (juce::Graphics&) override;

    void showPathMenu();
    juce::PopupMenu buildPathMenu() const;
    void handlePathMenuResult (int menuID);
    static juce::String getPathText (int path);

    // Lit while "crush_upsample" is on; a click flips the parameter, never the button itself.
    juce::TextButton upsampleButton { "Upsamp" };
    juce::TextButton pathBox;

private:
    void refresh() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LofiWidget)
};
