#pragma once

#include "harness/EditorHarness.h"
#include "support/HostLog.h"
#include "support/ParameterTreeHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace controltest
{

using testsupport::HostLog;

// Sets a parameter inside a gesture of its own, as an editor would.
inline void setNormalised (juce::RangedAudioParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

// A drag as a table row: the value it starts from, the pointer's moves, Shift, the value reached.
struct DragCase
{
    const char* what;
    float start;
    std::vector<juce::Point<int>> moves;
    bool shift;
    float expected;
};

// Presses the control at press, drags through the case's moves in steps and releases;
// whileDragging runs before the release. Expects the value reached, one change gesture around
// values within 0..1 for the host, and the pointer back where it was pressed.
inline void runDrag (editortest::Mouse& mouse, juce::Component& control, juce::RangedAudioParameter& parameter,
                     HostLog& log, juce::Point<int> press, const DragCase& c,
                     const std::function<void()>& whileDragging = {})
{
    SCOPED_TRACE (c.what);
    setNormalised (parameter, c.start);
    log.clear();
    const juce::ModifierKeys keys = c.shift ? juce::ModifierKeys::shiftModifier : 0;
    mouse.press (press, juce::ModifierKeys::leftButtonModifier, keys);
    for (const auto& move : c.moves)
        mouse.dragBy (move, keys, 20);
    if (whileDragging != nullptr)
        whileDragging();
    mouse.release (keys);

    EXPECT_NEAR (parameter.getValue(), c.expected, 1.0e-5f);
    EXPECT_EQ (log.count (HostLog::Kind::gestureBegin), 1);
    EXPECT_EQ (log.count (HostLog::Kind::gestureEnd), 1);
    ASSERT_FALSE (log.entries.empty());
    EXPECT_EQ (log.entries.front().kind, HostLog::Kind::gestureBegin);
    EXPECT_EQ (log.entries.back().kind, HostLog::Kind::gestureEnd);
    for (const auto value : log.values())
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;
    EXPECT_EQ (juce::Desktop::getMousePosition().toString(), control.localPointToGlobal (press).toString())
        << "the pointer is put back";
}

// The number of pixels of image whose colour lies near argb.
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb, int tolerance = 8)
{
    auto found = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            found += editortest::isNear (image.getPixelAt (x, y), argb, tolerance) ? 1 : 0;
    return found;
}

} // namespace controltest
