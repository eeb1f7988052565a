#include "EQTestSupport.h"

#include "velmor/editor/EQWidget.h"
#include "velmor/editor/VelmorAudioProcessorEditor.h"

namespace
{

using editortest::mouseAt;
using editortest::paintOf;
using velmortest::getParameter;
using velmortest::setParameter;

class EQWidgetTest : public ::testing::Test
{
protected:
    EQWidgetTest()
    {
        post.setBounds (15, 85, 365, 140);
        decay.setBounds (15, 85, 365, 140);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    EQWidget post { velmorEQSetup (processor.editorLink(), processor.parameters, 0) };
    EQWidget decay { velmorEQSetup (processor.editorLink(), processor.parameters, 1) };
};

std::vector<int> tickedIDs (const std::vector<EQMenuEntry>& entries)
{
    std::vector<int> ids;
    for (const auto& entry : entries)
        if (entry.ticked)
            ids.push_back (entry.id);
    return ids;
}

//============================================================================== the two EQs
TEST_F (EQWidgetTest, PostAndDecayPanelsEditTheirOwnParameters)
{
    EXPECT_EQ (post.getFrequencyKnob (0).getParameter().getParameterID(), "posteq_band1_freq");
    EXPECT_EQ (post.getGainKnob (3).getParameter().getParameterID(), "posteq_band4_gain");
    EXPECT_EQ (decay.getQKnob (2).getParameter().getParameterID(), "decayeq_band3_q");
    EXPECT_EQ (post.getDecayRateSlider(), nullptr);
    ASSERT_NE (decay.getDecayRateSlider(), nullptr);

    // The decay EQ's gains read as a percentage of 24 dB, the post EQ's in decibels.
    EXPECT_EQ (post.getSetup().knobs.gain, ValueFormat::decibels);
    EXPECT_EQ (decay.getSetup().knobs.gain, ValueFormat::percentOf24);
    EXPECT_EQ (juce::String (decay.getSetup().look.gainLabels[0]), "+75");
    EXPECT_EQ (juce::String (post.getSetup().look.gainLabels[0]), "+18");
}

TEST_F (EQWidgetTest, DecayRateSliderIsBoundAndWritesPercent)
{
    auto& slider = *decay.getDecayRateSlider();
    EXPECT_EQ (slider.getComponentID(), "vertical");
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (193, 0, 20, 120));
    slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (getParameter (processor, "irdecayrate"), 0.5f);

    // v x 100 rounded half away from zero.
    EXPECT_EQ (slider.getTextFromValue (1.0), "Decay Rate: 100 %");
    EXPECT_EQ (EQWidget::getDecayRateText (0.255), "Decay Rate: 26 %");
    EXPECT_EQ (EQWidget::getDecayRateText (2.0), "Decay Rate: 200 %");
}

// The window builds its panels as EQWidget (window, index).
TEST_F (EQWidgetTest, WindowBuildsPanelsByIndex)
{
    VelmorAudioProcessorEditor window (processor);
    EQWidget panel (window, 1);
    EXPECT_EQ (panel.getSetup().prefix, "decay");
    EXPECT_NE (panel.getDecayRateSlider(), nullptr);
}

//============================================================================== layout
// Knobs and band button keep their distance to the right edge; display and slider stay left.
TEST_F (EQWidgetTest, LayoutFollowsTheRightEdge)
{
    for (const auto width : { 365, 425 })
    {
        decay.setBounds (0, 0, width, 140);
        EXPECT_EQ (decay.getDisplay().getBounds(), juce::Rectangle<int> (4, 8, 173, 103));
        EXPECT_EQ (decay.getQKnob (0).getBounds(), juce::Rectangle<int> (width - 80, 0, 80, 65));
        EXPECT_EQ (decay.getFrequencyKnob (0).getBounds(), juce::Rectangle<int> (width - 155, 75, 80, 65));
        EXPECT_EQ (decay.getGainKnob (0).getBounds(), juce::Rectangle<int> (width - 80, 75, 80, 65));
        EXPECT_EQ (decay.getBandButton().getBounds(), juce::Rectangle<int> (width - 130, 10, 30, 30));
        EXPECT_EQ (decay.getDecayRateSlider()->getBounds(), juce::Rectangle<int> (193, 0, 20, 120));
    }
}

//============================================================================== band selection
TEST_F (EQWidgetTest, GrabbingAHandleShowsItsBandsKnobs)
{
    auto& display = post.getDisplay();
    EXPECT_EQ (post.getSelectedBand(), 0);
    EXPECT_TRUE (post.getFrequencyKnob (0).isVisible());
    EXPECT_FALSE (post.getFrequencyKnob (2).isVisible());

    paintOf (display);
    const auto press = display.getHandleBounds (2).getCentre().roundToInt();
    display.mouseDown (mouseAt (display, press));
    EXPECT_EQ (post.getSelectedBand(), 2);
    for (int band = 0; band < 4; ++band)
    {
        EXPECT_EQ (post.getFrequencyKnob (band).isVisible(), band == 2);
        EXPECT_EQ (post.getQKnob (band).isVisible(), band == 2);
        EXPECT_EQ (post.getGainKnob (band).isVisible(), band == 2);
    }
    // During the drag the band's Freq and Gain knobs show values, afterwards labels again.
    display.mouseDrag (mouseAt (display, press + juce::Point<int> (10, 0)));
    EXPECT_TRUE (post.getFrequencyKnob (2).showValue);
    EXPECT_TRUE (post.getGainKnob (2).showValue);
    EXPECT_FALSE (post.getQKnob (2).showValue);
    display.mouseUp (mouseAt (display, press + juce::Point<int> (10, 0)));
    EXPECT_FALSE (post.getFrequencyKnob (2).showValue);
    EXPECT_FALSE (post.getGainKnob (2).showValue);
}

//============================================================================== band-mode menu
TEST_F (EQWidgetTest, BandModeMenuOffersTheBandsModes)
{
    struct Case
    {
        int band, mode;
        std::vector<int> ids;
        std::vector<const char*> texts;
        std::vector<int> ticked;
    };
    const Case cases[] = {
        { 0, 1, { 2, 1, 11 }, { "Low Shelf", "Low Cut", "Low Cut 6dB" }, { 2 } },
        { 0, 2, { 2, 1, 11 }, { "Low Shelf", "Low Cut", "Low Cut 6dB" }, { 11 } },
        { 1, 0, { 6, 5 }, { "Peak", "Band pass" }, { 5 } },
        // Mode 2 of a middle band is not offered: the menu ticks "Peak".
        { 2, 2, { 6, 5 }, { "Peak", "Band pass" }, { 6 } },
        { 3, 0, { 4, 3, 33 }, { "High Shelf", "High Cut", "High Cut 6dB" }, { 3 } },
    };
    for (const auto& c : cases)
    {
        setParameter (processor, "posteq_band" + juce::String (c.band + 1) + "_mode", (float) c.mode);
        post.selectBand (c.band);
        const auto entries = post.getBandModeMenuEntries();
        ASSERT_EQ (entries.size(), c.ids.size()) << c.band;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ (entries[i].id, c.ids[i]);
            EXPECT_EQ (entries[i].text, c.texts[i]);
        }
        EXPECT_EQ (tickedIDs (entries), c.ticked) << c.band << " " << c.mode;
    }
}

// Items 1 and 2 always set band 1's mode, 3 and 4 band 4's, the others the selected band's;
// dismissing or an unknown id writes nothing. The icon's filter type follows at once.
TEST_F (EQWidgetTest, BandModeChoicesWriteTheirBand)
{
    struct Case
    {
        int selected, menuID;
        int band;          // the band whose mode changes, -1 none
        float mode;
        SVF::EQType type;  // the display's filter type of that band afterwards
    };
    const Case cases[] = {
        { 2, 1, 0, 0.0f, SVF::HighPass },
        { 2, 2, 0, 1.0f, SVF::LowShelf },
        { 0, 3, 3, 0.0f, SVF::LowPass },
        { 1, 4, 3, 1.0f, SVF::HighShelf },
        { 1, 5, 1, 0.0f, SVF::BandPass },
        { 2, 6, 2, 1.0f, SVF::Peak },
        { 0, 11, 0, 2.0f, SVF::OnePoleHighPass },
        { 3, 33, 3, 2.0f, SVF::OnePoleLowPass },
        { 1, 0, -1, 0.0f, SVF::Off },
        { 1, 7, -1, 0.0f, SVF::Off },
    };
    for (const auto& c : cases)
    {
        // Every band starts in a mode other than the expected one.
        for (int band = 1; band <= 4; ++band)
            setParameter (processor, "posteq_band" + juce::String (band) + "_mode", c.mode == 0.0f ? 1.0f : 0.0f);
        const auto before = processor.parameters.copyState();
        post.selectBand (c.selected);
        post.handleBandModeMenuResult (c.menuID);
        if (c.band < 0)
        {
            EXPECT_TRUE (processor.parameters.copyState().isEquivalentTo (before)) << c.menuID;
            continue;
        }
        EXPECT_EQ (getParameter (processor, "posteq_band" + juce::String (c.band + 1) + "_mode"), c.mode) << c.menuID;
        EXPECT_EQ (post.getDisplay().getBandType (c.band), c.type) << c.menuID;
        paintOf (post);
    }
}

// A band bypassed since the display was made keeps a new filter's type, LowPass: the panel
// shows the high-cut icon for it.
TEST (EQWidgetBypassTest, BandBypassedFromTheStartKeepsANewFiltersType)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VelmorAudioProcessor processor;
    setParameter (processor, "posteq_band2_bypass", 1.0f);
    EQWidget panel (velmorEQSetup (processor.editorLink(), processor.parameters, 0));
    EXPECT_EQ (panel.getDisplay().getBandType (1), SVF::LowPass);
    EXPECT_EQ (panel.getDisplay().getBandType (2), SVF::Peak);
}

//============================================================================== refresh
// A mode change of band 1 or 4 from the host's audio thread reaches the panel through its
// timer, and the band icon shows the new mode at once: the panel paints before its display,
// so the display's filters must be up to date by then. The probe compares the band button's
// inside (the frame left out) with the expected icon drawn alone on the panel's background.
TEST_F (EQWidgetTest, HostModeChangeShowsTheNewIconAtOnce)
{
    using Draw = void (*) (juce::Graphics&, juce::Point<float>, juce::Colour, float);
    struct Case { int band; float mode; Draw icon; juce::Point<float> offset; };
    const Case cases[] = {
        { 3, 0.0f, &EQWidget::drawHighCutIcon, { 4.5f, 8.5f } },   // High Shelf -> High Cut
        { 3, 1.0f, &EQWidget::drawHighShelfIcon, { 4.5f, 6.5f } }, // and back
        { 0, 0.0f, &EQWidget::drawLowCutIcon, { 4.5f, 8.5f } },    // Low Shelf -> Low Cut
        { 0, 1.0f, &EQWidget::drawLowShelfIcon, { 4.5f, 6.5f } },
    };
    const auto button = post.getBandButton().getBounds();
    const auto inside = button.reduced (2);
    auto pixelsInside = [inside] (const juce::Image& image)
    {
        std::vector<juce::uint32> pixels;
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                pixels.push_back (image.getPixelAt (x, y).getARGB());
        return pixels;
    };

    for (const auto& c : cases)
    {
        const auto id = "posteq_band" + juce::String (c.band + 1) + "_mode";
        SCOPED_TRACE (id + " " + juce::String (c.mode));
        post.selectBand (c.band);
        juce::Image expected (juce::Image::ARGB, post.getWidth(), post.getHeight(), true);
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colour (CustomLookAndFeel::panelBackgroundArgb));
            c.icon (g, button.getTopLeft().toFloat() + c.offset, juce::Colours::white, 1.2f);
        }
        const auto wanted = pixelsInside (expected);
        ASSERT_NE (pixelsInside (paintOf (post)), wanted);
        // The refresh also shows the selected band's knobs alone.
        post.getFrequencyKnob (2).setVisible (true);

        std::thread host ([this, id, mode = c.mode] { setParameter (processor, id, mode); });
        host.join();
        EXPECT_TRUE (editortest::pumpUntil ([&] { return pixelsInside (paintOf (post)) == wanted; }));
        EXPECT_FALSE (post.getFrequencyKnob (2).isVisible());
    }
}

//============================================================================== icons
TEST_F (EQWidgetTest, IconsAreStrokedAtTheirPosition)
{
    using Draw = void (*) (juce::Graphics&, juce::Point<float>, juce::Colour, float);
    for (const auto draw : { Draw (&EQWidget::drawHighCutIcon), Draw (&EQWidget::drawLowCutIcon),
                             Draw (&EQWidget::drawHighShelfIcon), Draw (&EQWidget::drawLowShelfIcon),
                             Draw (&EQWidget::drawBandPassIcon), Draw (&EQWidget::drawPeakIcon) })
    {
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        {
            juce::Graphics g (image);
            draw (g, { 20.0f, 10.0f }, juce::Colours::white, 1.2f);
        }
        // Every icon stays inside its box of about 18 x 13 units, scaled by 1.2 from (20, 10).
        int inside = 0, outside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    (x >= 19 && x <= 43 && y >= 9 && y <= 27 ? inside : outside)++;
        EXPECT_GT (inside, 10);
        EXPECT_EQ (outside, 0);
    }
}

} // namespace
