/*
 * Draws and runs the panel of one four-band EQ. The constructor binds each band's parameters,
 * builds the curve display and one hidden set of Freq, Q and Gain knobs per band, and adds an
 * optional decay-rate slider. Selecting a band in the display shows only that band's knobs. An
 * invisible button over the painted band icon opens the mode menu, and the menu's result writes a
 * mode or bypass choice. Parameter changes and menu writes both end in showNewModes, which
 * refreshes the display's filters before the icon and knobs are redrawn.
 */
#include "common/controls/EQWidget.h"

#include "common/controls/CustomLookAndFeel.h"

#include <algorithm>
#include <initializer_list>

namespace
{
// Colours and sizes of what the panel paints itself. sliderPopupHoverMs is passed as the hover
// timeout of the decay-rate slider's value bubble.
constexpr juce::uint32 backgroundArgb = CustomLookAndFeel::panelBackgroundArgb;
constexpr juce::uint32 frameArgb = 0xff666666;
constexpr juce::uint32 sliderBackgroundArgb = 0xff2d2d2d;
// The slider track uses the knob arc colour shaded by this factor.
constexpr float sliderTrackShade = 1.0f / 1.5f;
constexpr float buttonCornerSize = 3.0f;
constexpr float captionFontHeight = 16.0f;
// Scales the 18 x 13 unit icon box to 21.6 x 15.6 px.
constexpr float iconScale = 1.2f;
constexpr int sliderPopupHoverMs = 2000;

//============================================================================== filter icons
// A cubic Bezier segment: two control points and the end point.
struct Cubic
{
    float c1x, c1y, c2x, c2y, x, y;
};

// segments refers to a brace list whose storage lives only until the end of the full expression
// that builds it, so a stroke is used only within the drawIcon call it is passed to.
struct IconStroke
{
    juce::Point<float> start;
    std::initializer_list<Cubic> segments;
};

// Icons live in a box of about 18 x 13 units, y growing downwards.
void drawIcon (juce::Graphics& g, std::initializer_list<IconStroke> strokes, juce::Point<float> position,
               juce::Colour colour, float scale)
{
    juce::Path path;
    for (const auto& stroke : strokes)
    {
        path.startNewSubPath (stroke.start);
        for (const auto& s : stroke.segments)
            path.cubicTo (s.c1x, s.c1y, s.c2x, s.c2y, s.x, s.y);
    }
    // The check runs after the path is built: there is nothing to stroke, or nothing of the panel
    // is being redrawn.
    if (path.isEmpty() || g.getClipBounds().isEmpty())
        return;
    // Scaling happens about the origin before the translation, so icon point (18, 11) at scale 1.2
    // lands at position + (21.6, 13.2).
    path.applyTransform (juce::AffineTransform::scale (scale).translated (position));
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

//============================================================================== band-mode menu
// The icon of a filter type and where it sits in the band button.
struct IconPlacement
{
    // Null for types with no icon; drawBandIcon then draws nothing.
    void (*draw) (juce::Graphics&, juce::Point<float>, juce::Colour, float);
    juce::Point<float> offset;
};

IconPlacement iconFor (SVF::EQType type)
{
    switch (type)
    {
        // In the 30 px button that resized sets, the 21.6 px wide scaled icon at x offset 4.5
        // leaves 3.9 px on its right.
        case SVF::Peak:            return { &EQWidget::drawPeakIcon, { 4.5f, 6.5f } };
        case SVF::LowPass:
        // A low-pass filter cuts the highs, so both low-pass types use the high-cut icon, and both
        // high-pass types use the low-cut icon.
        case SVF::OnePoleLowPass:  return { &EQWidget::drawHighCutIcon, { 4.5f, 8.5f } };
        // The band-pass icon is only 13.5 units wide, so it takes a larger x offset.
        case SVF::BandPass:        return { &EQWidget::drawBandPassIcon, { 7.5f, 7.5f } };
        case SVF::HighPass:
        case SVF::OnePoleHighPass: return { &EQWidget::drawLowCutIcon, { 4.5f, 8.5f } };
        case SVF::LowShelf:        return { &EQWidget::drawLowShelfIcon, { 4.5f, 6.5f } };
        case SVF::HighShelf:       return { &EQWidget::drawHighShelfIcon, { 4.5f, 6.5f } };
        case SVF::Notch:
        case SVF::Off:
        // Notch, Off and any unlisted type give no icon.
        default:                   return { nullptr, {} };
    }
}
} // namespace

//==============================================================================
EQWidget::EQWidget (const EQSetup& eqSetup) : setup (eqSetup)
{
    // The reserve keeps emplace_back from reallocating. A band whose parameters are missing throws
    // std::invalid_argument out of this constructor.
    bands.reserve (EQSetup::numBands);
    for (int band = 0; band < EQSetup::numBands; ++band)
        bands.emplace_back (setup, band);

    display = std::make_unique<EQDisplay> (setup);
    addAndMakeVisible (*display);
    display->onBandSelected = [this] (int band) { selectBand (band); };
    // Hides the value readouts that selectBand turned on for the selected band.
    display->onDragEnded = [this]
    {
        for (auto* knob : { freqKnobs[(size_t) selectedBand].get(), gainKnobs[(size_t) selectedBand].get() })
        {
            knob->showValue = false;
            knob->repaint();
        }
    };
    // A drag in the display changes the selected band's frequency and gain, so only those two
    // knobs need repainting.
    display->onValueChanged = [this]
    {
        freqKnobs[(size_t) selectedBand]->repaint();
        gainKnobs[(size_t) selectedBand]->repaint();
    };

    // setup is this panel's own copy, so the destructor removes exactly these ids again.
    for (const auto& id : setup.panelRefreshParameters)
        setup.parameters.addParameterListener (id, this);

    const auto& knobs = setup.knobs;
    for (int band = 0; band < EQSetup::numBands; ++band)
    {
        // The loop visits bands in order, so index band of each knob list is that band's knob.
        auto add = [this, &knobs, band] (std::vector<std::unique_ptr<Rotary>>& list, const char* suffix,
                                         const char* label, ValueFormat format, bool bipolar)
        {
            list.push_back (std::make_unique<Rotary> (setup.parameters, setup.bandParameterID (band, suffix), label,
                                                      format, bipolar, knobs.arc, knobs.raise));
            // Added hidden; updateBandControls makes the selected band's knobs visible.
            addChildComponent (*list.back());
        };
        add (freqKnobs, "_freq", "Freq", knobs.frequency, false);
        add (qKnobs, "_q", "Q", knobs.q, false);
        // Gain is the only bipolar knob.
        add (gainKnobs, "_gain", "Gain", knobs.gain, true);
    }

    addAndMakeVisible (bandButton);
    // The button stays clickable but draws nothing; paint draws its frame, icon and caption onto
    // the panel.
    bandButton.setAlpha (0.0f);
    bandButton.onClick = [this] { showBandModeMenu(); };

    // Without the id, or with an id the tree lacks, decayRateAttachment stays null, and resized,
    // placeDecayRatePopup and getDecayRateSlider all test for that.
    if (setup.decayRateParameterID.isNotEmpty() && setup.parameters.getParameter (setup.decayRateParameterID) != nullptr)
    {
        addAndMakeVisible (decayRateSlider);
        decayRateSlider.setComponentID (CustomLookAndFeel::verticalStyle);
        decayRateSlider.setSliderStyle (juce::Slider::LinearVertical);
        decayRateSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        decayRateSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (sliderBackgroundArgb));
        decayRateSlider.setColour (juce::Slider::trackColourId, CustomLookAndFeel::shade (knobs.arc, sliderTrackShade));
        decayRateSlider.setColour (juce::Slider::thumbColourId, knobs.arc);
        decayRateAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            setup.parameters, setup.decayRateParameterID, decayRateSlider);
        // After the attachment, which installs the parameter's own text.
        decayRateSlider.textFromValueFunction = [] (double value) { return getDecayRateText (value); };
    }

    // Polls refreshPending, which parameterChanged raises off the message thread.
    startTimer (refreshPollMs);
}

EQWidget::~EQWidget()
{
    // The timer stops before the listeners are removed, so a late off-thread parameterChanged only
    // sets a flag that nothing reads any more.
    stopTimer();
    for (const auto& id : setup.panelRefreshParameters)
        setup.parameters.removeParameterListener (id, this);
}

//==============================================================================
void EQWidget::resized()
{
    const auto width = getWidth();
    // The display has a fixed position, while the knobs and button are anchored to the right edge:
    // at width 300, Q sits at x 220, Freq at 145 and Gain at 220 in the lower row.
    display->setBounds (4, 8, 173, 103);
    for (int band = 0; band < EQSetup::numBands; ++band)
    {
        // All four bands' knobs share the same bounds; visibility decides which set shows.
        qKnobs[(size_t) band]->setBounds (width - 80, 0, 80, 65);
        freqKnobs[(size_t) band]->setBounds (width - 155, 75, 80, 65);
        gainKnobs[(size_t) band]->setBounds (width - 80, 75, 80, 65);
    }
    bandButton.setBounds (width - 130, 10, 30, 30);

    if (decayRateAttachment != nullptr)
        decayRateSlider.setBounds (193, 0, 20, 120);
    placeDecayRatePopup();
    // Shows the selected band's knobs and repaints.
    updateBandControls();
}

void EQWidget::parentHierarchyChanged()
{
    // A window may size the panel before adding it: without a parent the bubble would open
    // as a window of its own on the desktop.
    placeDecayRatePopup();
}

void EQWidget::placeDecayRatePopup()
{
    if (decayRateAttachment != nullptr)
        decayRateSlider.setPopupDisplayEnabled (true, true, getParentComponent(), sliderPopupHoverMs);
}

void EQWidget::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundArgb));

    const auto button = bandButton.getBounds().toFloat();
    g.setColour (juce::Colour (frameArgb));
    // The 0.5 px inset puts the 1 px line on pixel centres, and jmax keeps the size non-negative
    // for a button narrower than 1 px.
    g.drawRoundedRectangle (button.getX() + 0.5f, button.getY() + 0.5f, juce::jmax (0.0f, button.getWidth() - 1.0f),
                            juce::jmax (0.0f, button.getHeight() - 1.0f), buttonCornerSize, 1.0f);

    drawBandIcon (g, button);

    g.setFont (CustomLookAndFeel::getFont (captionFontHeight));
    g.setColour (juce::Colours::white);
    // The caption is 40 px wider than the button and starts 40 px below its top, which is 10 px
    // under a 30 px button.
    g.drawText ("Band " + juce::String (selectedBand + 1),
                juce::Rectangle<float> (button.getX() - 20.0f, button.getY() + 40.0f,
                                        juce::jmax (0.0f, button.getWidth() + 40.0f), captionFontHeight),
                juce::Justification::centred, true);
}

void EQWidget::drawBandIcon (juce::Graphics& g, juce::Rectangle<float> button)
{
    // The type comes from the display's filters, so a mode change appears here only after
    // display->updateFilters().
    const auto icon = iconFor (display->getBandType (selectedBand));
    if (icon.draw != nullptr)
        icon.draw (g, button.getTopLeft() + icon.offset, juce::Colours::white, iconScale);
}

//==============================================================================
void EQWidget::parameterChanged (const juce::String&, float)
{
    // Host automation calls this on the audio thread, which must not post or allocate.
    if (juce::MessageManager::existsAndIsCurrentThread())
        showNewModes();
    else
        refreshPending = true;
}

void EQWidget::timerCallback()
{
    // The exchange reads and clears the flag in one step; a change that lands after it sets the
    // flag again for the next tick.
    if (refreshPending.exchange (false))
        showNewModes();
}

void EQWidget::showNewModes()
{
    display->updateFilters();
    updateBandControls();
}

void EQWidget::selectBand (int band)
{
    // Out-of-range bands are clamped: -1 selects band 0 and 7 selects band 3.
    selectedBand = juce::jlimit (0, EQSetup::numBands - 1, band);
    for (auto* knob : { freqKnobs[(size_t) selectedBand].get(), gainKnobs[(size_t) selectedBand].get() })
    {
        knob->showValue = true;
        knob->repaint();
    }
    updateBandControls();
}

void EQWidget::updateBandControls()
{
    for (int band = 0; band < EQSetup::numBands; ++band)
    {
        // Exactly one band's knobs are visible after this loop.
        const auto shown = band == selectedBand;
        freqKnobs[(size_t) band]->setVisible (shown);
        qKnobs[(size_t) band]->setVisible (shown);
        gainKnobs[(size_t) band]->setVisible (shown);
    }
    // Repaints the caption and the band icon for the new selection.
    repaint();
}

//==============================================================================
std::vector<EQMenuEntry> EQWidget::getBandModeMenuEntries() const
{
    const auto band = selectedBand;
    const auto& menu = setup.panelMenu;
    const auto& items = menu.itemsFor (band);

    // Ticks are matched by filter type, not by mode index, so every item whose mode maps to the
    // band's current type is ticked.
    auto tickType = setup.modes.typeOf (band, bands[(size_t) band].modeIndex());
    const auto offered = std::any_of (items.begin(), items.end(), [this, band, tickType] (const EQMenuItem& item)
                                      { return setup.modes.typeOf (band, item.mode) == tickType; });
    // When no item matches, for example because the current mode is not offered in this band's
    // list, the fallback type is ticked instead.
    if (! offered)
        tickType = setup.panelMenuFallbackTick;

    std::vector<EQMenuEntry> entries;
    for (const auto& item : items)
        entries.push_back ({ item.id, item.text, setup.modes.typeOf (band, item.mode) == tickType });
    // Bypass is ticked from the bypass parameter alone, independent of the mode tick.
    if (menu.bypassID != 0)
        entries.push_back ({ menu.bypassID, "Bypass", bands[(size_t) band].isBypassed() });
    return entries;
}

void EQWidget::showBandModeMenu()
{
    // The button's bottom-left corner in screen coordinates, so the menu opens just under the
    // button.
    const auto corner = localPointToGlobal (bandButton.getBounds().getBottomLeft());
    showEQMenu (getBandModeMenuEntries(), *this, corner, [this] (int menuID) { handleBandModeMenuResult (menuID); });
}

void EQWidget::handleBandModeMenuResult (int menuID)
{
    const auto& menu = setup.panelMenu;
    // 0 means the menu was dismissed without a choice.
    if (menuID == 0)
        return;

    if (menu.bypassID != 0 && menuID == menu.bypassID)
    {
        // Toggles against the state as the choice arrives.
        writeToggled (bands[(size_t) selectedBand].bypass);
    }
    else if (const auto* item = menu.find (menuID))
    {
        // An item with a fixed band writes that band's mode, even when another band is selected.
        const auto band = item->band == EQMenuItem::selectedBand ? selectedBand : item->band;
        auto& mode = bands[(size_t) band].mode;
        writeChoice (mode, item->mode);
    }
    else
    {
        // An unknown id writes nothing and refreshes nothing.
        return;
    }

    // Icon and curve show the new mode at once.
    showNewModes();
}

//==============================================================================
juce::String EQWidget::getDecayRateText (double value)
{
    // The value is multiplied by 100 before formatting, so 0.25 reads as a percent figure of 25.
    return "Decay Rate: " + formatShortest (value * 100.0, 0) + " %";
}

void EQWidget::drawHighCutIcon (juce::Graphics& g, juce::Point<float> position, juce::Colour colour, float scale)
{
    // One stroke that runs level from the top left and falls to the bottom right.
    drawIcon (g, { { { 0.0f, 0.0f }, { { 8, 0, 10, 0, 10, 0 }, { 13, 0, 13, 1, 14, 4 }, { 15, 6, 18, 11, 18, 11 } } } },
              position, colour, scale);
}

void EQWidget::drawLowCutIcon (juce::Graphics& g, juce::Point<float> position, juce::Colour colour, float scale)
{
    // The high-cut shape mirrored: it starts top right and falls to the bottom left.
    drawIcon (g, { { { 18.0f, 0.0f }, { { 10, 0, 8, 0.5f, 8, 0 }, { 5, 0, 5, 1, 4, 4 }, { 3, 6, 0, 11, 0, 11 } } } },
              position, colour, scale);
}

void EQWidget::drawBandPassIcon (juce::Graphics& g, juce::Point<float> position, juce::Colour colour, float scale)
{
    // An arch that rises from the bottom left to a top at x 7 and returns to the baseline at x
    // 13.5.
    drawIcon (g, { { { 0.0f, 11.5f }, { { 0.5f, 6, 4, 0.5f, 7, 0.5f }, { 10, 0.5f, 13.5f, 6, 13.5f, 11.5f } } } },
              position, colour, scale);
}

void EQWidget::drawPeakIcon (juce::Graphics& g, juce::Point<float> position, juce::Colour colour, float scale)
{
    // A bump that rises from the baseline to a top near x 9 and returns to the baseline at x 18.
    drawIcon (g, { { { 0.0f, 11.5f }, { { 9, 11.5f, 6.5f, 0.5f, 9, 0.5f }, { 11.5f, 0.5f, 9, 11.5f, 18, 11.5f } } } },
              position, colour, scale);
}

void EQWidget::drawLowShelfIcon (juce::Graphics& g, juce::Point<float> position, juce::Colour colour, float scale)
{
    // A level line on the left that forks into an upper and a lower branch on the right.
    drawIcon (g,
              { { { 0.0f, 6.5f }, { { 1, 6.5f, 5, 6.5f, 5, 6.5f }, { 9, 6.5f, 9, 0.5f, 13, 0.5f }, { 17, 0.5f, 18, 0.5f, 18, 0.5f } } },
                { { 0.0f, 6.5f }, { { 1, 6.5f, 5, 6.5f, 5, 6.5f }, { 9, 6.5f, 9, 12.5f, 13, 12.5f }, { 17, 12.5f, 18, 12.5f, 18, 12.5f } } } },
              position, colour, scale);
}

void EQWidget::drawHighShelfIcon (juce::Graphics& g, juce::Point<float> position, juce::Colour colour, float scale)
{
    // The low shelf's mirror image: level on the right, forking on the left.
    drawIcon (g,
              { { { 18.0f, 6.5f }, { { 17, 6.5f, 13, 6.5f, 13, 6.5f }, { 9, 6.5f, 9, 0.5f, 5, 0.5f }, { 1, 0.5f, 0, 0.5f, 0, 0.5f } } },
                { { 18.0f, 6.5f }, { { 17, 6.5f, 13, 6.5f, 13, 6.5f }, { 9, 6.5f, 9, 12.5f, 5, 12.5f }, { 1, 12.5f, 0, 12.5f, 0, 12.5f } } } },
              position, colour, scale);
}
