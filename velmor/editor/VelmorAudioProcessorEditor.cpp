#include "velmor/editor/VelmorAudioProcessorEditor.h"

#include "velmor/engine/VelmorAudioProcessor.h"

namespace
{

constexpr int statusHeight = 24;

// Parameters whose changes alter what the status line says.
const char* const watchedParameters[] = { "pattern", "trigger" };

} // namespace

VelmorAudioProcessorEditor::VelmorAudioProcessorEditor (VelmorAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), velmor (owner), generic (owner)
{
    velmor.loadSettings();
    velmor.addChangeListener (this);
    for (const auto* id : watchedParameters)
        velmor.parameters.addParameterListener (id, this);

    addAndMakeVisible (generic);
    addAndMakeVisible (status);
    refresh();
    setResizable (true, false);
    setSize (velmor.editorWidth, velmor.editorHeight);
}

VelmorAudioProcessorEditor::~VelmorAudioProcessorEditor()
{
    for (const auto* id : watchedParameters)
        velmor.parameters.removeParameterListener (id, this);
    velmor.removeChangeListener (this);
    velmor.saveSettings();
}

void VelmorAudioProcessorEditor::resized()
{
    auto bounds = getLocalBounds();
    status.setBounds (bounds.removeFromTop (statusHeight));
    generic.setBounds (bounds);
    velmor.editorWidth = getWidth();
    velmor.editorHeight = getHeight();
}

void VelmorAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void VelmorAudioProcessorEditor::parameterChanged (const juce::String&, float)
{
    // Parameter listeners may run on the audio thread.
    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<VelmorAudioProcessorEditor> (this)]
    {
        if (editor != nullptr)
            editor->refresh();
    });
}

void VelmorAudioProcessorEditor::refresh()
{
    const auto file = velmor.getIRFile();
    status.setText ("Pattern " + juce::String (velmor.reverbPattern.load()->index + 1) + "  |  IR: "
                        + (file.isEmpty() ? juce::String ("Default") : juce::File (file).getFileNameWithoutExtension())
                        + "  |  latency " + juce::String (velmor.getLatencySamples()) + " samples",
                    juce::dontSendNotification);
}

// Defined beside the editor so that the engine needs nothing from the editor's folder.
juce::AudioProcessorEditor* VelmorAudioProcessor::createEditor()
{
    return new VelmorAudioProcessorEditor (*this);
}
