/*
 * Tests TimePicker, the left channel's time control in the window's delay widget: the text of
 * seconds and note divisions, dragging, the wheel and double-click. The sync_l parameter decides
 * whether the seconds or the division picker is shown, so showLeft sets it and waits until that
 * picker is showing before any mouse input is sent. Drags go through controltest::runDrag with a
 * HostLog that records the parameter's gestures and values, and expected values pass through legal
 * so they sit on a step the parameter can hold.
 */
#include "PanelTestSupport.h"

namespace
{

using namespace paneltest;
using controltest::DragCase;
using controltest::HostLog;

TEST (TimePickerText, Seconds)
{
    // Up to 1 s whole milliseconds, above it seconds to 2 decimals without trailing zeros;
    // halves round away from zero.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0 ms" },     { 0.0004f, "0 ms" }, { 0.0005f, "1 ms" }, { 0.5f, "500 ms" },  { 1.0f, "1000 ms" },
        { 1.004f, "1 s" },    { 1.125f, "1.13 s" }, { 1.25f, "1.25 s" }, { 1.5f, "1.5 s" }, { 2.0f, "2 s" },
        { 5.0f, "5 s" },
    };
    // 1.004 rounds to 1 s with its trailing zeros dropped, while exactly 1.0 still reads 1000 ms:
    // seconds start above 1 s, not at it.
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (TimePicker::getSecondsText (seconds), text) << seconds;
}

class TimePickerTest : public TarnelWindowTest
{
protected:
    // Both pickers are members of the delay widget; sync_l decides which one the window shows.
    TimePicker& leftSeconds() { return window->delayWidget.leftSecondsPicker; }
    TimePicker& leftDivision() { return window->delayWidget.leftDivisionPicker; }

    // The normalised value a parameter holds after being set to normalised: on its step.
    static float legal (juce::RangedAudioParameter& p, float normalised)
    {
        // A round trip through the parameter's range snaps a value to its nearest step, so
        // expectations match what the parameter can actually hold.
        return p.convertTo0to1 (p.convertFrom0to1 (normalised));
    }

    // Shows the left channel's seconds picker (sync 0) or its division picker, in the window.
    TimePicker& showLeft (int sync)
    {
        setParameter (*processor, "sync_l", (float) sync);
        auto& picker = sync == 0 ? leftSeconds() : leftDivision();
        showWindow (picker);
        // Mouse input is only sent once the picker is on screen, after posted messages have run.
        EXPECT_TRUE (waitUntil ([&picker] { return picker.isShowing(); }));
        return picker;
    }

    // In the picker's own coordinates; the screen point (262, 282) in the drag comment is this
    // plus the picker's screen position.
    const juce::Point<int> pressPoint { 37, 12 };
};

TEST_F (TimePickerTest, DivisionTextFollowsTheSyncKind)
{
    struct Case
    {
        int syncKind;
        float value;
        const char* text;
    };
    // Index 3 is an eighth note; an index outside 0..6 reads as the first.
    const Case cases[] = {
        { 1, 3.0f, "1/8" }, { 2, 3.0f, "1/8 T" }, { 3, 3.0f, "1/8 ." }, { 1, 0.0f, "1/64" },
        { 1, 6.0f, "1/1" }, { 2, 6.9f, "1/1 T" }, { 1, 7.0f, "1/64" }, { 1, -1.0f, "1/64" },
    };
    // A value is truncated to its index, not rounded: 6.9 still reads "1/1 T", where rounding to 7
    // would fall outside 0..6 and read as "1/64".
    auto& picker = leftDivision();
    for (const auto& c : cases)
    {
        picker.syncKind = c.syncKind;
        EXPECT_EQ (picker.getDivisionText (c.value), c.text) << c.syncKind << " " << c.value;
    }
}

TEST_F (TimePickerTest, ShowsItsParameter)
{
    setParameter (*processor, "rate_l", 1.004f);
    EXPECT_EQ (leftSeconds().getText(), "1 s");
    setParameter (*processor, "rate_l", 0.25f);
    EXPECT_EQ (leftSeconds().getText(), "250 ms");
    // Index 5 is a half note, one below the 1/1 at 6, and sync kind 3 adds the dot.
    setParameter (*processor, "rate_sync_l", 5.0f);
    leftDivision().syncKind = 3;
    EXPECT_EQ (leftDivision().getText(), "1/2 .");
}

// A seconds picker crosses its range in 1200 px, a division picker in 600 (ten times that with
// Shift); down and left raise the value. The drag value keeps the overshoot, the parameter
// never leaves 0..1. The picker is pressed at (262, 282) of the screen; the drags stay on it.
TEST_F (TimePickerTest, DragsStayInRange)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        const char* what;
        int sync;
        float start;
        std::vector<juce::Point<int>> moves;
        bool shift;
        float change;
    };
    // Seconds: 1200 px per range makes 120 px a tenth; from 0.95, 240 down overshoots the top by
    // 0.15 in the drag value, so 120 back still leaves the parameter at the top while 240 back
    // returns it to 0.95. Divisions: 600 px per range at 1/6 each gives 100 px; with Shift it is
    // 6000 px, so 250 left plus 750 down is 1000 px. From the top, 400 right and 200 up lower the
    // full range.
    const Case cases[] = {
        { "seconds: 120 down raise a tenth", 0, 0.5f, { { 0, 120 } }, false, 0.1f },
        { "seconds: 120 right lower a tenth", 0, 0.5f, { { 120, 0 } }, false, -0.1f },
        { "seconds: down-right cancels out", 0, 0.5f, { { 60, 60 } }, false, 0.0f },
        { "seconds: 240 past the top and 120 back stay at the top", 0, 0.95f, { { 0, 240 }, { 0, -120 } }, false, 0.05f },
        { "seconds: the excess travelled back, then down", 0, 0.95f, { { 0, 240 }, { 0, -240 } }, false, 0.0f },
        { "seconds: 240 past the bottom", 0, 0.05f, { { 0, -240 } }, false, -0.05f },
        { "division: 100 down is one division", 1, 0.5f, { { 0, 100 } }, false, 1.0f / 6.0f },
        { "division: Shift, 250 left and 750 down are one division", 1, 0.5f, { { -250, 0 }, { 0, 750 } }, true, 1.0f / 6.0f },
        { "division: 400 right and 200 up from the top reach the bottom", 1, 1.0f, { { 400, 0 }, { 0, -200 } }, false, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& picker = showLeft (c.sync);
        auto& p = picker.getParameter();
        HostLog log (*processor, p);
        controltest::setNormalised (p, c.start);
        // Clamped to 0..1 and put on a step, since the parameter never leaves that range even when
        // the drag value overshoots.
        const auto expected = legal (p, juce::jlimit (0.0f, 1.0f, p.getValue() + c.change));
        // The callback runs while the button is held; after release the picker must have left its
        // drag state.
        controltest::runDrag (*mouse, picker, p, log, pressPoint, { c.what, c.start, c.moves, c.shift, expected },
                              [&] { EXPECT_TRUE (picker.isDragging()); });
        EXPECT_FALSE (picker.isDragging());
    }
}

TEST_F (TimePickerTest, WheelStepsOneUnitWithoutAGesture)
{
    REQUIRE_DISPLAY();
    auto& picker = showLeft (0);
    HostLog log (*processor, picker.getParameter());

    // A notch is a whole second, limited to 0..5 s.
    const std::tuple<float, float, float> cases[] = {
        { 4.6f, 1.0f, 5.0f }, { 5.0f, 1.0f, 5.0f }, { 0.5f, -1.0f, 0.0f }, { 2.25f, -1.0f, 1.25f }, { 2.0f, 0.0f, 2.0f },
    };
    // From 4.6 one notch up clamps to 5 and from 0.5 one notch down clamps to 0, while 2.25 down
    // keeps its fraction at 1.25; a zero delta changes nothing.
    for (const auto& [start, delta, expected] : cases)
    {
        setParameter (*processor, "rate_l", start);
        log.clear();
        mouse->wheel (pressPoint, delta);
        EXPECT_NEAR (getParameter (*processor, "rate_l"), expected, 1.0e-4f) << start << " " << delta;
        // Wheel steps reach the host as plain value changes without a gesture begin, and each
        // value it sees stays normalised.
        EXPECT_EQ (log.count (HostLog::Kind::gestureBegin), 0);
        for (const auto value : log.values())
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;
    }
}

TEST_F (TimePickerTest, WheelMovesADivisionAndIgnoresAHeldButton)
{
    REQUIRE_DISPLAY();
    showLeft (1);
    setParameter (*processor, "rate_sync_l", 3.0f);
    // From index 3 one notch up steps to the next division, 4.
    mouse->wheel (pressPoint, 1.0f);
    EXPECT_EQ (getParameter (*processor, "rate_sync_l"), 4.0f);

    // With either button held the wheel is ignored, so the value stays at 4.
    for (const auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
    {
        mouse->press (pressPoint, button);
        mouse->wheel (pressPoint, 1.0f);
        mouse->release();
        EXPECT_EQ (getParameter (*processor, "rate_sync_l"), 4.0f) << button;
    }
}

TEST_F (TimePickerTest, DoubleClickRestoresTheDefault)
{
    REQUIRE_DISPLAY();
    showLeft (1);
    setParameter (*processor, "rate_sync_l", 6.0f);
    // A double-click resets rate_sync_l to its default index 3, which reads "1/8".
    mouse->doubleClick (pressPoint);
    EXPECT_EQ (getParameter (*processor, "rate_sync_l"), 3.0f);
    EXPECT_EQ (leftDivision().getText(), "1/8");
}

} // namespace
