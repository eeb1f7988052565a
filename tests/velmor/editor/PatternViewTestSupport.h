#pragma once

#include "EditorTestSupport.h"
#include "support/ColourProbe.h"
#include "velmor/processor/EditorLinkRig.h"

#include "velmor/editor/View.h"

#include <vector>

namespace viewtest
{

using velmortest::getParameter;
using velmortest::setParameter;

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);

inline juce::ModifierKeys operator+ (juce::ModifierKeys a, juce::ModifierKeys b)
{
    return a.withFlags (b.getRawFlags());
}

// A point as the tests write it: position, tension and type.
struct XY
{
    double x, y, tension = 0.0;
    PointMode type = PointMode::Curve;
};

// A mouse event at a position with the press where the gesture began.
inline juce::MouseEvent eventAt (juce::Component& component, juce::Point<int> position, juce::Point<int> pressedAt,
                                 juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, pressedAt.toFloat(), now,
                             clicks, position != pressedAt);
}

// Where the view's link and parameters come from: a whole processor, or a rig on which a test
// plays the audio side's part (writes the phase, level and peaks it would publish).
struct OverProcessor
{
    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    EditorLink& link = processor.editorLink();
    juce::AudioProcessorValueTreeState& parameters = processor.parameters;
};

struct OverRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    velmortest::EditorLinkRig rig;
    EditorLink& link = rig.link;
    juce::AudioProcessorValueTreeState& parameters = rig.host.tree;
};

// The pattern view at 430 x 240, so that its drawing rectangle is (15, 25, 400, 200): a
// pattern point (x, y) sits at pixel (15 + 400 x, 25 + 200 y). The "grid" default is 16
// cells: 25 px across and 12.5 px down.
template <typename Source>
class PatternViewFixture : public ::testing::Test, protected Source
{
protected:
    PatternViewFixture()
    {
        view.setBounds (0, 0, 430, 240);
        auto& send = this->link.counterpartPattern();
        send.setPoints ({});
        send.buildSegments();
        setPoints ({ { 0.25, 0.5 }, { 0.5, 0.25 }, { 0.75, 0.5 } });
    }

    // The first send pattern, the counterpart of the first reverb pattern.
    static constexpr int sendPattern = 12;

    Pattern& edited() { return this->link.shownPattern(); }

    // Replaces the edited pattern's points without an undo step and lets the view take note.
    void setPoints (const std::vector<XY>& points, Pattern* pattern = nullptr)
    {
        auto& target = pattern != nullptr ? *pattern : edited();
        std::vector<PatternPoint> list;
        for (const auto& p : points)
        {
            PatternPoint point;
            point.x = p.x;
            point.y = p.y;
            point.tension = p.tension;
            point.type = (int32_t) p.type;
            list.push_back (point);
        }
        target.setPoints (list);
        target.buildSegments();
        target.clearHistory();
        view.timerCallback();
    }

    // The edit mode as the editor changes it, and the view's next look at it.
    void setMode (int mode)
    {
        ASSERT_TRUE (editortest::setEditMode (this->link, mode)) << mode;
        view.timerCallback();
    }

    std::vector<PatternPoint> points() { return edited().getPointsCopy(); }

    // The edited pattern as a menu opened now sees it.
    View::PatternMark shownNow() { return { &edited(), this->link.markBank() }; }
    // The background menu's answer, the menu opened on the edited pattern as it is now.
    void answerContextMenu (int result) { view.handleContextMenuResult (result, shownNow()); }
    uint64_t idAt (size_t index) { return points().at (index).id; }

    // The pointer: a move to the press position, then press, drags and release, each
    // event carrying the buttons held (a release carries the button released).
    void press (juce::Point<int> at, juce::ModifierKeys buttons = left, juce::ModifierKeys keys = {})
    {
        pressedAt = at;
        held = buttons;
        view.mouseMove (eventAt (view, at, at, keys));
        view.mouseDown (eventAt (view, at, at, buttons + keys));
    }
    void drag (juce::Point<int> to, juce::ModifierKeys keys = {}) { view.mouseDrag (eventAt (view, to, pressedAt, held + keys)); }
    void release (juce::Point<int> at, juce::ModifierKeys keys = {}) { view.mouseUp (eventAt (view, at, pressedAt, held + keys)); }
    void click (juce::Point<int> at, juce::ModifierKeys keys = {}, juce::ModifierKeys buttons = left)
    {
        press (at, buttons, keys);
        release (at, keys);
    }

    View view { this->link, this->parameters };
    juce::Point<int> pressedAt;
    juce::ModifierKeys held;
};

using PatternViewTest = PatternViewFixture<OverProcessor>;

} // namespace viewtest
