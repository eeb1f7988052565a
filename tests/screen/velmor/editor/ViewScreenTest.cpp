#include "harness/EditorHarness.h"
#include "velmor/processor/ProcessorTestSupport.h"

#include "velmor/editor/View.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <memory>

namespace
{

using namespace editortest;

const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

// The pattern view in a window of its own at (100, 100), 430 x 240: its drawing rectangle is
// (15, 25, 400, 200), so a pattern point (x, y) sits at (15 + 400 x, 25 + 200 y) in the view.
// Points A (0.25, 0.5), B (0.5, 0.25), C (0.75, 0.5): B at (215, 75).
class ViewScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        processor = std::make_unique<VelmorAudioProcessor>();
        auto& pattern = processor->editorLink().shownPattern();
        pattern.setPoints ({ point (0.25, 0.5), point (0.5, 0.25), point (0.75, 0.5) });
        pattern.buildSegments();
        pattern.clearHistory();

        view = std::make_unique<View> (processor->editorLink(), processor->parameters);
        view->setSize (430, 240);
        window = std::make_unique<DesktopWindow> (*view, juce::Point<int> (100, 100));
        mouse = std::make_unique<Mouse> (*view);
        view->timerCallback();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (waitForModalComponents (0));
        mouse.reset();
        window.reset();
        view.reset();
        processor.reset();
    }

    static PatternPoint point (double x, double y)
    {
        PatternPoint p;
        p.x = x;
        p.y = y;
        return p;
    }

    // The number of open menus once it is count (a menu opens at once, within the event that
    // opens it), or what it is when the deadline passes.
    static int openMenus (int count)
    {
        waitForModalComponents (count);
        return openModalComponents();
    }

    // A switch waits for the next block; the view's next tick disables it.
    void switchWaits()
    {
        processor->editorLink().choosePattern (2);
        ASSERT_EQ (processor->editorLink().pendingPatternNumber(), 2);
        view->timerCallback();
        ASSERT_FALSE (view->isEnabled());
    }

    juce::Point<int> pointerInView() const
    {
        return view->getLocalPoint (nullptr, juce::Desktop::getMousePosition());
    }

    // The pointer, once the view has put it back, is at expected.
    void expectPointerBackAt (juce::Point<int> expected) const
    {
        waitUntil ([&] { return pointerInView() == expected; });
        EXPECT_EQ (pointerInView(), expected);
    }

    // Where the shown curve lies under the B -> C tension handle (see the tension drag below).
    juce::Point<int> curveUnderTheTensionHandle() const
    {
        const auto level = processor->editorLink().shownPattern().getValueAt (250.0 / 400.0, false);
        return { 265, (int) (25 + 200 * level) };
    }

    // Chooses the open menu's item with this text as a screen reader would press it. The
    // menu's answer has reached the view when this returns: it is posted as the menu closes,
    // before the job this waits for.
    static void chooseMenuItem (const juce::String& text)
    {
        auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        ASSERT_NE (menu, nullptr);
        juce::AccessibilityHandler* item = nullptr;
        for (auto* child : menu->getChildren())
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                item = handler;
        ASSERT_NE (item, nullptr) << text;
        ASSERT_TRUE (item->getActions().invoke (juce::AccessibilityActionType::press));
        ASSERT_EQ (openModalComponents(), 0);
        auto answered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([answered] { *answered = true; });
        ASSERT_TRUE (waitUntil ([answered] { return *answered; }));
    }

    std::unique_ptr<VelmorAudioProcessor> processor;
    std::unique_ptr<View> view;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<Mouse> mouse;
};

TEST_F (ViewScreenTest, ARightPressOnAPointOpensOnlyThePointMenu)
{
    mouse->press ({ 215, 75 }, rightButton);
    EXPECT_EQ (view->getMenuPointId(), processor->editorLink().shownPattern().getPointsCopy()[1].id);
    ASSERT_EQ (openMenus (1), 1);
    auto& modal = *juce::ModalComponentManager::getInstance();
    const juce::Component::SafePointer<juce::Component> pointMenu (modal.getModalComponent (0));

    // The release opens no background menu: a menu it opened would be there once it returns.
    // The point menu may be gone by then: the framework closes a menu at a release outside it
    // that comes more than a quarter second after the menu opened (press, drag to an item,
    // release), as a release on a busy machine can.
    mouse->release();
    EXPECT_LE (openModalComponents(), 1);
    for (int i = 0; i < openModalComponents(); ++i)
        EXPECT_EQ (modal.getModalComponent (i), pointMenu.getComponent());
}

TEST_F (ViewScreenTest, ARightClickOnTheBackgroundOpensTheBackgroundMenuUnlessItMoved)
{
    struct Case
    {
        juce::Point<int> movement;
        int menus;
    };
    const Case cases[] = { { { 0, 0 }, 1 }, { { 3, -3 }, 1 }, { { 4, 0 }, 0 }, { { 0, 4 }, 0 } };
    for (const auto& c : cases)
    {
        mouse->press ({ 300, 40 }, rightButton);
        EXPECT_EQ (openMenus (0), 0);
        if (c.movement != juce::Point<int>())
            mouse->dragBy (c.movement, {}, 1);
        mouse->release();
        EXPECT_EQ (openMenus (c.menus), c.menus) << c.movement.toString();
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (waitForModalComponents (0));
    }
}

// B -> C falls: its handle at u = 0.625, level 0.375, (265, 100). Dragged up 100 px the
// tension is 0.2; after the release the pointer shows on the curve above the press, at
// the curve's level for x = (265 - 15) / 400.
TEST_F (ViewScreenTest, AfterATensionDragThePointerReappearsOnTheCurve)
{
    mouse->press ({ 265, 100 }, leftButton);
    ASSERT_NE (view->getDraggedTensionPointId(), 0u);
    mouse->dragBy ({ 0, -100 });
    EXPECT_DOUBLE_EQ (processor->editorLink().shownPattern().getPointsCopy()[1].tension, (double) 0.2f);
    mouse->release();
    expectPointerBackAt (curveUnderTheTensionHandle());
}

TEST_F (ViewScreenTest, AfterAStampDragThePointerReturnsToThePress)
{
    processor->setUIMode (1);
    view->timerCallback();
    mouse->press ({ 115, 200 }, leftButton);
    mouse->dragBy ({ 60, -30 });
    mouse->release();
    expectPointerBackAt ({ 115, 200 });
    EXPECT_EQ (view->getStamp().getStampWidth(), 160);
    EXPECT_EQ (view->getStamp().getStampHeight(), 180);
}

// A switch of the pattern that waits for its block disables the view, which drops the
// release: the pointer hidden for the drag comes back all the same.
TEST_F (ViewScreenTest, ThePointerComesBackWhenAWaitingSwitchDropsTheRelease)
{
    mouse->press ({ 265, 100 }, leftButton);
    ASSERT_NE (view->getDraggedTensionPointId(), 0u);
    mouse->dragBy ({ 0, -100 });
    switchWaits();
    mouse->release();
    expectPointerBackAt (curveUnderTheTensionHandle());
}

TEST_F (ViewScreenTest, TheStampPointerComesBackWhenAWaitingSwitchDropsTheRelease)
{
    processor->setUIMode (1);
    view->timerCallback();
    mouse->press ({ 115, 200 }, leftButton);
    mouse->dragBy ({ 60, -30 });
    switchWaits();
    mouse->release();
    expectPointerBackAt ({ 115, 200 });
}

// While a menu is open the host plays on: a MIDI note or automation switches the pattern (at
// the next block), or the host restores a state (of the same points). The answer then lands
// nowhere: Clear from the background menu empties neither pattern, "Hold" from B's point menu
// (its right press still held) changes no point, and no undo step is recorded. With nothing
// changed, the same answers clear pattern 1 or make B a Hold point, each as one undo step.
TEST_F (ViewScreenTest, AMenuAnswersOnlyForThePatternItWasOpenedOn)
{
    enum class Change { none, patternSwitch, restore };
    struct Menu
    {
        const char* name;
        juce::Point<int> at;
        const char* item;
        bool opensAtThePress;
    };
    const Menu menus[] = { { "background menu", { 300, 40 }, "Clear", false }, { "point menu", { 215, 75 }, "Hold", true } };

    constexpr int blockSize = 64;
    processor->prepareToPlay (48000.0, blockSize);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    auto& link = processor->editorLink();
    auto playABlock = [this]
    {
        velmortest::render (*processor, velmortest::noise (2, blockSize, 1), blockSize);
        processor->handlePendingRequests();
    };

    for (const auto change : { Change::none, Change::patternSwitch, Change::restore })
    {
        for (const auto& menu : menus)
        {
            SCOPED_TRACE (juce::String (menu.name) + ", change " + juce::String ((int) change));
            link.choosePattern (1);
            playABlock();
            auto& pattern1 = link.shownPattern();
            pattern1.setPoints ({ point (0.25, 0.5), point (0.5, 0.25), point (0.75, 0.5) });
            pattern1.buildSegments();
            pattern1.clearHistory();
            view->timerCallback();

            mouse->press (menu.at, rightButton);
            if (! menu.opensAtThePress)
                mouse->release();
            ASSERT_EQ (openMenus (1), 1);

            if (change == Change::patternSwitch)
            {
                link.choosePattern (2);
                playABlock();
                ASSERT_EQ (link.currentPatternIndex(), 1);
            }
            else if (change == Change::restore)
            {
                processor->setStateInformation (saved.getData(), (int) saved.getSize());
                playABlock();
            }
            const auto& pattern2 = link.bankPattern (1);
            const auto points1 = pattern1.getPointsCopy(), points2 = pattern2.getPointsCopy();
            const auto steps2 = pattern2.getUndoSteps().size();

            chooseMenuItem (menu.item);
            if (menu.opensAtThePress)
                mouse->release();

            if (change == Change::none)
            {
                if (menu.opensAtThePress)
                    EXPECT_EQ (pattern1.getPointsCopy().at (1).type, (int) PointMode::Hold);
                else
                    EXPECT_TRUE (pattern1.getPointsCopy().empty());
                EXPECT_EQ (pattern1.getUndoSteps().size(), 1u);
                continue;
            }
            EXPECT_TRUE (pointsEqual (pattern1.getPointsCopy(), points1));
            EXPECT_TRUE (pointsEqual (pattern2.getPointsCopy(), points2));
            EXPECT_TRUE (pattern1.getUndoSteps().empty());
            EXPECT_EQ (pattern2.getUndoSteps().size(), steps2);
        }
    }
}

} // namespace
