#pragma once

#include "vapella/CustomToggleButton.h"
#include "vapella/ReverbSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One stage of the reverb in the editor: a dark panel named after its title, holding
// controls bound to the processor's parameters by ID. A control whose parameter the tree
// does not know stays unbound: it still shows and moves, changing nothing.
class Block : public juce::Component
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    static constexpr juce::uint32 panelArgb = 0xff343434;

    explicit Block (const juce::String& title);

    void paint (juce::Graphics&) override;

    juce::Slider mainSlider;
    std::unique_ptr<SliderAttachment> mainAttachment;
    juce::OwnedArray<ReverbSlider> sliders;
    juce::OwnedArray<SliderAttachment> attachments;

protected:
    void setMainSlider (const juce::String& name, juce::AudioProcessorValueTreeState&, const juce::String& parameterID);
    ReverbSlider& addSlider (const juce::String& caption, juce::AudioProcessorValueTreeState&,
                             const juce::String& parameterID, int kind);
    void styleSlider (juce::Slider&);
    // Shows the value while dragging and while the pointer rests on the control.
    void enableValuePopup (juce::Slider&);

    static std::unique_ptr<SliderAttachment> attachSlider (juce::AudioProcessorValueTreeState&,
                                                           const juce::String& parameterID, juce::Slider&);
    static std::unique_ptr<ButtonAttachment> attachButton (juce::AudioProcessorValueTreeState&,
                                                           const juce::String& parameterID, juce::Button&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Block)
};
