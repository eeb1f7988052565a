#pragma once

#include "harness/EditorHarness.h"
#include "harness/MenuReading.h"
#include "tarnel/TarnelTestSupport.h"

#include "tarnel/editor/TarnelAudioProcessorEditor.h"
#include "tarnel/engine/PresetManager.h"

#include <memory>

namespace tarneleditortest
{

using editortest::findItem;
using editortest::findSubMenu;
using editortest::linesOf;
using editortest::texts;
using tarneltest::getParameter;
using tarneltest::setParameter;

// Each test its own settings and preset folder, a processor, and its window opened on demand.
// The desktop scale is back at 1 and every posted message has run when a test ends.
class WindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        mouse.reset();
        shown.reset();
        window.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        editortest::pumpMessages();
    }

    TarnelAudioProcessorEditor& open()
    {
        window = std::make_unique<TarnelAudioProcessorEditor> (*processor);
        editortest::pumpMessages();
        return *window;
    }

    // The window opened in a real window at (100, 100) of the screen, with mouse aimed at it.
    TarnelAudioProcessorEditor& openOnScreen()
    {
        open();
        shown = std::make_unique<editortest::DesktopWindow> (*window, juce::Point<int> (100, 100));
        mouse = std::make_unique<editortest::Mouse> (*window);
        return *window;
    }

    // Runs what was posted (the window's refreshes and repaints).
    static void settle() { editortest::pumpMessages(); }

    juce::File presetFolder() const { return juce::File (processor->presetManager->presetFolder); }

    testsupport::ScopedConfigHome config { "Tarnel" };
    std::unique_ptr<TarnelAudioProcessor> processor = std::make_unique<TarnelAudioProcessor>();
    std::unique_ptr<TarnelAudioProcessorEditor> window;
    std::unique_ptr<editortest::DesktopWindow> shown;
    std::unique_ptr<editortest::Mouse> mouse;
};

// The names of a window's visible knobs, in the order the window holds them.
inline juce::StringArray visibleKnobs (const TarnelAudioProcessorEditor& window)
{
    juce::StringArray names;
    for (const auto& knob : window.knobs)
        if (knob->isVisible())
            names.add (knob->getParameter().getParameterID());
    return names;
}

} // namespace tarneleditortest
