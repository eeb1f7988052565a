#include "harness/EditorHarness.h"
#include "velmor/editor/EditorTestSupport.h"

#include "common/controls/CustomLookAndFeel.h"
#include "velmor/editor/VelmorAudioProcessorEditor.h"

#include <memory>

namespace
{

using namespace editortest;

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

int openMenus()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

// Velmor's window on the screen at (100, 100), opened the way a host opens it.
class VelmorAudioProcessorEditorScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        processor = std::make_unique<VelmorAudioProcessor>();
        editor.reset (dynamic_cast<VelmorAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<DesktopWindow> (*editor, juce::Point<int> (100, 100));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessagesUntil ([] { return openMenus() == 0; });
        closeWindow();
        processor.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    // As the host closes the view: the window goes, then the editor.
    void closeWindow()
    {
        window.reset();
        editor.reset();
    }

    std::unique_ptr<VelmorAudioProcessor> processor;
    std::unique_ptr<VelmorAudioProcessorEditor> editor;
    std::unique_ptr<DesktopWindow> window;
};

// The settings menu belongs to its button: when the host closes the view while the menu is
// open, the menu closes too instead of staying on the screen without a window.
TEST_F (VelmorAudioProcessorEditorScreenTest, TheSettingsMenuClosesWithItsWindow)
{
    {
        Mouse mouse (*editor->settingsButton);
        mouse.press ({ 12, 12 }, leftButton);
        mouse.release();
    }
    ASSERT_TRUE (runMessagesUntil ([] { return openMenus() == 1; }));
    // The menu drops from 110 px left of the button's bottom-right corner, (565, 40) in the
    // window: the shot waits until the menu covers the background just below that corner.
    const juce::Rectangle<int> area (100, 100, 900, 700);
    const juce::Point<int> inMenu (580, 45);
    const auto windowColour = juce::Colour (CustomLookAndFeel::panelBackgroundArgb);
    saveScreenshot (screenshotShowing (area, [&] (const juce::Image& shot) { return shot.getPixelAt (inMenu.x, inMenu.y) != windowColour; }),
                    "velmor-settings-menu");

    closeWindow();
    EXPECT_TRUE (runMessagesUntil ([] { return openMenus() == 0; }));
}

// The decay rate's value bubble is a child of the window, like the IR gain slider's, not a
// window of its own on the desktop.
TEST_F (VelmorAudioProcessorEditorScreenTest, TheDecayRateBubbleOpensInsideTheWindow)
{
    processor->editorLink().setEqPanel (2);
    editor->toggleUIComponents();
    auto* slider = editor->decayEQWidget->getDecayRateSlider();
    ASSERT_NE (slider, nullptr);
    ASSERT_TRUE (slider->isShowing());

    Mouse mouse (*slider);
    mouse.press (slider->getLocalBounds().getCentre(), leftButton);
    ASSERT_TRUE (runMessagesUntil ([slider] { return slider->getCurrentPopupDisplay() != nullptr; }));
    const auto* bubble = slider->getCurrentPopupDisplay();
    EXPECT_FALSE (bubble->isOnDesktop());
    EXPECT_EQ (bubble->getParentComponent(), editor.get());
    saveScreenshot (snapshot (*editor), "velmor-decay-rate-bubble");
    mouse.release();
}

} // namespace
