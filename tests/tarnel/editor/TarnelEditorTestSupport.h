#pragma once

#include "harness/EditorHarness.h"
#include "harness/MenuReading.h"
#include "tarnel/TarnelTestSupport.h"

#include "tarnel/editor/TarnelAudioProcessorEditor.h"
#include "tarnel/editor/TarnelLookAndFeel.h"
#include "tarnel/engine/PresetManager.h"

#include <memory>
#include <vector>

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

// Where the window paints the right panel's title: in the accent, font height 16, centred-left.
const juce::Rectangle<int> rightPanelTitleArea { 550, 49, 75, 25 };

// Which pixels of an image show the accent, row by row.
inline std::vector<bool> accentPixels (const juce::Image& image)
{
    std::vector<bool> pixels;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.push_back (editortest::isNear (image.getPixelAt (x, y), TarnelLookAndFeel::accentArgb, 60));
    return pixels;
}

// The accent pixels of a right panel title that reads word: the word drawn alone in an image
// of the title area on the window's background, as the window draws it.
inline std::vector<bool> titlePixels (const char* word)
{
    juce::Image image (juce::Image::ARGB, rightPanelTitleArea.getWidth(), rightPanelTitleArea.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (TarnelAudioProcessorEditor::backgroundArgb));
    g.setColour (juce::Colour (TarnelLookAndFeel::accentArgb));
    g.setFont (CustomLookAndFeel::getFont (16.0f));
    g.drawText (word, image.getBounds(), juce::Justification::centredLeft, true);
    return accentPixels (image);
}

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
