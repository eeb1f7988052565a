/*
 * Configures the shared EQWidget for Tarnel and adds its page buttons. tarnelEQSetup fills an
 * EQSetup for the input EQ (page 0, prefix "input") or the feedback EQ (page 1, prefix "decay")
 * with parameters, band modes, the two band menus, analyser access to the processor's ring, look
 * settings and a frame drawer. TarnelEQWidget lays out the display, knobs and band button, names
 * the first page button after "eq_path", and paints the band button and its caption.
 */
#include "tarnel/editor/EQWidget.h"

#include "tarnel/editor/PanelDrawing.h"
#include "tarnel/editor/TarnelAudioProcessorEditor.h"
#include "tarnel/editor/TarnelKnob.h"
#include "tarnel/editor/TarnelLookAndFeel.h"

namespace
{
constexpr int bypassItemID = 100;
constexpr int panelBypassItemID = 999;

// The window's band-mode menu: items 1 and 2 always set band 1's mode, 3 and 4 band 4's, the
// others the selected band's.
const EQMenu panelMenu {
    { { 2, "Low Shelf", 1, 0 }, { 1, "Low Cut", 0, 0 }, { 7, "Low Cut 6dB", 2 } },
    { { 6, "Peak", 1 }, { 5, "Band Pass", 0 } },
    { { 4, "High Shelf", 1, 3 }, { 3, "High Cut", 0, 3 }, { 8, "High Cut 6dB", 2 } },
    panelBypassItemID
};

// Unlike the panel menu, it gives the Low and High items no fixed band number and uses bypass id
// 100 where the panel uses 999.
const EQMenu displayMenu {
    { { 2, "Low Shelf", 1 }, { 1, "Low Cut", 0 }, { 7, "Low Cut 6dB", 2 } },
    { { 6, "Peak", 1 }, { 5, "Band Pass", 0 } },
    { { 4, "High Shelf", 1 }, { 3, "High Cut", 0 }, { 8, "High Cut 6dB", 2 } },
    bypassItemID
};

constexpr float boxCornerSize = 5.0f;
// The shaded box lies 4.5 px outside the plot: on the component's half-pixel edge.
constexpr float frameOutsidePlot = 4.5f;
constexpr float plotInset = 5.0f;
constexpr float handleSize = 14.0f;
constexpr float bandNumberFontHeight = 13.0f;
constexpr float captionFontHeight = 16.0f;

constexpr int knobRowHeight = 75, knobWidth = 70;
const juce::Rectangle<int> displayBounds { 0, 35, 210, 150 };
constexpr int bandButtonSize = 30, bandButtonRightInset = 31;
constexpr int pageButtonGap = 15, pageButtonHeight = 20;
constexpr int captionWidth = 50, captionGap = 10;

// Page numbers double as the EQ index given to EQSetup.
constexpr int inputPage = 0, feedbackPage = 1;
} // namespace

EQSetup tarnelEQSetup (TarnelAudioProcessor& processor, int page)
{
    // Any page other than 1 sets up the input EQ.
    const auto feedback = page == feedbackPage;
    const juce::Colour accent (TarnelLookAndFeel::accentArgb);

    EQSetup setup (processor.parameters);
    setup.eqIndex = feedback ? feedbackPage : inputPage;
    setup.prefix = feedback ? "decay" : "input";
    setup.modes = tarnelEQBandModes;
    setup.panelMenu = panelMenu;
    setup.displayMenu = displayMenu;
    setup.panelRefreshParameters = { "eq_path" };
    // The panel refreshes on "eq_path" and on the mode parameter of each of the numBands bands.
    for (int band = 0; band < EQSetup::numBands; ++band)
        setup.panelRefreshParameters.push_back (setup.bandParameterID (band, "_mode"));
    setup.knobs = { ValueFormat::hertz, ValueFormat::oneDecimal, ValueFormat::decibels, accent, TarnelKnob::knobRaise };
    // The lambdas capture the processor by reference, so it must outlive the setup; the write
    // index is read relaxed, and exchange (false) clears the ready flag as it reports it, so each
    // ready signal is taken only once.
    setup.analyser = { processor.analyserRing.data(), (int) processor.analyserRing.size(),
                       [&processor] { return processor.analyserWriteIndex.load (std::memory_order_relaxed); },
                       [&processor] { return processor.analyserReady.exchange (false); },
                       [&processor] { return processor.drawSpectrum; } };
    setup.look.plotInset = plotInset;
    setup.look.handleSize = handleSize;
    setup.look.spectrumFill = accent.withAlpha ((juce::uint8) 0x80);
    setup.look.baseColour = juce::Colour (TarnelEQWidget::boxArgb);
    setup.look.bandNumberFontHeight = bandNumberFontHeight;
    // The frame is 4.5 px larger than the plot on every side, with widths clamped at 0.
    setup.look.drawFrame = [] (juce::Graphics& g, juce::Rectangle<float> plot)
    {
        drawPanelBackground (g, { plot.getX() - frameOutsidePlot, plot.getY() - frameOutsidePlot,
                                  juce::jmax (0.0f, plot.getWidth() + 2.0f * frameOutsidePlot),
                                  juce::jmax (0.0f, plot.getHeight() + 2.0f * frameOutsidePlot) },
                             boxCornerSize, juce::Colour (TarnelEQWidget::boxArgb));
    };
    setup.curveUpdate = EQSetup::CurveUpdate::onParameterChange;
    return setup;
}

EQSetup eqSetupFor (TarnelAudioProcessorEditor& window, int page)
{
    return tarnelEQSetup (window.audioProcessor, page);
}

//==============================================================================
TarnelEQWidget::TarnelEQWidget (TarnelAudioProcessorEditor& window, int page)
    : EQWidget (window, page), editor (window)
{
    // Page buttons draw without a border; the toggle states below show which page this widget was
    // made for.
    for (auto* button : { &inputPageButton, &feedbackPageButton })
    {
        button->setComponentID (CustomLookAndFeel::buttonNoBorderStyle);
        addAndMakeVisible (*button);
    }
    inputPageButton.setToggleState (page != feedbackPage, juce::dontSendNotification);
    feedbackPageButton.setToggleState (page == feedbackPage, juce::dontSendNotification);
    // A page button asks the editor to switch pages; the widget does not change its own page.
    inputPageButton.onClick = [this] { editor.setEqualizerPage (inputPage); };
    feedbackPageButton.onClick = [this] { editor.setEqualizerPage (feedbackPage); };
}

void TarnelEQWidget::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Fixed layout: the display sits at (0, 35), 210 x 150, whatever the component's size.
    getDisplay().setBounds (displayBounds);
    for (int band = 0; band < EQSetup::numBands; ++band)
    {
        // Every band's three knobs get the same place in the bottom row, 70 px apart, one band's
        // set on top of another's.
        getFrequencyKnob (band).setBounds (0, h - knobRowHeight, knobWidth, knobRowHeight);
        getGainKnob (band).setBounds (knobWidth, h - knobRowHeight, knobWidth, knobRowHeight);
        getQKnob (band).setBounds (2 * knobWidth, h - knobRowHeight, knobWidth, knobRowHeight);
    }
    getBandButton().setBounds (w - bandButtonRightInset, 0, bandButtonSize, bandButtonSize);

    // Page buttons sit 15 px under the display (185 + 15 = 200) and split its 210 px width into
    // two of 105.
    const auto pageButtons = juce::Rectangle<int> (0, displayBounds.getBottom() + pageButtonGap, displayBounds.getWidth(),
                                                   pageButtonHeight);
    inputPageButton.setBounds (pageButtons.withWidth (pageButtons.getWidth() / 2));
    feedbackPageButton.setBounds (inputPageButton.getBounds().translated (inputPageButton.getWidth(), 0));

    // Run again so the page button text and band controls match after a resize.
    updateBandControls();
}

void TarnelEQWidget::updateBandControls()
{
    const auto* path = getSetup().parameters.getRawParameterValue ("eq_path");
    // An "eq_path" above 0 relabels the first page button "Output"; a missing parameter keeps
    // "Input".
    inputPageButton.setButtonText (path != nullptr && path->load() > 0.0f ? "Output" : "Input");
    EQWidget::updateBandControls();
}

void TarnelEQWidget::paint (juce::Graphics& g)
{
    const auto button = getBandButton().getBounds().toFloat();
    drawPanelBackground (g, button.expanded (0.5f), boxCornerSize, juce::Colour (boxArgb));
    drawBandIcon (g, button);

    g.setFont (CustomLookAndFeel::getFont (captionFontHeight));
    g.setColour (juce::Colour (captionArgb));
    // Bands are shown 1-based; the caption is right-aligned in 50 px ending 10 px left of the band
    // button.
    g.drawText ("Band " + juce::String (getSelectedBand() + 1),
                juce::Rectangle<float> (button.getX() - (float) (captionWidth + captionGap), button.getY(),
                                        (float) captionWidth, button.getHeight()),
                juce::Justification::centredRight, true);
}
