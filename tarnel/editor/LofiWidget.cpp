/*
 * Builds the lo-fi page on EffectPage: two knobs, a toggle that writes "crush_upsample" and shows
 * it through refresh, and a path box painted with its current choice.
 */
#include "tarnel/editor/LofiWidget.h"

#include "common/controls/CustomLookAndFeel.h"
#include "common/controls/ParameterWrite.h"

LofiWidget::LofiWidget (TarnelAudioProcessorEditor& owner)
    : EffectPage (owner,
                  { { "crush_srate", "Srate", ValueFormat::crushRate, false, 70, 35 },
                    { "crush_bits", "Bits", ValueFormat::crushBits, false, 140, 35 } },
                  { "crush_upsample" })
{
    upsampleButton.setComponentID (CustomLookAndFeel::buttonNoBorderStyle);
    upsampleButton.setBounds (140, 5, 70, 20);
    upsampleButton.onClick = [this]
    {
        if (auto* upsample = parameters().getParameter ("crush_upsample"))
            writeToggled (*upsample);
    };
    addAndMakeVisible (upsampleButton);
    // Called here by hand, because the follower never runs refresh while the page is being built.
    refresh();

    addMenuBox (pathBox, { 0, 60, 70, 25 });
}

void LofiWidget::refresh()
{
    upsampleButton.setToggleState (choiceOf ("crush_upsample") != 0, juce::dontSendNotification);
}

juce::String LofiWidget::getPathText (int path)
{
    // Any choice other than 0 reads "Post", so 1 and 2 both do.
    return path != 0 ? "Post" : "Pre";
}

void LofiWidget::paint (juce::Graphics& g)
{
    paintMenuBox (g, pathBox, getPathText (choiceOf ("crush_path")));
}
