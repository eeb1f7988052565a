#pragma once

#include "tarnel/editor/EffectPage.h"

// The lo-fi page: the crusher's sample rate and bits, the "Upsamp" toggle, and a box that puts
// the crusher before or after the delay. The box offers "Pre" and "Post" only; the parameter's
// third place, in the feedback path, reads "Post" with no item ticked. The page does not follow
// "crush_path": it repaints after its own menu, and a change from elsewhere shows at its next
// repaint.
class LofiWidget : public EffectPage
{
public:
    explicit LofiWidget (TarnelAudioProcessorEditor& window);

    void paint (juce::Graphics&) override;

    static juce::String getPathText (int path);

    // Lit while "crush_upsample" is on; a click flips the parameter, never the button itself.
    juce::TextButton upsampleButton { "Upsamp" };
    MenuBox pathBox { "crush_path", { { 1, "Pre" }, { 2, "Post" } }, true };

private:
    void refresh() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LofiWidget)
};
