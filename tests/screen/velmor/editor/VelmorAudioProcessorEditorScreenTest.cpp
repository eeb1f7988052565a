#include "harness/EditorHarness.h"
#include "velmor/editor/EditorTestSupport.h"

#include "common/controls/CustomLookAndFeel.h"
#include "velmor/editor/VelmorAudioProcessorEditor.h"

#include <functional>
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
        openWindow();
    }

    // As the host opens the view.
    void openWindow()
    {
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

// Windows on the screen: a menu is one of its own.
int shownDesktopWindows()
{
    auto& desktop = juce::Desktop::getInstance();
    int shown = 0;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i)->isVisible())
            ++shown;
    return shown;
}

// Every menu of the window goes with it, at once and before the look it is drawn with: none
// stays on the screen, modal, waiting for a click that a reopened window would take. Each
// menu is opened the way a user opens it, where the window offers that.
TEST_F (VelmorAudioProcessorEditorScreenTest, EveryMenuClosesWithItsWindow)
{
    using Editor = VelmorAudioProcessorEditor;
    // Where the pattern view draws a point at (0.5, 0.5).
    auto pointInView = [] (Editor& e)
    {
        const auto& area = e.view->getDrawArea();
        return juce::Point<int> ((int) area.toPixelX (0.5), (int) area.toPixelY (0.5));
    };
    auto& link = processor->editorLink();
    struct Case
    {
        const char* name;
        std::function<void (Editor&)> open;
    };
    const Case cases[] = {
        { "background menu", [] (Editor& e)
          {
              e.view->timerCallback(); // the view takes input once its timer has seen the pattern
              Mouse mouse (*e.view);
              mouse.press ({ 30, 40 }, juce::ModifierKeys::rightButtonModifier);
              mouse.release();
          } },
        { "trim menu", [] (Editor& e) { Mouse (*e.irDisplay).click ({ e.irDisplay->getWidth() - 23, 23 }); } },
        { "True Stereo menu", [] (Editor& e) { e.showTrueStereoMenu(); } },
        { "grid menu", [] (Editor& e) { Mouse (*e.gridSelector).click ({ 5, 5 }); } },
        { "band mode menu", [&] (Editor& e)
          {
              link.setEqPanel (1);
              e.toggleUIComponents();
              auto& button = e.postEQWidget->getBandButton();
              Mouse (button).click (button.getLocalBounds().getCentre());
          } },
        { "Random All menu", [&] (Editor& e)
          {
              ASSERT_TRUE (setEditMode (link, 3));
              e.toggleUIComponents();
              e.sequencerWidget->showRandomMenu();
          } },
        { "point menu", [&] (Editor& e)
          {
              ASSERT_TRUE (setEditMode (link, 0));
              auto& pattern = link.shownPattern();
              PatternPoint middle;
              middle.x = middle.y = 0.5;
              pattern.setPoints ({ middle });
              pattern.buildSegments();
              e.view->timerCallback();
              // Held (a release long after the press may take the menu away by itself), so
              // last: the pointer's button stays down for the framework.
              Mouse (*e.view).press (pointInView (e), juce::ModifierKeys::rightButtonModifier);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (editor == nullptr)
            openWindow();
        c.open (*editor);
        ASSERT_TRUE (runMessagesUntil ([] { return openMenus() == 1; }));

        closeWindow();
        EXPECT_EQ (openMenus(), 0);
        EXPECT_EQ (shownDesktopWindows(), 0);

        // The next menu opens with none left over, whatever became of this one: the framework
        // dismisses every menu it still has and says whether there were any.
        ASSERT_TRUE (runMessagesUntil ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); }));
    }
}

// The host closes the window during a sequencer drag that grabbed a cell's bottom; no release
// reaches the pattern view any more. The drag ends as its release would have ended it: the tool
// paints again (a next press would move a top, not a bottom) and the cells keep one step of it.
TEST_F (VelmorAudioProcessorEditorScreenTest, ClosingTheWindowEndsASequencerDragAsItsReleaseWould)
{
    auto& link = processor->editorLink();
    ASSERT_TRUE (setEditMode (link, 3));
    link.setSequencerTool (SequencerTool::Paint);
    link.setSequencerShape (CellShape::RampDown);
    editor->toggleUIComponents();
    auto& view = *editor->view;
    view.timerCallback();
    const auto& area = view.getDrawArea();
    const auto x = (int) area.toPixelX (0.26);

    Mouse mouse (view);
    mouse.click ({ x, (int) area.toPixelY (0.2) }); // a cell from top 0.2 to bottom 1
    const auto& sequencer = link.sequencer();
    ASSERT_EQ (sequencer.getCells().size(), 1u);
    const auto steps = sequencer.getUndoSteps().size();

    mouse.press ({ x, (int) area.toPixelY (0.95) }, leftButton);
    ASSERT_EQ (sequencer.getTool(), SequencerTool::Bottom);
    mouse.dragBy ({ 0, -20 });
    ASSERT_LT (sequencer.getCells()[0].bottom, 0.95);

    closeWindow();
    EXPECT_EQ (sequencer.getTool(), SequencerTool::Paint);
    ASSERT_EQ (sequencer.getUndoSteps().size(), steps + 1);
    EXPECT_EQ (sequencer.getUndoSteps().back().at (0).bottom, 1.0);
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
