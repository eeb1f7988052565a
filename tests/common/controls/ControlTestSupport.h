#pragma once

#include "harness/EditorHarness.h"
#include "support/ParameterTreeHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace controltest
{

// What the host hears about one parameter of a processor: values and gesture edges, in order.
class HostLog : private juce::AudioProcessorListener
{
public:
    enum class Kind { value, gestureBegin, gestureEnd };
    struct Entry
    {
        Kind kind;
        float value;
    };

    HostLog (juce::AudioProcessor& watched, const juce::RangedAudioParameter& parameter)
        : processor (watched), index (parameter.getParameterIndex())
    {
        processor.addListener (this);
    }

    ~HostLog() override { processor.removeListener (this); }

    void clear() { entries.clear(); }
    int count (Kind kind) const
    {
        return (int) std::count_if (entries.begin(), entries.end(), [kind] (const Entry& e) { return e.kind == kind; });
    }
    std::vector<float> values() const
    {
        std::vector<float> found;
        for (const auto& entry : entries)
            if (entry.kind == Kind::value)
                found.push_back (entry.value);
        return found;
    }

    std::vector<Entry> entries;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override
    {
        if (parameterIndex == index)
            entries.push_back ({ Kind::value, newValue });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        if (parameterIndex == index)
            entries.push_back ({ Kind::gestureBegin, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override
    {
        if (parameterIndex == index)
            entries.push_back ({ Kind::gestureEnd, 0.0f });
    }

    juce::AudioProcessor& processor;
    const int index;
};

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
