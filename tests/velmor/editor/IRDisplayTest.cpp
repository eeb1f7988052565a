#include "EditorTestSupport.h"
#include "velmor/processor/EditorLinkRig.h"

#include "velmor/editor/IRDisplay.h"
#include "velmor/engine/ImpulseResponseFixtures.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{

using Handle = IRDisplay::Handle;
using editortest::mouseAt;

// Counts the change gestures the host is told about.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    int begun = 0, ended = 0;
};

// The window's size for the display: 190 x 120, so the waveform area is W = 174 by H = 104
// pixels at (8, 8). The display is on a rig's link: a test sets the response and the tempo the
// audio side would publish, and reads the files the display chose.
class IRDisplayTest : public ::testing::Test
{
protected:
    IRDisplayTest() { display.setBounds (0, 0, 190, 120); }

    void setShaping (float attack, float decay, float trimLeft, float trimRight)
    {
        parameters.set ("irattack", attack);
        parameters.set ("irdecay", decay);
        parameters.set ("irtrimleft", trimLeft);
        parameters.set ("irtrimright", trimRight);
    }

    float get (const char* id) const { return parameters.get (id); }

    // Loads a response straight into the engine's record, as its reload job would.
    void loadResponse (const irtest::Channels& channels, double sampleRate = 44100.0,
                       const ImpulseResponse::Shaping& shaping = irtest::neutralShaping())
    {
        rig.engines.setShaping (shaping);
        rig.engines.loadResponse (folder.writeWav ("Response.wav", channels, sampleRate));
    }

    // The file the display chose last (empty when none).
    juce::String lastChosenFile() const { return rig.filesChosen[rig.filesChosen.size() - 1]; }

    juce::ScopedJuceInitialiser_GUI gui;
    irtest::ResponseFolder folder;
    velmortest::EditorLinkRig rig;
    testsupport::ParameterTreeHost& parameters = rig.host;
    IRDisplay display { rig.link, rig.host.tree };
};

//============================================================================== handles
// Anchors, W = 174: trim left 8 + trunc(174 tl), trim right 182 - trunc(174 tr); with
// L = 174 (1 - tl - tr) attack 8 + trunc(174 tl + L a), decay 182 + trunc(-174 tr - L d).
// Trim zones [x - 6, x + 6) x [110, 122), fade zones [x - 7, x + 7) x [1, 15).
// A drag moves the value by dx / 400 (dx / 4000 with Shift), the right-hand handles the
// other way, clamped to 0..1.
TEST_F (IRDisplayTest, HandlesAreHitInTheirZonesAndDragged)
{
    struct Case
    {
        float attack, decay, trimLeft, trimRight;
        juce::Point<int> press;
        Handle handle;
        int dx;
        bool shift;
        const char* parameter; // the one the drag changes
        float expected;
    };
    const Case cases[] = {
        // Everything at 0: trim and fade handles at x = 8 and x = 182.
        { 0, 0, 0, 0, { 8, 112 }, Handle::trimLeft, 40, false, "irtrimleft", 0.1f },
        { 0, 0, 0, 0, { 13, 121 }, Handle::trimLeft, 40, true, "irtrimleft", 0.01f },
        { 0, 0, 0, 0, { 182, 112 }, Handle::trimRight, -40, false, "irtrimright", 0.1f },
        { 0, 0, 0, 0, { 8, 5 }, Handle::attack, 20, false, "irattack", 0.05f },
        { 0, 0, 0, 0, { 182, 1 }, Handle::decay, -20, true, "irdecay", 0.005f },
        { 0, 0, 0, 0, { 8, 112 }, Handle::trimLeft, -40, false, "irtrimleft", 0.0f },
        { 0, 0, 0, 0, { 182, 14 }, Handle::decay, 40, false, "irdecay", 0.0f },
        // Half-open zones: x = 14 and y = 15, 109 lie outside.
        { 0, 0, 0, 0, { 14, 112 }, Handle::none, 40, false, "irtrimleft", 0.0f },
        { 0, 0, 0, 0, { 8, 15 }, Handle::none, 40, false, "irattack", 0.0f },
        { 0, 0, 0, 0, { 8, 109 }, Handle::none, 40, false, "irtrimleft", 0.0f },
        { 0, 0, 0, 0, { 90, 60 }, Handle::none, 40, false, "irtrimleft", 0.0f },
        // Trims 0.5 each: every handle at x = 95; trim right beats trim left, decay beats attack.
        { 0, 0, 0.5f, 0.5f, { 95, 112 }, Handle::trimRight, -4, false, "irtrimright", 0.51f },
        { 0, 0, 0.5f, 0.5f, { 95, 5 }, Handle::decay, -4, false, "irdecay", 0.01f },
        // Attack 0.5, decay 0.25, trims 0.25: trims at 51 and 139, L = 87, attack at
        // 8 + trunc(43.5 + 43.5) = 95, decay at 182 + trunc(-43.5 - 21.75) = 117.
        { 0.5f, 0.25f, 0.25f, 0.25f, { 51, 115 }, Handle::trimLeft, 4, false, "irtrimleft", 0.26f },
        { 0.5f, 0.25f, 0.25f, 0.25f, { 139, 115 }, Handle::trimRight, 4, false, "irtrimright", 0.24f },
        { 0.5f, 0.25f, 0.25f, 0.25f, { 95, 8 }, Handle::attack, -40, false, "irattack", 0.4f },
        { 0.5f, 0.25f, 0.25f, 0.25f, { 117, 8 }, Handle::decay, 40, false, "irdecay", 0.15f },
        { 0.5f, 0.25f, 0.25f, 0.25f, { 102, 8 }, Handle::none, 40, false, "irattack", 0.5f },
    };

    GestureCounter gestures;
    parameters.addListener (&gestures);
    for (const auto& c : cases)
    {
        setShaping (c.attack, c.decay, c.trimLeft, c.trimRight);
        const auto begun = gestures.begun;
        const auto shift = c.shift ? juce::ModifierKeys::shiftModifier : 0;

        display.mouseDown (mouseAt (display, c.press));
        EXPECT_EQ (display.getDraggedHandle(), c.handle) << c.press.toString();
        EXPECT_EQ (display.handleAt (c.press), c.handle) << c.press.toString();
        // Vertical movement is ignored; only the step since the last event counts.
        display.mouseDrag (mouseAt (display, c.press + juce::Point<int> (c.dx / 2, 30), juce::ModifierKeys (shift)));
        display.mouseDrag (mouseAt (display, c.press + juce::Point<int> (c.dx, -30), juce::ModifierKeys (shift)));
        display.mouseUp (mouseAt (display, c.press + juce::Point<int> (c.dx, 0)));

        EXPECT_NEAR (get (c.parameter), c.expected, 1e-6) << c.press.toString();
        EXPECT_EQ (display.getDraggedHandle(), Handle::none);
        const auto hit = c.handle != Handle::none ? 1 : 0;
        EXPECT_EQ (gestures.begun - begun, hit) << c.press.toString();
        EXPECT_EQ (gestures.ended, gestures.begun);
    }
    parameters.removeListener (&gestures);
}

// Host values outside the range or not numbers at all keep the handles on the waveform.
TEST_F (IRDisplayTest, UnusableValuesPutHandlesAtTheirEnds)
{
    display.parameterChanged ("irtrimleft", std::numeric_limits<float>::quiet_NaN());
    display.parameterChanged ("irtrimright", 7.0f);
    // Trim left at 8; trim right at 182 - 174 = 8 as well, so it wins there.
    EXPECT_EQ (display.handleAt ({ 8, 112 }), Handle::trimRight);
    EXPECT_EQ (display.handleAt ({ 182, 112 }), Handle::none);
}

//============================================================================== trim menu
TEST_F (IRDisplayTest, TrimMenuHoldsTheMusicalLengths)
{
    const auto menu = IRDisplay::buildTrimMenu();
    juce::PopupMenu::MenuItemIterator root (menu);
    ASSERT_TRUE (root.next());
    EXPECT_EQ (root.getItem().text, "Trim");
    ASSERT_NE (root.getItem().subMenu, nullptr);
    const auto* trim = root.getItem().subMenu.get();
    EXPECT_FALSE (root.next());

    const std::pair<int, const char*> expected[] = {
        { 99, "Reset" },          { 1, "Trim to 1/4 Beat" }, { 2, "Trim to 1/2 Beat" }, { 3, "Trim to 1 Beat" },
        { 4, "Trim to 2 Beats" }, { 5, "Trim to 1 Bar" },    { 6, "Trim to 2 Bars" },
    };
    juce::PopupMenu::MenuItemIterator items (*trim);
    for (const auto& [id, text] : expected)
    {
        ASSERT_TRUE (items.next()) << text;
        EXPECT_EQ (items.getItem().itemID, id);
        EXPECT_EQ (items.getItem().text, text);
        EXPECT_TRUE (items.getItem().isEnabled);
        EXPECT_FALSE (items.getItem().isTicked);
    }
    EXPECT_FALSE (items.next());
}

// A 2-second response (88200 samples at the host's 44100 Hz). Trim right = 1 - a / 2 for the
// wanted length a in seconds: at 2 beats per second a beat is 0.5 s and a 4/4 bar 2 s.
// A tempo or bar length of 0 or NaN counts as one second, as before the first block.
TEST_F (IRDisplayTest, TrimMenuCutsTheResponseToTheChosenLength)
{
    loadResponse ({ irtest::constant (88200, 0.01f), irtest::constant (88200, 0.01f) });
    ASSERT_DOUBLE_EQ (rig.link.response()->lengthSeconds, 2.0);

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        int menuId;
        double beatsPerSecond, barSeconds;
        float decayBefore;
        float trimRight, decay;
    };
    const Case cases[] = {
        { 1, 2.0, 2.0, 0.0f, 0.9375f, 0.25f },  { 2, 2.0, 2.0, 0.0f, 0.875f, 0.25f },
        { 3, 2.0, 2.0, 0.0f, 0.75f, 0.25f },    { 4, 2.0, 2.0, 0.5f, 0.5f, 0.5f },
        { 5, 2.0, 2.0, 0.009f, 0.0f, 0.25f },   { 6, 2.0, 2.0, 0.01f, 0.0f, 0.01f },
        { 3, 0.0, 2.0, 0.0f, 0.5f, 0.25f },     { 3, nan, 2.0, 0.0f, 0.5f, 0.25f },
        { 5, 2.0, 0.0, 0.0f, 0.5f, 0.25f },     { 6, 2.0, -1.0, 0.0f, 0.0f, 0.25f },
    };
    for (const auto& c : cases)
    {
        setShaping (0.3f, c.decayBefore, 0.2f, 0.1f);
        rig.transport.beatsPerSecond = c.beatsPerSecond;
        rig.transport.barSeconds = c.barSeconds;

        display.handleTrimMenuResult (c.menuId);

        EXPECT_FLOAT_EQ (get ("irtrimright"), c.trimRight) << c.menuId;
        EXPECT_FLOAT_EQ (get ("irdecay"), c.decay) << c.menuId;
        EXPECT_EQ (get ("irattack"), 0.0f) << c.menuId;
        EXPECT_EQ (get ("irtrimleft"), 0.0f) << c.menuId;
    }
}

// Before any response is built the length is 0: whatever is wanted is longer than that.
TEST_F (IRDisplayTest, TrimMenuOnAnEmptyResponseKeepsItWhole)
{
    ASSERT_TRUE (rig.link.response()->processedL.empty());
    setShaping (0.0f, 0.0f, 0.0f, 0.4f);
    display.handleTrimMenuResult (3);
    EXPECT_EQ (get ("irtrimright"), 0.0f);
}

TEST_F (IRDisplayTest, TrimMenuResetAndUnknownIds)
{
    for (int id : { 0, 7, 98, 100, -1 })
    {
        setShaping (0.1f, 0.2f, 0.3f, 0.4f);
        display.handleTrimMenuResult (id);
        EXPECT_FLOAT_EQ (get ("irattack"), 0.1f) << id;
        EXPECT_FLOAT_EQ (get ("irtrimright"), 0.4f) << id;
    }

    display.handleTrimMenuResult (IRDisplay::trimResetId);
    for (const auto* id : { "irattack", "irdecay", "irtrimleft", "irtrimright" })
        EXPECT_EQ (get (id), 0.0f) << id;
}

TEST_F (IRDisplayTest, ReverseButtonTogglesTheParameter)
{
    display.toggleReverse();
    EXPECT_EQ (get ("irreverse"), 1.0f);
    display.toggleReverse();
    EXPECT_EQ (get ("irreverse"), 0.0f);
}

//============================================================================== waveform
// Columns: sample j of a copy sits at k = trimmedStart + j of n = start + size + end samples
// and lands in column trunc(k P / n); each column keeps its largest |sample| / peak, at most 1.
TEST (IRDisplayColumns, FollowTheResponseOverItsUntrimmedLength)
{
    struct Case
    {
        const char* what;
        std::vector<float> left, right;
        float peak;
        int start, end, columns;
        std::vector<float> expectedLeft, expectedRight;
    };
    const Case cases[] = {
        // n = 8, P = 4: k = 2..5 fall in columns 1, 1, 2, 2; divided by the peak 2.
        { "trimmed", { 0.5f, -1.0f, 0.25f, 0.0f }, { 0.0f, 0.0f, -2.0f, 1.0f }, 2.0f, 2, 2, 4,
          { 0.0f, 0.5f, 0.125f, 0.0f }, { 0.0f, 0.0f, 1.0f, 0.0f } },
        // n = 2, P = 5: k = 0, 1 fall in columns 0 and 2; the rest stay empty.
        { "fewer samples than columns", { 0.2f, -0.4f }, { 0.4f, 0.2f }, 0.4f, 0, 0, 5,
          { 0.5f, 0.0f, 1.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.5f, 0.0f, 0.0f } },
        // Without a peak the samples stand as they are, capped at 1.
        { "no peak", { 0.3f, 1.5f }, { -0.3f, 0.0f }, 0.0f, 0, 0, 2, { 0.3f, 1.0f }, { 0.3f, 0.0f } },
        // Everything trimmed away: nothing to draw.
        { "empty", {}, {}, 0.7f, 10, 10, 3, { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f } },
        { "no columns", { 1.0f }, { 1.0f }, 1.0f, 0, 0, 0, {}, {} },
    };
    for (const auto& c : cases)
    {
        ImpulseResponse::Processed response;
        response.processedL = c.left;
        response.processedR = c.right;
        response.peak = c.peak;
        response.trimmedStart = c.start;
        response.trimmedEnd = c.end;
        std::vector<float> left ((size_t) c.columns, 9.0f), right ((size_t) c.columns, 9.0f);

        IRDisplay::measureColumns (response, left, right);

        EXPECT_EQ (left, c.expectedLeft) << c.what;
        EXPECT_EQ (right, c.expectedRight) << c.what;
    }
}

// The timer draws each response the engine publishes once; the display keeps the columns
// of the snapshot it took, whatever the engine builds next.
TEST_F (IRDisplayTest, TimerPicksUpEachNewResponse)
{
    EXPECT_EQ (display.getPeaksLeft().size(), 174u);
    EXPECT_EQ (display.getPeaksLeft(), std::vector<float> (174, 0.0f));

    // 174 samples over 174 columns: one each. The peak is the left channel's last sample,
    // 0.174, which the right channel holds throughout; normalising the energy scales both.
    std::vector<float> ramp (174);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.001f * (float) (i + 1);
    loadResponse ({ ramp, irtest::constant (174, 0.174f) });
    display.timerCallback();

    const auto& left = display.getPeaksLeft();
    const auto& right = display.getPeaksRight();
    for (size_t i = 0; i < 174; ++i)
    {
        EXPECT_NEAR (left[i], (float) (i + 1) / 174.0f, 1e-6) << i;
        EXPECT_NEAR (right[i], 1.0f, 1e-6) << i;
    }

    loadResponse ({ irtest::constant (100, 0.0f) }); // all silence: nothing is kept
    display.timerCallback();
    EXPECT_EQ (display.getPeaksLeft(), std::vector<float> (174, 0.0f));
}

TEST_F (IRDisplayTest, NarrowDisplayHasNoColumns)
{
    loadResponse ({ irtest::constant (100, 0.5f) });
    display.timerCallback();
    display.setBounds (0, 0, 15, 120);
    EXPECT_TRUE (display.getPeaksLeft().empty());
    // Either side of the (empty) waveform area's left edge at x = 8: nothing drawn.
    const auto image = editortest::paintOf (display);
    EXPECT_EQ (image.getPixelAt (4, 60).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (12, 60).getAlpha(), 0);
}

TEST_F (IRDisplayTest, HandleTimesAreHundredthsOfTheUntrimmedLength)
{
    loadResponse ({ irtest::constant (88200, 0.01f) });
    display.timerCallback();
    // f x 2 s, rounded to the hundredth: 2^-8 x 2 = 0.0078 gives 0.01, 0.333 x 2 = 0.666 gives 0.67.
    const std::pair<float, const char*> cases[] = {
        { 0.25f, "0.50s" }, { 1.0f, "2.00s" }, { 0.0f, "0.00s" }, { 0.00390625f, "0.01s" }, { 0.333f, "0.67s" },
    };
    for (const auto& [fraction, text] : cases)
        EXPECT_EQ (display.formatHandleTime (fraction), text) << fraction;
}

// A response loud in its first half and at a tenth of that in its second: the upper
// waveform reaches the top of the area over the first half and 0.1 x 52 pixels above the
// centre line (y = 60) over the second. The fade region (attack and decay at 0: the whole
// width) tints what the waveform leaves free, only while the mouse is over the display.
TEST_F (IRDisplayTest, PaintsTheWaveformAndFadesOnlyWhileHovered)
{
    auto channel = irtest::constant (348, 0.5f);
    std::fill (channel.begin() + 174, channel.end(), 0.05f);
    loadResponse ({ channel, channel });
    display.timerCallback();

    // Columns 0..86 (x = 8..94) hold the loud half, 87..173 (x = 95..181) the quiet one.
    const auto loud = juce::Point<int> (60, 20), quiet = juce::Point<int> (120, 20);
    auto image = editortest::paintOf (display);
    EXPECT_GE (image.getPixelAt (loud.x, loud.y).getAlpha(), 0xcc);
    EXPECT_EQ (image.getPixelAt (quiet.x, quiet.y).getAlpha(), 0);
    EXPECT_GE (image.getPixelAt (120, 57).getAlpha(), 0xcc); // inside the quiet half's wave
    EXPECT_GE (image.getPixelAt (120, 63).getAlpha(), 0xcc); // and its mirror below

    display.mouseEnter (mouseAt (display, { 100, 50 }));
    EXPECT_TRUE (display.isHovering());
    image = editortest::paintOf (display);
    EXPECT_EQ (image.getPixelAt (quiet.x, quiet.y).getAlpha(), 0x26);

    display.mouseExit (mouseAt (display, { 100, 50 }));
    image = editortest::paintOf (display);
    EXPECT_EQ (image.getPixelAt (quiet.x, quiet.y).getAlpha(), 0);
}

// The reverse icon follows the response actually built, not the parameter.
TEST_F (IRDisplayTest, ReverseIconShowsTheBuiltResponse)
{
    // Reverse button at (137, 13, 20, 20): its lower arrow runs along y = 13 + 10 + 4 = 27.
    const auto probe = juce::Point<int> (144, 27);
    auto shaping = irtest::neutralShaping();
    for (const auto reversed : { false, true })
    {
        parameters.set ("irreverse", reversed ? 0.0f : 1.0f);
        shaping.reverse = reversed;
        loadResponse ({ irtest::constant (64, 0.1f) }, 44100.0, shaping);
        display.timerCallback();
        const auto pixel = editortest::paintOf (display).getPixelAt (probe.x, probe.y);
        EXPECT_GT (pixel.getAlpha(), 0) << reversed;
        // The accent 0xff9ca7ff is blue above red; the grey 0xff666666 is neither.
        EXPECT_EQ (pixel.getBlue() > pixel.getRed(), reversed) << reversed;
    }
}

//============================================================================== file drop
TEST_F (IRDisplayTest, DropAcceptsAudioExtensionsOnly)
{
    struct Case
    {
        juce::StringArray files;
        bool interested;
    };
    const Case cases[] = {
        { { "/irs/notes.txt", "/irs/hall.wav" }, true },
        { { "/irs/HALL.AIF" }, true },
        { { "/irs/hall.mp3", "/irs/notes.txt" }, false },
        { { "/irs.wav/readme" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (display.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");
}

// The first file that exists, is a regular file and has an audio extension is loaded;
// when there is none the loaded response stays.
TEST_F (IRDisplayTest, DropLoadsTheFirstLoadableFile)
{
    const auto wav = folder.writeWav ("hall.wav", { irtest::constant (16, 0.1f) }, 44100.0);
    const auto text = folder.file ("notes.txt");
    text.replaceWithText ("not audio");
    const auto fakeFolder = folder.file ("folder.wav");
    fakeFolder.createDirectory();

    rig.link.chooseResponseFile ("/loaded.wav");
    display.filesDropped ({ text.getFullPathName(), fakeFolder.getFullPathName(),
                            folder.file ("missing.wav").getFullPathName(), "hall.wav" },
                          0, 0);
    EXPECT_EQ (lastChosenFile(), "/loaded.wav");

    display.filesDropped ({ text.getFullPathName(), fakeFolder.getFullPathName(), wav }, 0, 0);
    EXPECT_EQ (lastChosenFile(), wav);
}

//============================================================================== threads
// Host automation reaches the display on the audio thread: the value lands in the cache at
// once and the timer repaints.
TEST_F (IRDisplayTest, AutomationFromAnotherThreadMovesTheHandles)
{
    std::thread automation ([this] { parameters.set ("irtrimleft", 0.5f); });
    automation.join();
    // Trim left now at 8 + 87 = 95.
    EXPECT_EQ (display.handleAt ({ 95, 112 }), Handle::trimLeft);
    EXPECT_EQ (display.handleAt ({ 8, 112 }), Handle::none);
}

} // namespace
