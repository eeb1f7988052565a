#pragma once

#include "EditorTestSupport.h"
#include "tests/common/ScopedConfigHome.h"

#include "velmor/editor/VelmorAudioProcessorEditor.h"

namespace windowtest
{

using Box = juce::Rectangle<int>;
using Editor = VelmorAudioProcessorEditor;

// A processor with a settings folder of its own and its window, opened the way a host opens
// it. The window is closed and the desktop scale put back before the processor goes.
class WindowTest : public ::testing::Test
{
protected:
    ~WindowTest() override
    {
        close();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    Editor& open()
    {
        editor.reset (dynamic_cast<Editor*> (processor.createEditorIfNeeded()));
        if (editor == nullptr)
            throw std::runtime_error ("createEditor made no Velmor window");
        return *editor;
    }

    void close()
    {
        editor.reset();
        settle();
    }

    // Writes keys into the settings file as another instance would; the window reads the file
    // when it opens.
    void writeSettings (std::initializer_list<std::pair<const char*, juce::String>> keys)
    {
        ASSERT_TRUE (editortest::writeSettingsFile (settingsFile(), keys));
    }

    void set (const char* parameterID, float plainValue)
    {
        velmortest::setParameter (processor, parameterID, plainValue);
    }

    float get (const char* parameterID)
    {
        return velmortest::getParameter (processor, parameterID);
    }

    // Runs posted jobs and timers until the condition holds. The window's timer never lets
    // the message queue stay empty for long, so the pump is bounded by time.
    static bool settle (const std::function<bool()>& condition)
    {
        return editortest::waitUntil (condition);
    }

    // Runs what is posted now, however long that takes, then long enough for the window's
    // refresh timer to come by, then what that posted.
    static void settle()
    {
        runPosted();
        editortest::runMessagesFor (3 * Editor::refreshIntervalMs + 20);
        runPosted();
    }

    static void runPosted()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    juce::File settingsFile() const { return config.productFolder.getChildFile ("Velmor.settings"); }

    testsupport::ScopedConfigHome config { "Velmor" };
    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

} // namespace windowtest
