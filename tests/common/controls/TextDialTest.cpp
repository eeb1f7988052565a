/*
 * Tests a TextDial bound to the processor's "rate" parameter. The paint test renders a 120 by 24
 * dial and checks its dark background and that the value text sits only at the left. The fixture
 * places an 80 by 24 dial in a desktop window and gives a HostLog the dial's parameter. It then
 * drives drags, wheel turns and a double-click through a Mouse, checking the normalised value and
 * the logged host notifications. TearDown releases the log, the window and the dial in the reverse
 * of SetUp's order, and the processor goes with the fixture.
 */
#include "ControlTestSupport.h"

#include "common/controls/TextDial.h"
#include "velmor/engine/VelmorAudioProcessor.h"

namespace
{

using namespace editortest;
using controltest::countNear;
using controltest::DragCase;
using controltest::HostLog;
using controltest::setNormalised;

// The centre of the 80 by 24 gesture dial, so every press, wheel turn and click lands on it.
const juce::Point<int> pressPoint { 40, 12 };

TEST (TextDialPaint, DarkBoxWithTheRateOnTheLeft)
{
    VelmorAudioProcessor processor;
    TextDial dial (processor.parameters, "rate", 16.0f, juce::Colours::white);
    dial.setBounds (0, 0, 120, 24);
    // "rate" starts at 1 Hz: "1 Hz" is a short text at the left end.
    const auto image = snapshot (dial);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xff181818u);
    EXPECT_GT (countNear (image, { 0, 0, 40, 24 }, 0xffffffff, 30), 0) << "text at the left";
    EXPECT_EQ (countNear (image, { 60, 0, 60, 24 }, 0xffffffff, 30), 0) << "nothing at the right";
}

class TextDialGestures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        processor = std::make_unique<VelmorAudioProcessor>();
        dial = std::make_unique<TextDial> (processor->parameters, "rate", 16.0f, juce::Colours::white);
        dial->setSize (80, 24);
        window = std::make_unique<DesktopWindow> (*dial, juce::Point<int> { 900, 700 });
        // Created last, once the dial exists, because it is handed the dial's own parameter.
        log = std::make_unique<HostLog> (*processor, dial->getParameter());
    }

    void TearDown() override
    {
        log.reset();
        window.reset();
        dial.reset();
    }

    std::unique_ptr<VelmorAudioProcessor> processor;
    std::unique_ptr<TextDial> dial;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<HostLog> log;
};

// Up and right raise the value. 500 up from 0.9 would reach 1.15 but stops at 1, so 100 down gives
// 0.95 at once. With Shift, 200 pixels give 0.01. Diagonally, 80 up adds 0.04 and 80 left takes it
// away again.
TEST_F (TextDialGestures, DragStopsAtTheEndsAndComesBackAtOnce)
{
    // 2000 pixels cross the range, 20000 with Shift.
    const DragCase cases[] = {
        { "past the maximum and 100 back", 0.9f, { { 0, -500 }, { 0, 100 } }, false, 0.95f },
        { "past the minimum and 200 back", 0.1f, { { -500, 0 }, { 200, 0 } }, false, 0.1f },
        { "Shift: 200 right", 0.5f, { { 200, 0 } }, true, 0.51f },
        { "diagonally up-left moves nothing", 0.5f, { { -80, -80 } }, false, 0.5f },
    };
    Mouse mouse (*dial);
    for (const auto& c : cases)
        controltest::runDrag (mouse, *dial, dial->getParameter(), *log, pressPoint, c);
}

TEST_F (TextDialGestures, WheelIgnoredWithAnyButtonHeld)
{
    Mouse mouse (*dial);
    for (const auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                               juce::ModifierKeys::middleButtonModifier })
    {
        // Reset for each button, so a change left by the previous press would show.
        setNormalised (dial->getParameter(), 0.5f);
        mouse.press (pressPoint, button);
        mouse.wheel (pressPoint, 1.0f);
        mouse.release();
        EXPECT_EQ (dial->getParameter().getValue(), 0.5f) << button;
    }
    // With no button held, one wheel step of 1 raises 0.5 by 0.05.
    mouse.wheel (pressPoint, 1.0f);
    EXPECT_NEAR (dial->getParameter().getValue(), 0.55f, 1.0e-6f);
}

TEST_F (TextDialGestures, DoubleClickRestoresTheDefaultInAGestureOfItsOwn)
{
    Mouse mouse (*dial);
    auto& rate = dial->getParameter();
    setNormalised (rate, 0.8f);
    // Cleared after setNormalised, so its own notifications are not mistaken for the
    // double-click's.
    log->clear();
    mouse.doubleClick (pressPoint);
    EXPECT_FLOAT_EQ (rate.getValue(), rate.getDefaultValue());
    // Only the last three entries are constrained; anything logged before them is not checked.
    ASSERT_GE (log->entries.size(), 3u);
    const auto last = log->entries.end();
    EXPECT_EQ ((last - 3)->kind, HostLog::Kind::gestureBegin);
    EXPECT_EQ ((last - 2)->kind, HostLog::Kind::value);
    EXPECT_FLOAT_EQ ((last - 2)->value, rate.getDefaultValue());
    EXPECT_EQ ((last - 1)->kind, HostLog::Kind::gestureEnd);
}

} // namespace
