#include "EQTestSupport.h"

#include "velmor/editor/BandsWidget.h"
#include "velmor/editor/VelmorAudioProcessorEditor.h"
#include "velmor/processor/EditorLinkRig.h"

namespace
{

using editortest::mouseAt;
using editortest::paintOf;
using eqtest::normalised;
using eqtest::setNormalised;
using velmortest::getParameter;
using velmortest::setParameter;
using Handle = BandsWidget::SplitHandle;

const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

// The window's size, 150 x 65: the inner area is (1, 1, 148, 63) and a split at axis position
// u = ln (f / 20) / ln 1000 has its handle at (1 + 148 u - 7.5, 1, 15, 63).
class BandsWidgetTest : public ::testing::Test
{
protected:
    BandsWidgetTest() { widget.setBounds (0, 0, 150, 65); }

    void setSplits (float low, float high)
    {
        setParameter (processor, "split_low", low);
        setParameter (processor, "split_high", high);
        paintOf (widget);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    BandsWidget widget { processor.editorLink(), processor.parameters };
};

TEST_F (BandsWidgetTest, HandlesSitOnTheSplits)
{
    // The defaults, 20 Hz and 20 kHz: centred on the inner area's left and right edges.
    setSplits (20.0f, 20000.0f);
    EXPECT_EQ (widget.getLowHandle(), juce::Rectangle<float> (-6.5f, 1.0f, 15.0f, 63.0f));
    EXPECT_EQ (widget.getHighHandle(), juce::Rectangle<float> (141.5f, 1.0f, 15.0f, 63.0f));

    // 200 Hz at u = 1/3, 2 kHz at u = 2/3.
    setSplits (200.0f, 2000.0f);
    EXPECT_NEAR (widget.getLowHandle().getCentreX(), 1.0f + 148.0f / 3.0f, 0.01f);
    EXPECT_NEAR (widget.getHighHandle().getCentreX(), 1.0f + 148.0f * 2.0f / 3.0f, 0.01f);
    EXPECT_EQ (widget.getSlopeButton().getBounds(), juce::Rectangle<int> (104, 2, 45, 25));
}

// Splits at one place can always be pulled apart: in the right half the low one is caught
// first, in the left half the high one.
TEST_F (BandsWidgetTest, OverlappingHandlesCatchTheSplitThatCanMove)
{
    setSplits (20000.0f, 20000.0f);
    widget.mouseMove (mouseAt (widget, { 145, 30 }));
    EXPECT_EQ (widget.getHoveredHandle(), Handle::low);
    paintOf (widget);
    widget.mouseDown (mouseAt (widget, { 145, 30 }));
    widget.mouseDrag (mouseAt (widget, { 105, 30 }));
    widget.mouseUp (mouseAt (widget, { 105, 30 }));
    EXPECT_NEAR (normalised (processor, "split_low"), 0.9f, 1e-3f);
    EXPECT_EQ (getParameter (processor, "split_high"), 20000.0f);

    setSplits (20.0f, 20.0f);
    widget.mouseMove (mouseAt (widget, { 3, 30 }));
    EXPECT_EQ (widget.getHoveredHandle(), Handle::high);
    paintOf (widget);
    widget.mouseDown (mouseAt (widget, { 3, 30 }));
    widget.mouseDrag (mouseAt (widget, { 43, 30 }));
    widget.mouseUp (mouseAt (widget, { 43, 30 }));
    EXPECT_NEAR (normalised (processor, "split_high"), 0.1f, 1e-3f);
    EXPECT_EQ (getParameter (processor, "split_low"), 20.0f);

    widget.mouseMove (mouseAt (widget, { 75, 30 }));
    EXPECT_EQ (widget.getHoveredHandle(), Handle::none);
}

// dx / 400 (Shift: / 4000) per drag step, vertical movement ignored, limited to 0..1; the low
// split stops at the high one and the drag value with it, so moving back moves at once.
TEST_F (BandsWidgetTest, DraggingMovesTheSplitWithinItsNeighbour)
{
    struct Case
    {
        Handle handle;
        juce::ModifierKeys mods;
        std::vector<int> steps; // x offsets from the press, one drag event each
        float low, high;        // normalised results, from 0.3 and 0.6
    };
    const Case cases[] = {
        { Handle::low, {}, { 40 }, 0.4f, 0.6f },
        { Handle::low, shift, { 40 }, 0.31f, 0.6f },
        { Handle::low, {}, { 200, 160 }, 0.5f, 0.6f },
        { Handle::low, {}, { -400 }, 0.0f, 0.6f },
        { Handle::high, {}, { -200, -160 }, 0.3f, 0.4f },
        { Handle::high, {}, { 400, 360 }, 0.3f, 0.9f },
    };
    eqtest::HostValueRecorder host (processor);
    for (const auto& c : cases)
    {
        setNormalised (processor, "split_low", 0.3f);
        setNormalised (processor, "split_high", 0.6f);
        paintOf (widget);
        const auto low = normalised (processor, "split_low"), high = normalised (processor, "split_high");

        const auto handle = c.handle == Handle::low ? widget.getLowHandle() : widget.getHighHandle();
        const auto press = handle.getCentre().roundToInt();
        widget.mouseMove (mouseAt (widget, press));
        ASSERT_EQ (widget.getHoveredHandle(), c.handle);
        widget.mouseDown (mouseAt (widget, press));
        for (const auto dx : c.steps)
            widget.mouseDrag (mouseAt (widget, press + juce::Point<int> (dx, 20), c.mods));
        widget.mouseUp (mouseAt (widget, press));

        // The parameters hold whole hertz, so the normalised values move a little.
        EXPECT_NEAR (normalised (processor, "split_low"), c.low + (low - 0.3f), 2e-3f);
        EXPECT_NEAR (normalised (processor, "split_high"), c.high + (high - 0.6f), 2e-3f);
    }
    EXPECT_TRUE (host.allWithinRange());
}

TEST_F (BandsWidgetTest, DoubleClickResetsTheHoveredSplit)
{
    setSplits (300.0f, 5000.0f);
    const auto press = widget.getHighHandle().getCentre().roundToInt();
    widget.mouseMove (mouseAt (widget, press));
    widget.mouseDoubleClick (mouseAt (widget, press, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (getParameter (processor, "split_high"), 5000.0f);
    widget.mouseDoubleClick (mouseAt (widget, press));
    EXPECT_EQ (getParameter (processor, "split_high"), 20000.0f);
    EXPECT_EQ (getParameter (processor, "split_low"), 300.0f);
}

TEST_F (BandsWidgetTest, SlopeCyclesThroughItsThreeChoices)
{
    for (const auto& [from, to] : { std::pair { 0, 1 }, std::pair { 1, 2 }, std::pair { 2, 0 } })
    {
        setParameter (processor, "split_slope", (float) from);
        widget.getSlopeButton().triggerClick();
        editortest::pumpUntil ([this, to = to] { return getParameter (processor, "split_slope") == (float) to; });
        EXPECT_EQ (getParameter (processor, "split_slope"), (float) to) << from;
    }
}

// The window makes the widget with itself.
TEST_F (BandsWidgetTest, WindowBuildsTheWidget)
{
    VelmorAudioProcessorEditor window (processor);
    BandsWidget fromWindow (window);
    fromWindow.setBounds (0, 0, 150, 65);
    paintOf (fromWindow);
    EXPECT_EQ (fromWindow.getHighHandle(), juce::Rectangle<float> (141.5f, 1.0f, 15.0f, 63.0f));
}

TEST_F (BandsWidgetTest, FrequencyTexts)
{
    EXPECT_EQ (widget.formatFrequency (250.0f), "250 Hz");
    EXPECT_EQ (widget.formatFrequency (20.0f), "20 Hz");
    EXPECT_EQ (widget.formatFrequency (1500.0f), "1.5 kHz");
    EXPECT_EQ (widget.formatFrequency (20000.0f), "20.0 kHz");
}

// The widget analyses the processor's band-split ring: a sine of amplitude 0.5 centred on bin
// 200 gives 0.4 * 0.5 there (see SpectrumAnalyserTest). The ring is a rig's, written as the audio
// side would.
TEST_F (BandsWidgetTest, SpectrumComesFromTheProcessorsBandsRing)
{
    velmortest::EditorLinkRig rig;
    BandsWidget overRig { rig.link, rig.host.tree };
    overRig.setBounds (0, 0, 150, 65);
    eqtest::writeSine (rig.feed.bandsAnalyserRing, 0.5, 200);
    rig.feed.bandsAnalyserWriteCount = 777;
    overRig.updateSpectrum();
    EXPECT_NEAR (overRig.getAnalyser().getBin (200), 0.2f, 0.001f);
    EXPECT_LT (overRig.getAnalyser().getBin (64), 1e-5f);
}

} // namespace
