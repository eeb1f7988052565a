#include "EQTestSupport.h"

#include "common/controls/EQDisplay.h"
#include "velmor/editor/EQWidget.h"
#include "velmor/processor/EditorLinkRig.h"

#include <cmath>
#include <thread>

namespace
{

using editortest::mouseAt;
using editortest::paintOf;
using eqtest::normalised;
using eqtest::setNormalised;
using velmortest::getParameter;
using velmortest::setParameter;

const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);

// The window's display size, 173 x 103: the plot area is (2, 2, 169, 99). A frequency f lies
// at x = 2 + 169 ln (f / 20) / ln 1000, a gain g dB at y = 101 - 99 (g + 24) / 48.
class EQDisplayTest : public ::testing::Test
{
protected:
    EQDisplayTest() { display.setBounds (0, 0, 173, 103); }

    juce::String id (int band, const char* suffix) const
    {
        return "posteq_band" + juce::String (band + 1) + suffix;
    }

    void setBand (int band, int mode, float hertz, float q, float gainDecibels, bool bypass = false)
    {
        setParameter (processor, id (band, "_mode"), (float) mode);
        setParameter (processor, id (band, "_freq"), hertz);
        setParameter (processor, id (band, "_q"), q);
        setParameter (processor, id (band, "_gain"), gainDecibels);
        setParameter (processor, id (band, "_bypass"), bypass ? 1.0f : 0.0f);
    }

    // Paints once, which places the handles.
    void layOutHandles() { paintOf (display); }

    juce::Point<int> handleCentre (int band) const { return display.getHandleBounds (band).getCentre().roundToInt(); }

    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    EQDisplay display { velmorEQSetup (processor.editorLink(), processor.parameters, 0) };
};

//============================================================================== handles
TEST_F (EQDisplayTest, HandlesSitAtTheirBandsFrequencyAndGain)
{
    struct Case
    {
        int band;
        float hertz, gainDecibels;
        float x, y; // derived as in the fixture's comment
    };
    const Case cases[] = {
        { 0, 20.0f, 24.0f, 2.0f, 2.0f },             // bottom-left corner of the range: top-left
        { 3, 20000.0f, -24.0f, 171.0f, 101.0f },     // the other corner
        { 1, 200.0f, 0.0f, 2.0f + 169.0f / 3.0f, 51.5f },
        { 2, 2000.0f, 12.0f, 2.0f + 169.0f * 2.0f / 3.0f, 26.75f },
    };
    for (const auto& c : cases)
    {
        setBand (c.band, 1, c.hertz, 1.0f, c.gainDecibels);
        layOutHandles();
        const auto bounds = display.getHandleBounds (c.band);
        EXPECT_NEAR (bounds.getCentreX(), c.x, 0.01f) << c.band;
        EXPECT_NEAR (bounds.getCentreY(), c.y, 0.01f) << c.band;
        EXPECT_EQ (bounds.getWidth(), 12.0f);
        EXPECT_EQ (bounds.getHeight(), 12.0f);
    }
}

//============================================================================== curve
// Every column d of n = 169 stands at 20 * 1000^(d / 168) Hz and holds the product of the
// active bands' magnitudes, here from filters set up directly with the filter's own setters.
TEST_F (EQDisplayTest, CurveIsTheProductOfTheBandMagnitudes)
{
    constexpr double rate = 48000.0;
    processor.setRateAndBufferSizeDetails (rate, 512);
    setBand (0, 1, 100.0f, 0.707f, 6.0f);   // low shelf
    setBand (1, 1, 1000.0f, 2.0f, -6.0f);   // peak
    setBand (2, 0, 3000.0f, 4.0f, 0.0f, true); // bypassed band pass: no part of the curve
    setBand (3, 0, 8000.0f, 0.707f, 0.0f);  // low pass

    display.updateFilters();

    SVF lowShelf, peak, lowPass;
    lowShelf.setLowShelf ((float) rate, 100.0f, 0.707f, std::pow (10.0f, 6.0f / 20.0f));
    peak.setPeak ((float) rate, 1000.0f, 2.0f, std::pow (10.0f, -6.0f / 20.0f));
    lowPass.setLowPass ((float) rate, 8000.0f, 0.707f);

    const auto& curve = display.getResponseCurve();
    ASSERT_EQ (curve.size(), 169u);
    for (int d : { 0, 40, 84, 120, 168 })
    {
        const auto hertz = 20.0f * std::pow (1000.0f, (float) d / 168.0f);
        const auto expected = lowShelf.getMagnitude (hertz) * peak.getMagnitude (hertz) * lowPass.getMagnitude (hertz);
        EXPECT_NEAR (curve[(size_t) d], expected, 1e-4f * expected) << d;
    }
    EXPECT_EQ (display.getBandType (0), SVF::LowShelf);
    EXPECT_EQ (display.getBandType (1), SVF::Peak);
    EXPECT_EQ (display.getBandType (3), SVF::LowPass);
}

// Mode 2 of a middle band is no filter in the processor, so the curve leaves it out too.
TEST_F (EQDisplayTest, MiddleBandInModeTwoLeavesTheCurve)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    setBand (1, 2, 1000.0f, 2.0f, -12.0f);
    display.updateFilters();
    EXPECT_EQ (display.getBandType (1), SVF::Off);
    for (auto value : display.getResponseCurve())
        EXPECT_FLOAT_EQ (value, 1.0f);
}

// Before the host prepares the processor its sample rate is 0, and a display narrower than
// 5 px has a plot width of 0: the curve stays a number in both cases.
TEST_F (EQDisplayTest, CurveHasNoNaNWithoutSampleRateOrWidth)
{
    ASSERT_EQ (processor.getSampleRate(), 0.0);
    setBand (0, 0, 100.0f, 2.0f, 0.0f);
    setBand (1, 1, 1000.0f, 2.0f, 12.0f);
    display.updateFilters();
    for (auto value : display.getResponseCurve())
        ASSERT_TRUE (std::isfinite (value) && value >= 0.0f);

    display.setBounds (0, 0, 4, 50);
    EXPECT_EQ (display.getPlotArea().getWidth(), 0.0f);
    display.updateFilters();
    ASSERT_EQ (display.getResponseCurve().size(), 1u);
    EXPECT_TRUE (std::isfinite (display.getResponseCurve()[0]));
    paintOf (display);
}

// The curve shares the +-24 dB scale: magnitude 1 on the middle line, beyond the range on the
// edges, a NaN magnitude on the top edge.
TEST_F (EQDisplayTest, MagnitudesBeyondTheScaleStayOnItsEdges)
{
    EXPECT_FLOAT_EQ (display.yOfMagnitude (1.0f), 51.5f);
    EXPECT_FLOAT_EQ (display.yOfMagnitude (1000.0f), 2.0f);
    EXPECT_FLOAT_EQ (display.yOfMagnitude (0.0f), 101.0f);
    EXPECT_FLOAT_EQ (display.yOfMagnitude (std::nanf ("")), 2.0f);
    EXPECT_FLOAT_EQ (display.yOfMagnitude (std::pow (10.0f, 12.0f / 20.0f)), 26.75f);
}

//============================================================================== gestures
// A drag moves frequency by dx / 400 and gain by -2 dy / 400 (Shift: / 4000), Q by dy / 400
// with Ctrl; every value stops at 0 and 1, and moving back changes it again at once.
TEST_F (EQDisplayTest, DragsMoveTheGrabbedBandWithinTheRange)
{
    struct Case
    {
        juce::ModifierKeys mods;
        std::vector<juce::Point<int>> steps; // movements from the press, one drag event each
        float frequency, gain, q;            // normalised results, from 0.5, 0.5 and 0.5
    };
    const Case cases[] = {
        { {}, { { 40, 0 } }, 0.6f, 0.5f, 0.5f },
        { {}, { { 0, -20 } }, 0.5f, 0.6f, 0.5f },
        { shift, { { 40, -20 } }, 0.51f, 0.51f, 0.5f },
        { ctrl, { { 40, 40 } }, 0.5f, 0.5f, 0.6f },
        { {}, { { 400, 400 }, { 360, 400 } }, 0.9f, 0.0f, 0.5f },
        { ctrl, { { 0, -400 }, { 0, -380 } }, 0.5f, 0.5f, 0.05f },
    };

    eqtest::HostValueRecorder host (processor);
    for (const auto& c : cases)
    {
        for (const auto* suffix : { "_freq", "_gain", "_q" })
            setNormalised (processor, id (1, suffix), 0.5f);
        layOutHandles();

        int selected = -1, changes = 0, ends = 0;
        display.onBandSelected = [&] (int band) { selected = band; };
        display.onValueChanged = [&] { ++changes; };
        display.onDragEnded = [&] { ++ends; };

        const auto press = handleCentre (1);
        display.mouseDown (mouseAt (display, press));
        for (const auto& step : c.steps)
            display.mouseDrag (mouseAt (display, press + step, c.mods));
        display.mouseUp (mouseAt (display, press + c.steps.back(), c.mods));

        EXPECT_EQ (selected, 1);
        EXPECT_EQ (display.getGrabbedBand(), 1);
        EXPECT_EQ (changes, (int) c.steps.size());
        EXPECT_EQ (ends, 1);
        EXPECT_NEAR (normalised (processor, id (1, "_freq")), c.frequency, 1e-4f);
        EXPECT_NEAR (normalised (processor, id (1, "_gain")), c.gain, 1e-4f);
        EXPECT_NEAR (normalised (processor, id (1, "_q")), c.q, 1e-4f);
    }
    EXPECT_TRUE (host.allWithinRange());
}

// Band 3 at 20 Hz and +24 dB: its handle is (-4, -4, 12, 12), half open, so x or y = 8 lies
// outside and 7 inside.
TEST_F (EQDisplayTest, HandlesAreHitInsideTheirHalfOpenBounds)
{
    setBand (2, 1, 20.0f, 1.0f, 24.0f);
    layOutHandles();
    int selected = -1;
    display.onBandSelected = [&] (int band) { selected = band; };

    for (const auto outside : { juce::Point<int> (8, 2), juce::Point<int> (2, 8), juce::Point<int> (60, 60) })
    {
        display.mouseDown (mouseAt (display, outside));
        display.mouseDrag (mouseAt (display, outside + juce::Point<int> (40, 0)));
        display.mouseUp (mouseAt (display, outside));
        EXPECT_EQ (selected, -1) << outside.toString();
    }
    EXPECT_EQ (getParameter (processor, id (2, "_freq")), 20.0f);

    display.mouseDown (mouseAt (display, { 7, 7 }));
    display.mouseUp (mouseAt (display, { 7, 7 }));
    EXPECT_EQ (selected, 2);
}

// A notch raises Q by 0.05 (Shift 0.01) over a handle; the result stops at 1 and 0.
TEST_F (EQDisplayTest, WheelChangesQWithinTheRange)
{
    struct Case
    {
        float start;
        float deltaY;
        juce::ModifierKeys mods;
        float expected;
    };
    const Case cases[] = {
        { 0.5f, 1.0f, {}, 0.55f },
        { 0.5f, 1.0f, shift, 0.51f },
        { 0.5f, -1.0f, {}, 0.45f },
        { 0.98f, 1.0f, {}, 1.0f },
        { 0.02f, -1.0f, {}, 0.0f },
        { 0.5f, 0.0f, {}, 0.5f },
    };
    eqtest::HostValueRecorder host (processor);
    for (const auto& c : cases)
    {
        setNormalised (processor, id (3, "_q"), c.start);
        layOutHandles();
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.deltaY;
        display.mouseWheelMove (mouseAt (display, handleCentre (3), c.mods), wheel);
        EXPECT_NEAR (normalised (processor, id (3, "_q")), c.expected, 1e-5f) << c.start << " " << c.deltaY;
    }
    EXPECT_TRUE (host.allWithinRange());

    // Over empty space nothing changes.
    setNormalised (processor, id (3, "_q"), 0.5f);
    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    display.mouseWheelMove (mouseAt (display, { 150, 95 }), up);
    EXPECT_FLOAT_EQ (normalised (processor, id (3, "_q")), 0.5f);
}

TEST_F (EQDisplayTest, WheelDuringADragActsOnTheGrabbedBandAnywhere)
{
    for (int band = 0; band < 4; ++band)
        setNormalised (processor, id (band, "_q"), 0.5f);
    layOutHandles();
    const auto press = handleCentre (0);
    display.mouseDown (mouseAt (display, press));
    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    display.mouseWheelMove (mouseAt (display, handleCentre (2)), up);
    display.mouseUp (mouseAt (display, press));

    EXPECT_NEAR (normalised (processor, id (0, "_q")), 0.55f, 1e-5f);
    EXPECT_FLOAT_EQ (normalised (processor, id (2, "_q")), 0.5f);
}

TEST_F (EQDisplayTest, DoubleClickResetsTheBand)
{
    setBand (2, 0, 5000.0f, 4.0f, 9.0f);
    layOutHandles();
    display.mouseDoubleClick (mouseAt (display, handleCentre (2), ctrl));
    EXPECT_NEAR (getParameter (processor, id (2, "_q")), 0.707f, 1e-4f);
    EXPECT_EQ (getParameter (processor, id (2, "_freq")), 5000.0f);

    setParameter (processor, id (2, "_q"), 4.0f);
    layOutHandles();
    display.mouseDoubleClick (mouseAt (display, handleCentre (2)));
    EXPECT_NEAR (getParameter (processor, id (2, "_freq")), std::round (eqBandDefaultFrequency (2)), 1.0f);
    EXPECT_EQ (getParameter (processor, id (2, "_gain")), 0.0f);
    EXPECT_EQ (getParameter (processor, id (2, "_mode")), 1.0f);
    EXPECT_EQ (getParameter (processor, id (2, "_q")), 4.0f);

    // The right button does nothing.
    setBand (2, 0, 5000.0f, 4.0f, 9.0f);
    layOutHandles();
    display.mouseDoubleClick (mouseAt (display, handleCentre (2), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (getParameter (processor, id (2, "_freq")), 5000.0f);
}

//============================================================================== band menu
TEST_F (EQDisplayTest, BandMenuListsTheModesOfTheBandAndBypass)
{
    struct Expected
    {
        int id;
        const char* text;
    };
    const std::vector<Expected> first { { 2, "Low Shelf" }, { 1, "Low Cut" }, { 11, "Low Cut 6dB" }, { 100, "Bypass" } };
    const std::vector<Expected> middle { { 5, "Band Pass" }, { 6, "Peak" }, { 100, "Bypass" } };
    const std::vector<Expected> last { { 4, "High Shelf" }, { 3, "High Cut" }, { 33, "High Cut 6dB" }, { 100, "Bypass" } };
    const std::vector<Expected>* menus[] = { &first, &middle, &middle, &last };

    for (int band = 0; band < 4; ++band)
    {
        const auto entries = display.getBandMenuEntries (band);
        ASSERT_EQ (entries.size(), menus[band]->size()) << band;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ (entries[i].id, (*menus[band])[i].id);
            EXPECT_EQ (entries[i].text, (*menus[band])[i].text);
        }
    }

    // Ticks: band 1 in mode 2 ticks "Low Cut 6dB"; a bypassed band 2 in mode 0 ticks
    // "Band Pass" and "Bypass".
    setBand (0, 2, 100.0f, 1.0f, 0.0f);
    setBand (1, 0, 100.0f, 1.0f, 0.0f, true);
    const auto ticks = [] (const std::vector<EQMenuEntry>& entries)
    {
        std::vector<int> ids;
        for (const auto& entry : entries)
            if (entry.ticked)
                ids.push_back (entry.id);
        return ids;
    };
    EXPECT_EQ (ticks (display.getBandMenuEntries (0)), std::vector<int> { 11 });
    EXPECT_EQ (ticks (display.getBandMenuEntries (1)), (std::vector<int> { 5, 100 }));
}

TEST_F (EQDisplayTest, BandMenuChoicesSetModeAndBypass)
{
    struct Case
    {
        int menuID, band;
        bool wasBypassed;
        float mode, bypass; // plain values afterwards, from mode 1 and bypass off
    };
    const Case cases[] = {
        { 0, 0, false, 1.0f, 0.0f },     // dismissed
        { 1, 0, false, 0.0f, 0.0f },
        { 11, 0, false, 2.0f, 0.0f },
        { 5, 1, false, 0.0f, 0.0f },
        { 6, 2, false, 1.0f, 0.0f },
        { 33, 3, false, 2.0f, 0.0f },
        { 100, 2, false, 1.0f, 1.0f },
        // The bypass toggles against its state when the menu opened, whatever it is now.
        { 100, 2, true, 1.0f, 0.0f },
        { 999, 1, false, 1.0f, 0.0f },
    };
    eqtest::HostValueRecorder host (processor);
    for (const auto& c : cases)
    {
        setBand (c.band, 1, 1000.0f, 1.0f, 0.0f);
        display.handleBandMenuResult (c.menuID, c.band, c.wasBypassed);
        EXPECT_EQ (getParameter (processor, id (c.band, "_mode")), c.mode) << c.menuID;
        EXPECT_EQ (getParameter (processor, id (c.band, "_bypass")), c.bypass) << c.menuID;
    }
    EXPECT_TRUE (host.allWithinRange());
}

//============================================================================== analyser
// The post EQ's display analyses the processor's EQ ring: a sine of amplitude 0.5 centred on
// bin 64 gives 0.4 * 0.5 there (see SpectrumAnalyserTest). The ring is a rig's, written as the
// audio side would.
TEST_F (EQDisplayTest, SpectrumComesFromTheProcessorsEQRing)
{
    velmortest::EditorLinkRig rig;
    EQDisplay overRig { velmorEQSetup (rig.link, rig.host.tree, 0) };
    overRig.setBounds (0, 0, 173, 103);
    eqtest::writeSine (rig.feed.analyserRing, 0.5, 64);
    rig.feed.analyserWriteCount = 12345;
    overRig.updateSpectrum();
    EXPECT_NEAR (overRig.getAnalyser().getBin (64), 0.2f, 0.001f);
    EXPECT_LT (overRig.getAnalyser().getBin (32), 1e-5f);
}

//============================================================================== variants
// A display that follows its parameters (Tarnel's form) recomputes the curve when a band
// parameter changes, at once on the message thread and at its next timer tick from another
// thread, but not when it paints.
TEST (EQDisplayVariantTest, CurveFollowsParameterChanges)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    auto setup = velmorEQSetup (processor.editorLink(), processor.parameters, 0);
    setup.curveUpdate = EQSetup::CurveUpdate::onParameterChange;
    EQDisplay display (setup);
    display.setBounds (0, 0, 173, 103);
    ASSERT_EQ (display.getResponseCurve().size(), 169u);
    EXPECT_FLOAT_EQ (display.getResponseCurve()[0], 1.0f);

    // A +12 dB low shelf at 1 kHz: about 4 times the level at 20 Hz.
    setParameter (processor, "posteq_band1_freq", 1000.0f);
    setParameter (processor, "posteq_band1_gain", 12.0f);
    EXPECT_NEAR (display.getResponseCurve()[0], 3.98f, 0.05f);

    std::thread host ([&processor] { setParameter (processor, "posteq_band1_gain", 0.0f); });
    host.join();
    EXPECT_TRUE (editortest::pumpUntil ([&display] { return std::abs (display.getResponseCurve()[0] - 1.0f) < 1e-3f; }));
}

} // namespace
