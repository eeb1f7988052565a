/*
 * Checks that the editor opens at the width and height stored in the user settings file, and that
 * a resize made while it is open is written back to that file once the change message is
 * dispatched and the editor is destroyed.
 */
#include "ProcessorTestSupport.h"

namespace
{

using namespace velmortest;

TEST (VelmorAudioProcessorEditor, OpensAtTheRememberedSizeAndSavesSettingsOnClose)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    auto* file = processor.settings.getUserSettings();
    ASSERT_NE (file, nullptr);
    // The editor reads the settings file when it opens.
    file->setValue ("width", 700);
    file->setValue ("height", 600);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 700);
        EXPECT_EQ (editor->getHeight(), 600);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        editor->setSize (720, 610);
        EXPECT_EQ (processor.editorWidth, 720);
        processor.sendChangeMessage();
        dispatchMessages();
    }
    EXPECT_EQ (processor.getActiveEditor(), nullptr);

    // Re-reading the file from disk makes the checks see the saved values, not ones held only in
    // memory.
    file->reload();
    EXPECT_EQ (file->getIntValue ("width"), 720);
    EXPECT_EQ (file->getIntValue ("height"), 610);
}

} // namespace
