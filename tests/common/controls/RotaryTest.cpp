/*
 * Tests the rotary knob against a real processor's parameters. It checks the painted arc, pointer
 * and body pixel by pixel, the text the knob shows, and mouse gestures in a desktop window. The
 * RotaryGestures fixture owns the processor, an optional standalone parameter tree, the knob, its
 * window and a simulated mouse. show() builds a knob on a given tree and parameter and aims the
 * mouse at it. HostLog records what reaches the host, so each gesture is checked for exactly one
 * begin and one end around its value changes.
 */
#include "ControlTestSupport.h"

#include "common/controls/Rotary.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <thread>

namespace
{

using namespace editortest;
using controltest::DragCase;
using controltest::HostLog;
using controltest::setNormalised;
using testsupport::ParameterTreeHost;

// Knobs of 60 x 70 pixels: the knob's centre lies 8 pixels above the component's, at (30, 27).
constexpr int knobWidth = 60, knobHeight = 70;
// The arc colour given to every knob, so a fully covered arc pixel reads exactly this value.
constexpr juce::uint32 arcArgb = 0xff9ca7ff;
// The middle of the 60 x 70 component, inside the knob; every press, click and wheel aims here.
const juce::Point<int> pressPoint { 30, 35 };
const juce::Point<int> windowPosition { 200, 600 };

// The pixel on the arc's circle (radius 21 about (30, 27)) at an angle in degrees, 0 up and
// clockwise positive: the one whose centre lies closest to the circle's point.
juce::Point<int> onArc (float degrees)
{
    // Example: -90 degrees gives sin -1 and cos 0, so x = floor(30 - 21) = 9 and y = floor(27) =
    // 27. That is the pixel (9, 27), the circle's leftmost point.
    const auto radians = juce::degreesToRadians (degrees);
    return { (int) std::floor (30.0f + 21.0f * std::sin (radians)), (int) std::floor (27.0f - 21.0f * std::cos (radians)) };
}

// From the case labels, the arc spans 260 degrees, from -130 at 0 to 130 at 1. So 0.2 gives -130 +
// 52 = -78, past -90, while 0.1 gives -104, short of it. A bipolar arc starts at 0 degrees for
// 0.5, so 0.75 reaches 65 and covers 30, but not -30.
TEST (RotaryPaint, ArcPointerAndBody)
{
    VelmorAudioProcessor processor;
    struct Case
    {
        const char* what;
        bool bipolar;
        float value;
        juce::Point<int> pixel;
        juce::uint32 expected;
    };
    // Body 0xff272727 under the 20 % black shade (alpha 0x33): 0x27 x (255 - 51) / 255 = 0x1f.
    const Case cases[] = {
        { "unipolar at 0: no value arc on the track", false, 0.0f, onArc (-90.0f), 0xff272727 },
        { "unipolar at 1: the arc covers the track", false, 1.0f, onArc (-90.0f), arcArgb },
        { "unipolar at 0.2 (-78 degrees) covers -90", false, 0.2f, onArc (-90.0f), arcArgb },
        { "unipolar at 0.1 (-104 degrees) stops before -90", false, 0.1f, onArc (-90.0f), 0xff272727 },
        { "bipolar at the centre: no value arc", true, 0.5f, onArc (30.0f), 0xff272727 },
        { "bipolar at 0.75 (65 degrees) covers 30", true, 0.75f, onArc (30.0f), arcArgb },
        { "bipolar at 0.75 leaves -30", true, 0.75f, onArc (-30.0f), 0xff272727 },
        { "bipolar at 0.25 (-65 degrees) covers -30", true, 0.25f, onArc (-30.0f), arcArgb },
        { "the pointer straight up at 0.5", false, 0.5f, { 29, 19 }, 0xffffffff },
        { "the body where the shade covers it", false, 0.5f, { 43, 27 }, 0xff1f1f1f },
        { "the body above the shade", false, 0.5f, { 29, 12 }, 0xff272727 },
    };

    for (const auto& c : cases)
    {
        // A new knob per case, so no value or paint state carries over between cases.
        Rotary knob (processor.parameters, "drywet", "Mix", ValueFormat::dryWet, c.bipolar, juce::Colour (arcArgb));
        knob.setBounds (0, 0, knobWidth, knobHeight);
        setNormalised (knob.getParameter(), c.value);
        const auto image = snapshot (knob);
        const auto pixel = image.getPixelAt (c.pixel.x, c.pixel.y);
        // A tolerance of 1 per channel allows for rounding where the shade blends over the body.
        EXPECT_TRUE (isNear (pixel, c.expected, 1)) << c.what << ": " << pixel.toDisplayString (true);
        // (1, 1) lies well outside the radius-21 circle about (30, 27), so it must stay
        // transparent.
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << c.what << ": outside the knob";
    }
}

// The knob shows its label until showValue is set; then the text comes from the value format,
// "100:50" for dryWet at 0.25.
TEST (RotaryPaint, LabelUnlessShowingTheValue)
{
    VelmorAudioProcessor processor;
    Rotary knob (processor.parameters, "drywet", "Mix", ValueFormat::dryWet, false, juce::Colour (arcArgb));
    setNormalised (knob.getParameter(), 0.25f);
    EXPECT_EQ (knob.getName(), "Mix");
    EXPECT_EQ (knob.getDisplayedText(), "Mix");
    knob.showValue = true;
    EXPECT_EQ (knob.getDisplayedText(), "100:50");
}

// A mouseUp sent straight to the knob with no earlier press must send the host nothing at all.
TEST (RotaryMouse, ReleaseWithoutAPressLeavesTheGestureAlone)
{
    VelmorAudioProcessor processor;
    Rotary knob (processor.parameters, "drywet", "Mix", ValueFormat::dryWet, false, juce::Colour (arcArgb));
    HostLog log (processor, knob.getParameter());
    const auto now = juce::Time::getCurrentTime();
    // Built by hand at the press point, with a click count of 1 and no drag, because no simulated
    // mouse is used here.
    const juce::MouseEvent release (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 35.0f }, {},
                                    juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now,
                                    { 30.0f, 35.0f }, now, 1, false);
    knob.mouseUp (release);
    EXPECT_TRUE (log.entries.empty());
}

// A knob in a window of its own, driven with the mouse.
class RotaryGestures : public ::testing::Test
{
protected:
    // Each test gets a fresh processor, created only after the display check.
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        processor = std::make_unique<VelmorAudioProcessor>();
    }

    // Mouse, then window, then knob: the mouse and window both refer to the knob, so it goes last.
    // The processor and host are left to the fixture's own destruction.
    void TearDown() override
    {
        mouse.reset();
        window.reset();
        knob.reset();
    }

    // Shows a knob of the given parameter and aims the mouse at it.
    template <typename KnobType = Rotary>
    KnobType& show (juce::AudioProcessorValueTreeState& tree, const juce::String& id, ValueFormat format,
                    bool bipolar = false, float knobRaise = Rotary::velmorKnobRaise)
    {
        // The id is passed as both the parameter ID and the name, which is why the text after a
        // drag ends reads "drywet".
        auto created = std::make_unique<KnobType> (tree, id, id, format, bipolar, juce::Colour (arcArgb), knobRaise);
        // The reference is taken before the move into the Rotary-typed member, so a derived
        // KnobType returns with its own type and members.
        auto& shown = *created;
        knob = std::move (created);
        knob->setSize (knobWidth, knobHeight);
        window = std::make_unique<DesktopWindow> (*knob, windowPosition);
        mouse = std::make_unique<Mouse> (*knob);
        return shown;
    }

    std::unique_ptr<VelmorAudioProcessor> processor;
    std::unique_ptr<ParameterTreeHost> host;
    // Held as Rotary so show() can keep a knob of any derived type.
    std::unique_ptr<Rotary> knob;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<Mouse> mouse;
};

// 400 pixels right or up cross the range (4000 with Shift); down and left count negative.
const DragCase dragCases[] = {
    { "400 up from the minimum reaches the maximum", 0.0f, { { 0, -400 } }, false, 1.0f },
    { "200 right moves half the range", 0.0f, { { 200, 0 } }, false, 0.5f },
    { "Shift: 400 up moves a tenth", 0.0f, { { 0, -400 } }, true, 0.1f },
    { "Shift: 1500 right and 500 up move half", 0.0f, { { 1500, 0 }, { 0, -500 } }, true, 0.5f },
    { "diagonally up-left moves nothing", 0.5f, { { -100, -100 } }, false, 0.5f },
    { "down-left lowers the value", 0.5f, { { -50, 50 } }, false, 0.25f },
    { "100 past the maximum and 50 back stays at the maximum", 0.0f, { { 0, -500 }, { 0, 50 } }, false, 1.0f },
    { "past the maximum the excess is travelled back first", 0.0f, { { 0, -500 }, { 0, 150 } }, false, 0.875f },
};

// From the drag cases: 200 right is 200 / 400 = 0.5, and with Shift 400 up is 400 / 4000 = 0.1.
// Dragging 100 left and 100 up cancels out, while 50 left and 50 down give -100 / 400 = -0.25.
// After 500 up from 0, the 100 of excess must be travelled back first: 150 back leaves 50, so 1 -
// 50 / 400 = 0.875.
TEST_F (RotaryGestures, DragMathsAndOneGesturePerDrag)
{
    auto& mix = show (processor->parameters, "drywet", ValueFormat::dryWet);
    HostLog log (*processor, mix.getParameter());
    const auto& source = juce::Desktop::getInstance().getMainMouseSource();
    for (const auto& c : dragCases)
    {
        controltest::runDrag (*mouse, mix, mix.getParameter(), log, pressPoint, c, [&] {
            // During a drag the knob must show the formatted value and the mouse must move
            // unbounded; both end once the mouse is released.
            EXPECT_TRUE (mix.isDragging());
            EXPECT_TRUE (source.isUnboundedMouseMovementEnabled());
            EXPECT_EQ (mix.getDisplayedText(),
                       formatValueText (ValueFormat::dryWet, mix.getParameter().getValue(), mix.getParameter(), 0.0));
        });
        EXPECT_FALSE (mix.isDragging());
        EXPECT_FALSE (source.isUnboundedMouseMovementEnabled());
        EXPECT_EQ (mix.getDisplayedText(), "drywet");
    }
}

// Destroying the knob part-way through a drag must still close the host gesture it opened, so
// begin and end stay paired.
TEST_F (RotaryGestures, AKnobGoneInTheMiddleOfADragEndsItsGesture)
{
    auto& mix = show (processor->parameters, "drywet", ValueFormat::dryWet);
    HostLog log (*processor, mix.getParameter());
    mouse->press (pressPoint);
    mouse->dragBy ({ 0, -40 });
    mouse.reset();
    window.reset();
    knob.reset();
    EXPECT_EQ (log.count (HostLog::Kind::gestureBegin), 1);
    EXPECT_EQ (log.count (HostLog::Kind::gestureEnd), 1);

    // The framework's pointer still holds the button down; let it go over another window.
    juce::Component elsewhere;
    elsewhere.setSize (20, 20);
    DesktopWindow other (elsewhere, { 50, 50 });
    Mouse (elsewhere).release();
}

// Each wheel event is one gesture with a fixed step in the wheel's direction, whatever its size. A
// delta of 1.0 gives +0.05 and -0.2 gives -0.05; with Shift, 0.5 gives +0.01. A delta of 0 leaves
// the value unchanged, yet still sends one begin and one end.
TEST_F (RotaryGestures, WheelStepsInOneGesture)
{
    auto& mix = show (processor->parameters, "drywet", ValueFormat::dryWet);
    HostLog log (*processor, mix.getParameter());
    struct Case
    {
        float delta;
        bool shift;
        float expected;
    };
    // A notch is 0.05, with Shift 0.01, in the wheel's direction; no movement, no step.
    const Case cases[] = { { 1.0f, false, 0.55f }, { -0.2f, false, 0.45f }, { 0.5f, true, 0.51f },
                           { -1.0f, true, 0.49f }, { 0.0f, false, 0.5f } };
    for (const auto& c : cases)
    {
        setNormalised (mix.getParameter(), 0.5f);
        log.clear();
        mouse->wheel (pressPoint, c.delta, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_NEAR (mix.getParameter().getValue(), c.expected, 1.0e-6f) << c.delta << (c.shift ? " shift" : "");
        EXPECT_EQ (log.count (HostLog::Kind::gestureBegin), 1);
        EXPECT_EQ (log.count (HostLog::Kind::gestureEnd), 1);
    }
}

// Wheeling while either the left or the right button is held must leave the value at 0.5.
TEST_F (RotaryGestures, WheelWithAButtonHeldChangesNothing)
{
    auto& mix = show (processor->parameters, "drywet", ValueFormat::dryWet);
    for (const auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
    {
        setNormalised (mix.getParameter(), 0.5f);
        mouse->press (pressPoint, button);
        mouse->wheel (pressPoint, 1.0f);
        mouse->release();
        EXPECT_EQ (mix.getParameter().getValue(), 0.5f) << button;
    }
}

TEST_F (RotaryGestures, WheelLeavesTheFirstChoiceOfAChoiceParameter)
{
    // "trigger" has four choices, a third of the range apart: steps of 0.05, 0.10 and 0.15
    // still snap to the first; 0.20 reaches the second.
    show (processor->parameters, "trigger", ValueFormat::parameterText);
    // One notch from the first choice must land on index 1, the second choice, after the step has
    // grown far enough to leave the first.
    mouse->wheel (pressPoint, 1.0f);
    EXPECT_EQ (processor->parameters.getRawParameterValue ("trigger")->load(), 1.0f);
}

// A double click must put the parameter back to its default value.
TEST_F (RotaryGestures, DoubleClickRestoresTheDefault)
{
    auto& mix = show (processor->parameters, "drywet", ValueFormat::dryWet);
    setNormalised (mix.getParameter(), 0.8f);
    mouse->doubleClick (pressPoint);
    EXPECT_FLOAT_EQ (mix.getParameter().getValue(), mix.getParameter().getDefaultValue());
}

TEST_F (RotaryGestures, PressingAPatternKnobShowsItsPattern)
{
    auto& send = show (processor->parameters, "send", ValueFormat::percent);
    // onPress asks the editor link to show the send pattern asynchronously, which is why the check
    // below waits rather than reading at once.
    send.onPress = [this] { processor->editorLink().showSendPatternAsync (true); };
    ASSERT_FALSE (processor->editorLink().showingSend());
    mouse->click (pressPoint);
    EXPECT_TRUE (waitUntil ([this] { return processor->editorLink().showingSend(); }));
}

TEST_F (RotaryGestures, RepaintsWhenAnotherThreadChangesTheParameter)
{
    // Counts paint calls, so a repaint can be seen without reading any pixels.
    struct CountingRotary : Rotary
    {
        using Rotary::Rotary;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            Rotary::paint (g);
        }
        int paints = 0;
    };
    auto& mix = show<CountingRotary> (processor->parameters, "drywet", ValueFormat::dryWet);
    // The first paint shows the window is up and gives a baseline for the count.
    ASSERT_TRUE (waitUntil ([&mix] { return mix.paints > 0; })) << "shown";
    const auto before = mix.paints;
    // The change comes from a thread other than the message thread, as host automation would. A
    // later paint proves the knob asked for a repaint.
    std::thread automation ([&mix] { mix.getParameter().setValueNotifyingHost (0.9f); });
    automation.join();
    EXPECT_TRUE (waitUntil ([&mix, before] { return mix.paints > before; }));
}

// Tarnel's pitch knob: a range of -24..24 semitones dragged and wheeled in whole semitones
// unless Shift is held.
TEST_F (RotaryGestures, SemitoneStepsMoveInWholeUnits)
{
    // The parameter lives in a standalone tree built from this one-parameter layout.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "pitch_shift", 1 }, "Pitch",
                                                             -24.0f, 24.0f, 0.0f));
    host = std::make_unique<ParameterTreeHost> (std::move (layout));
    // Bipolar, with a knob raise of 4 and the semitone format.
    auto& pitch = show (host->tree, "pitch_shift", ValueFormat::semitoneSteps, true, 4.0f).getParameter();
    const auto semitones = [&pitch] { return pitch.convertFrom0to1 (pitch.getValue()); };

    struct Case
    {
        bool shift;
        int dragPixels;
        float expected;
    };
    // 10 pixels: 10 / 400 of 48 semitones = 1.2, whole: 1; with Shift 10 / 4000 of 48 = 0.12.
    const Case drags[] = { { false, 10, 1.0f }, { true, 10, 0.12f }, { false, 5, 1.0f }, { false, 4, 0.0f } };
    // Worked: 5 pixels is 5 / 400 of 48 = 0.6 semitones, rounded to 1; 4 pixels is 0.48, rounded
    // to 0.
    for (const auto& c : drags)
    {
        setNormalised (pitch, 0.5f);
        const juce::ModifierKeys keys = c.shift ? juce::ModifierKeys::shiftModifier : 0;
        // Shift is held through press, drag and release, so the whole gesture moves at the fine
        // rate.
        mouse->press (pressPoint, juce::ModifierKeys::leftButtonModifier, keys);
        mouse->dragBy ({ c.dragPixels, 0 }, keys, 1);
        mouse->release (keys);
        EXPECT_NEAR (semitones(), c.expected, 1.0e-3f) << c.dragPixels << (c.shift ? " shift" : "");
    }

    // A notch: one semitone; with Shift a hundredth of the range, 0.48 semitones.
    setNormalised (pitch, 0.5f);
    mouse->wheel (pressPoint, 1.0f);
    EXPECT_NEAR (semitones(), 1.0f, 1.0e-4f);
    setNormalised (pitch, 0.5f);
    mouse->wheel (pressPoint, 1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (semitones(), 0.48f, 1.0e-4f);
}

TEST_F (RotaryGestures, WheelOnAParameterThatNeverLeavesZeroEnds)
{
    // A range that maps every position to its start: the growing step cannot move it, and
    // the wheel gives up once the step spans the range.
    const auto toStart = [] (float, float, float) { return 0.0f; };
    // toStart sends every normalised position to 0, and the snapping function sends every value
    // there too, so no step can move the parameter.
    const auto identity = [] (float, float, float v) { return v; };
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "stuck", 1 }, "Stuck",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f, toStart, identity, toStart),
                                                             0.0f));
    host = std::make_unique<ParameterTreeHost> (std::move (layout));
    auto& stuck = show (host->tree, "stuck", ValueFormat::percent).getParameter();
    HostLog log (*host, stuck);
    mouse->wheel (pressPoint, 1.0f);
    EXPECT_EQ (stuck.getValue(), 0.0f);
    // The wheel must try its first step and grow it twenty times, the last clamped to the range's
    // end at 1, and then stop.
    EXPECT_EQ (log.values().size(), 21u) << "the first step and twenty growths";
    EXPECT_EQ (log.values().back(), 1.0f) << "limited to the range";
}

} // namespace
