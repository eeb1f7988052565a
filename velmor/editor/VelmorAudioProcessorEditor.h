#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VelmorAudioProcessor;

// Velmor's editor window: the framework's generic parameter editor inside a frame that
// follows the processor's change messages and keeps the settings file up to date.
class VelmorAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::ChangeListener,
                                   public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit VelmorAudioProcessorEditor (VelmorAudioProcessor& owner);
    ~VelmorAudioProcessorEditor() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    void refresh();

    VelmorAudioProcessor& velmor;
    juce::GenericAudioProcessorEditor generic;
    juce::Label status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorAudioProcessorEditor)
};
