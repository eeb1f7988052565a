/*
 * Builds and runs the processor's editor window. The constructor creates every control in a fixed
 * series of create steps, lays them out, and starts a timer. Parameter and broadcaster callbacks
 * only set a pending flag; the timer clears it and reruns toggleUIComponents, which sets
 * visibility, toggle states and flowing positions from the parameters and the link. Clicks that
 * edit patterns or parameters are posted to the message queue through a SafePointer, so they run
 * after the click handler returns and are dropped if the window has been deleted. Many controls
 * are zero-alpha buttons, and the window paints their glyphs in paint and its helpers.
 */
#include "velmor/editor/VelmorAudioProcessorEditor.h"

#include "common/controls/PopupMenuAt.h"

#include "velmor/editor/EditorGlyphs.h"
#include "velmor/editor/IRSummary.h"
#include "velmor/engine/VelmorAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{

using Box = juce::Rectangle<int>;

constexpr juce::uint32 whiteArgb = 0xffffffff;
constexpr juce::uint32 irGainBackgroundArgb = 0xff2d2d2d;
constexpr juce::uint32 irGainTrackArgb = 0xff686faa; // the accent times 2/3
// Fills the latency warning label's background, so the text stays readable over whatever lies
// under it.
constexpr juce::uint32 latencyBackgroundArgb = 0x80000000;
// Zero alpha, so the continuous-play button's own fill and outline vanish and only the glyph drawn
// in paintTriggerGlyphs shows.
constexpr juce::uint32 transparentWhiteArgb = 0x00ffffff;
constexpr juce::uint32 continuousPauseArgb = 0xffffff00;
constexpr juce::uint32 continuousPlayArgb = 0xff00ff00;
constexpr juce::uint32 shadowTopArgb = 0x40000000;
// Used as an 8-bit alpha on the 0–255 scale, passed through withAlpha in paint for the mark under
// the edited knob.
constexpr juce::uint32 editedPatternMarkAlpha = 0x4c;

// The step is 5 px less than the knob width, so neighbouring knobs overlap slightly.
// toggleUIComponents uses the same step to flow the second row.
constexpr int knobWidth = 80, knobHeight = 65, knobStep = 75;
// A slope switch starts 15 px left of its knob's right edge. So 15 of its 25 px lie over the
// knob's top-right corner and 10 px stick out past it.
constexpr int slopeButtonWidth = 25, slopeButtonHeight = 20, slopeButtonOverlap = 15;
// The gap kept to the right edge by the settings button, by every alignRight call, and on each
// side of the sequencer widget's width.
constexpr int rightMargin = 15;
// Used only when neither the paint palette nor the sequencer is shown: the view's top then sits
// this far above the palette's y.
constexpr int viewTopGap = 10;
constexpr int fileSelectorTopInset = 15;
constexpr int latencyBottomMargin = 20;
constexpr int collapsedBottomMargin = 15;
// Passed to both envelope widgets as their layout width. The second constant pushes them that many
// pixels past the window's right edge in resized.
constexpr int envelopeWidgetLayoutWidth = 325;
constexpr int envelopeWidgetOverhang = 10;
constexpr int iconRadius = 10;
constexpr float cornerSize = 3.0f;
constexpr float shadowHeight = 3.0f;
constexpr float slopeFontHeight = 10.0f, irNameFontHeight = 18.0f;
// The IR gain value popup hides this many milliseconds after the mouse stops moving over the
// slider.
constexpr int irGainHoverTimeoutMs = 2000;

// An entry's position here is the value handed to setPointMode, through combo id = position + 1.
// Reordering the list changes which mode each entry selects.
constexpr const char* pointModeNames[] = { "Hold", "Curve", "S-Curve", "Pulse", "Wave",
                                           "Triangle", "Stairs", "Smooth St", "Half Sine" };

juce::Colour colourOf (juce::uint32 argb)
{
    return juce::Colour (argb);
}

// MIDI and audio triggers get their own colours. Any other value, including Sync, Free or one out
// of range, falls back to the accent.
juce::Colour triggerColour (int trigger)
{
    switch (trigger)
    {
        case VelmorAudioProcessor::triggerMidi:
            return colourOf (VelmorAudioProcessorEditor::midiTriggerArgb);
        case VelmorAudioProcessor::triggerAudio:
            return colourOf (VelmorAudioProcessorEditor::audioTriggerArgb);
        default:
            return colourOf (VelmorAudioProcessorEditor::accentArgb);
    }
}

juce::String slopeText (float slope)
{
    // Truncates toward zero, so 0.9 reads as "6dB". Every value other than 0 or 1 shows "24dB",
    // for example 2.0.
    const auto index = (int) slope;
    return index == 0 ? "6dB" : index == 1 ? "12dB" : "24dB";
}

// A text button the window paints itself: it shows nothing but still takes clicks.
void makeInvisible (juce::Button& button)
{
    // The button stays visible and enabled with zero alpha; hiding it with setVisible would also
    // stop it taking clicks.
    button.setAlpha (0.0f);
}

void setUpStyledButton (juce::TextButton& button, const juce::String& text, const juce::String& style)
{
    button.setButtonText (text);
    // The style name is stored as the component ID, the same slot the pattern buttons and the IR
    // gain slider use for their styles.
    button.setComponentID (style);
}

void setUpLabel (juce::Label& label, const juce::String& text, float fontHeight, juce::uint32 colour,
                 juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    // The font comes from the custom look and feel at the given height, so labels match text the
    // window paints itself.
    label.setFont (CustomLookAndFeel::getFont (fontHeight));
    label.setColour (juce::Label::textColourId, colourOf (colour));
    label.setJustificationType (justification);
}

} // namespace

VelmorAudioProcessorEditor::VelmorAudioProcessorEditor (VelmorAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), velmor (owner), link (owner.editorLink())
{
    // Settings are loaded before the window size and scale are read from the link on the next
    // lines.
    velmor.loadSettings();
    // The host may resize the window, but no corner resizer component is added.
    setResizable (true, false);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // This setSize already calls resized, which returns at once because initialised is still false
    // and none of the children exist yet.
    setSize (link.windowSize().x, link.windowSize().y);
    // The desktop's global scale affects every JUCE window in the process, not only this one.
    juce::Desktop::getInstance().setGlobalScaleFactor (link.scale());

    // Registers before the controls exist. Both callbacks only set refreshPending, so an early
    // call just queues one refresh for the first timer tick.
    velmor.addChangeListener (this);
    for (const auto* id : listenedParameters)
        velmor.parameters.addParameterListener (id, this);

    // The create steps read each other's results, so their order matters. createPatternEditor sets
    // settingsButton's beforeEdit, and createOverlays sizes the EQ panels from the lowcut, highcut
    // and reverb knobs and centres the latency label on the view.
    createTopRow();
    createPatternRow();
    createImpulseResponseSection();
    createKnobs();
    createPanels();
    createToolRow();
    createPatternEditor();
    createOverlays();

    // Drawn over the EQ panels and every other control; the About overlay over everything.
    for (juce::Component* c : { (juce::Component*) &eqButton, (juce::Component*) &decayButton,
                                (juce::Component*) reverbEnvelopeWidget.get(), (juce::Component*) sendEnvelopeWidget.get(),
                                (juce::Component*) &irGainSlider, (juce::Component*) bandsWidget.get() })
        c->toFront (false);
    // Brought forward last, so it ends above the components raised in the loop.
    about->toFront (false);

    // Set on the editor after the children exist. Children without their own look and feel draw
    // with their parent's.
    lookAndFeel = std::make_unique<CustomLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());

    // Only now may resized run. It lays out the right-aligned controls for the current width, then
    // toggleUIComponents sets visibility, the flowing positions and the collapsed height.
    initialised = true;
    resized();
    toggleUIComponents();
    // Periodic refresh. Its callback reruns toggleUIComponents only when a parameter or
    // broadcaster change has flagged one.
    startTimer (refreshIntervalMs);
}

VelmorAudioProcessorEditor::~VelmorAudioProcessorEditor()
{
    // Stopped first, so no timer tick runs toggleUIComponents while the window is being torn down.
    stopTimer();
    // Saves the settings, including the window size resized stored in the link.
    velmor.saveSettings();
    // Before the look they are drawn with goes.
    closePopupMenusWithin (*this);

    // The look and feel hands the desktop's default to another window still open, if any, so
    // that window's menus and tooltips keep their look.
    setLookAndFeel (nullptr);
    // Destroyed only after the editor stops referring to it; children that inherited it fall back
    // to the default look.
    lookAndFeel.reset();

    // Unregisters the same list of IDs the constructor registered, so no parameter keeps calling
    // into a deleted editor.
    for (const auto* id : listenedParameters)
        velmor.parameters.removeParameterListener (id, this);
    velmor.removeChangeListener (this);
}

//============================================================================== construction

template <typename Attachment, typename Control>
std::unique_ptr<Attachment> VelmorAudioProcessorEditor::attach (const char* parameterID, Control& control)
{
    // Returns nullptr when the tree has no parameter with this ID. The control is then left
    // unattached, and the attachment member holding the result may be null.
    if (velmor.parameters.getParameter (parameterID) == nullptr)
        return nullptr;
    return std::make_unique<Attachment> (velmor.parameters, parameterID, control);
}

std::unique_ptr<Rotary> VelmorAudioProcessorEditor::makeKnob (const char* parameterID, const char* label,
                                                               ValueFormat format, bool bipolar, Box bounds)
{
    // Each knob is built with the accent colour and added visible. Knobs that share a slot, such
    // as the two predelay knobs, are both added, and toggleUIComponents hides one of each pair.
    auto knob = std::make_unique<Rotary> (velmor.parameters, parameterID, label, format, bipolar, colourOf (accentArgb));
    knob->setBounds (bounds);
    addAndMakeVisible (*knob);
    return knob;
}

void VelmorAudioProcessorEditor::createTopRow()
{
    // The width set in the constructor. Controls placed from it are moved again by resized when
    // the width changes.
    const auto w = getWidth();

    setUpLabel (titleLabel, "Velmor", 26.0f, whiteArgb, juce::Justification::centredLeft);
    titleLabel.setBounds (10, 12, 95, 30);
    addAndMakeVisible (titleLabel);

    syncBox.setTooltip ("Tempo sync");
    syncBox.addSectionHeading ("Tempo Sync");
    // Headings take no IDs, so IDs run without gaps: "Rate Hz" is 1, the straight values 2–12, the
    // triplets 13–17 and the dotted values 18–22. Each ID is one more than the item's index.
    syncBox.addItem ("Rate Hz", 1);
    syncBox.addSectionHeading ("Straight");
    syncBox.addItemList ({ "1/256", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar", "2 Bars", "4 Bars" }, 2);
    syncBox.addSectionHeading ("Triplet");
    syncBox.addItemList ({ "1/16T", "1/8T", "1/4T", "1/2T", "1/1T" }, 13);
    syncBox.addSectionHeading ("Dotted");
    syncBox.addItemList ({ "1/16.", "1/8.", "1/4.", "1/2.", "1/1." }, 18);
    syncBox.setBounds (115, 15, 90, 25);
    addAndMakeVisible (syncBox);
    // The attachment ties the selected item to "sync"; toggleUIComponents shows the rate dial only
    // when that value is 0.
    syncAttachment = attach<ComboBoxAttachment> ("sync", syncBox);

    rateDial = std::make_unique<TextDial> (velmor.parameters, "rate", 16.0f, colourOf (whiteArgb));
    rateDial->setBounds (215, 15, 50, 25);
    addAndMakeVisible (*rateDial);

    setUpLabel (triggerLabel, "Trigger", 16.0f, greyTextArgb, juce::Justification::centredRight);
    triggerLabel.setBounds (275, 15, 60, 25);
    addAndMakeVisible (triggerLabel);

    triggerBox.setTooltip ("Envelope trigger:\nSync - song playback\nMIDI - midi notes\nAudio - audio input");
    triggerBox.addSectionHeading ("Trigger");
    // The four entries get IDs 1 to 4 in the order listed.
    triggerBox.addItemList ({ "Sync", "MIDI", "Audio", "Free" }, 1);
    triggerBox.setBounds (345, 15, 75, 25);
    addAndMakeVisible (triggerBox);
    triggerAttachment = attach<ComboBoxAttachment> ("trigger", triggerBox);

    algoBox.setTooltip ("Algorithm used for transient detection");
    algoBox.addItemList ({ "Simple", "Drums" }, 1);
    // Drawn in the audio-trigger colour; toggleUIComponents shows it only while the trigger is
    // audio.
    for (auto id : { juce::ComboBox::arrowColourId, juce::ComboBox::textColourId, juce::ComboBox::outlineColourId })
        algoBox.setColour (id, colourOf (audioTriggerArgb));
    algoBox.setBounds (430, 15, 75, 25);
    addAndMakeVisible (algoBox);
    algoAttachment = attach<ComboBoxAttachment> ("algo", algoBox);

    makeInvisible (audioPanelButton);
    audioPanelButton.setBounds (515, 15, 25, 25);
    audioPanelButton.onClick = [this]
    {
        // The audio and envelope panels exclude each other: opening this one closes the envelope
        // panel, and toggleEnvelopePanel does the reverse.
        const auto open = ! link.panelOpen (Panel::audio);
        link.setPanelOpen (Panel::audio, open);
        if (open)
            link.setPanelOpen (Panel::envelope, false);
        toggleUIComponents();
    };
    addAndMakeVisible (audioPanelButton);

    settingsButton = std::make_unique<SettingsButton> (link);
    // Placed 35 px from the right at the current width; resized keeps it rightMargin from the edge
    // after each resize.
    settingsButton->setBounds (w - 35, 15, 25, 25);
    // The scale is reapplied globally whenever the settings change it, as in the constructor.
    settingsButton->onScaleChange = [this] { juce::Desktop::getInstance().setGlobalScaleFactor (link.scale()); };
    // Dual mode decides whether the smooth and tension knobs split in two, so the layout is
    // refreshed straight away.
    settingsButton->onDualModeChange = [this] { toggleUIComponents(); };
    settingsButton->onAbout = [this] { about->setVisible (true); };
    addAndMakeVisible (*settingsButton);

    makeInvisible (viewportButton);
    viewportButton.onClick = [this]
    {
        // Reads the normalised value: anything above 0 counts as shown and is set to plain 0,
        // otherwise to 1. With no such parameter the setter below does nothing.
        auto* parameter = velmor.parameters.getParameter ("showviewport");
        setPlainValueNotifyingHost ("showviewport", parameter != nullptr && parameter->getValue() > 0.0f ? 0.0f : 1.0f);
    };
    addAndMakeVisible (viewportButton);
}

void VelmorAudioProcessorEditor::createPatternRow()
{
    const auto accent = colourOf (accentArgb);
    // Zero-based, compared with the loop index below, while choosePattern is given the one-based
    // number i + 1.
    const auto current = link.currentPatternIndex();
    for (int i = 0; i < VelmorAudioProcessor::numBankPatterns; ++i)
    {
        const auto number = juce::String (i + 1);
        auto button = std::make_unique<juce::TextButton> (number);
        button->setRadioGroupId (patternRadioGroup);
        button->setToggleState (i == current, juce::dontSendNotification);
        // A click does not flip the radio state itself. The highlight follows currentPatternIndex
        // when toggleUIComponents runs.
        button->setClickingTogglesState (false);
        button->setColour (juce::TextButton::textColourOffId, colourOf (backgroundArgb));
        button->setColour (juce::TextButton::textColourOnId, colourOf (backgroundArgb));
        button->setColour (juce::TextButton::buttonColourId, colourOf (patternButtonArgb));
        button->setColour (juce::TextButton::buttonOnColourId, accent);
        const auto last = VelmorAudioProcessor::numBankPatterns - 1;
        // The first button joins only on its right, the last only on its left, and every middle
        // one on both sides.
        button->setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0) | (i < last ? juce::Button::ConnectedOnRight : 0));
        button->setComponentID (i == 0 ? CustomLookAndFeel::leftPatternStyle
                                       : i == last ? CustomLookAndFeel::rightPatternStyle
                                                   : CustomLookAndFeel::patternStyle);
        // Steps 22 px with 23 px widths, so neighbours overlap by a pixel. The third button (i =
        // 2) lands at x 59.
        button->setBounds (15 + 22 * i, 50, 23, 25);
        button->onClick = [this, i] { link.choosePattern (i + 1); };
        addAndMakeVisible (*button);
        patternButtons.push_back (std::move (button));
    }

    setUpLabel (patSyncLabel, "Pat. Sync", 16.0f, greyTextArgb, juce::Justification::centredLeft);
    patSyncLabel.setBounds (290, 50, 70, 25);
    addAndMakeVisible (patSyncLabel);

    patSyncBox.setTooltip ("Changes pattern in sync with song position during playback");
    patSyncBox.addSectionHeading ("Pattern Sync");
    patSyncBox.addItemList ({ "Off", "1/4 Beat", "1/2 Beat", "1 Beat", "2 Beats", "4 Beats" }, 1);
    patSyncBox.setBounds (370, 50, 75, 25);
    addAndMakeVisible (patSyncBox);
    patSyncAttachment = attach<ComboBoxAttachment> ("patsync", patSyncBox);

    setUpStyledButton (bandsButton, "Bands", CustomLookAndFeel::buttonStyle);
    // Starts 10 px right of the pattern sync box, at x 455; resized then moves it to the right
    // edge.
    bandsButton.setBounds (patSyncBox.getBounds().translated (patSyncBox.getWidth() + 10, 0));
    bandsButton.onClick = [this]
    {
        link.setBandsPanelShown (! link.bandsPanelShown());
        toggleUIComponents();
    };
    addAndMakeVisible (bandsButton);
}

void VelmorAudioProcessorEditor::createImpulseResponseSection()
{
    const auto accent = colourOf (accentArgb);

    irDisplay = std::make_unique<IRDisplay> (link, velmor.parameters);
    irDisplay->setBounds (10, 85, 190, 120);
    addAndMakeVisible (*irDisplay);

    irGainSlider.setComponentID (CustomLookAndFeel::symmetricVerticalStyle);
    irGainSlider.setSliderStyle (juce::Slider::LinearVertical);
    irGainSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    // Shows the value in a popup parented to the window, also on hover, hidden again after
    // irGainHoverTimeoutMs.
    irGainSlider.setPopupDisplayEnabled (true, true, this, irGainHoverTimeoutMs);
    irGainSlider.setColour (juce::Slider::backgroundColourId, colourOf (irGainBackgroundArgb));
    irGainSlider.setColour (juce::Slider::trackColourId, colourOf (irGainTrackArgb));
    irGainSlider.setColour (juce::Slider::thumbColourId, accent);
    irGainSlider.setBounds (208, 85, 20, 120);
    addAndMakeVisible (irGainSlider);
    irGainAttachment = attach<SliderAttachment> ("irgain", irGainSlider);
    // After the attachment, which installs the parameter's own text.
    irGainSlider.textFromValueFunction = [] (double value) { return "IR Gain: " + juce::String (value, 1) + " dB"; };

    setUpStyledButton (eqButton, "EQ", CustomLookAndFeel::buttonNoBorderStyle);
    eqButton.setBounds (35, 205, 60, 25);
    eqButton.onClick = [this]
    {
        // eqPanel 0 shows the knobs, 1 the post EQ and 2 the decay EQ. Clicking the button of the
        // open panel returns to 0, and from 2 EQ goes to 1.
        link.setEqPanel (link.eqPanel() == 1 ? 0 : 1);
        toggleUIComponents();
    };
    addAndMakeVisible (eqButton);

    setUpStyledButton (decayButton, "Decay", CustomLookAndFeel::buttonNoBorderStyle);
    decayButton.setBounds (eqButton.getBounds().translated (70, 0));
    decayButton.onClick = [this]
    {
        link.setEqPanel (link.eqPanel() == 2 ? 0 : 2);
        toggleUIComponents();
    };
    addAndMakeVisible (decayButton);

    makeInvisible (irFileButton);
    // Takes clicks only; its frame and the IR name are drawn in paintImpulseResponseSection.
    irFileButton.setBounds (15, 275, 177, 25);
    irFileButton.onClick = [this]
    {
        link.setPanelOpen (Panel::browser, ! link.panelOpen (Panel::browser));
        toggleUIComponents();
    };
    addAndMakeVisible (irFileButton);

    setUpLabel (irInfoLabel, {}, 13.0f, greyTextArgb, juce::Justification::centredLeft);
    // The same size as the file button, moved 35 px right and 35 px up to (50, 240), with height
    // 25.
    irInfoLabel.setBounds (irFileButton.getBounds().translated (35, -35).withHeight (25));
    addAndMakeVisible (irInfoLabel);

    setUpStyledButton (trueStereoButton, "TS", CustomLookAndFeel::buttonStyle);
    // Fills the 30 px just left of the info label, on the same row at x 15.
    trueStereoButton.setBounds (irInfoLabel.getBounds().withWidth (30).translated (-35, 0));
    trueStereoButton.onClick = [this] { showTrueStereoMenu(); };
    addAndMakeVisible (trueStereoButton);
}

void VelmorAudioProcessorEditor::createKnobs()
{
    // The rows sit at y 85 and y 160, and the knobs in a row step by 75 px, the same as knobStep.
    const auto firstRow = [] (int x) { return Box (x, 85, knobWidth, knobHeight); };
    const auto secondRow = [] (int x) { return Box (x, 160, knobWidth, knobHeight); };

    lowcutKnob = makeKnob ("irlowcut", "Lowcut", ValueFormat::lowCutHertz, false, firstRow (225));
    highcutKnob = makeKnob ("irhighcut", "Highcut", ValueFormat::highCutHertz, false, firstRow (300));
    stretchKnob = makeKnob ("irstretch", "Stretch", ValueFormat::stretchPercent, true, firstRow (375));
    widthKnob = makeKnob ("width", "Width", ValueFormat::percent, true, firstRow (450));
    predelayKnob = makeKnob ("predelay", "Delay", ValueFormat::delayTime, false, firstRow (525));
    // Shares the predelay knob's slot and shows the parameter's own text; toggleUIComponents keeps
    // one of the two visible from predelayusesync.
    predelaySyncKnob = makeKnob ("predelaysync", "Delay", ValueFormat::parameterText, false, firstRow (525));
    mixKnob = makeKnob ("drywet", "Mix", ValueFormat::dryWet, true, firstRow (600));

    // The cut-slope switches sit on the top right of their knobs.
    const auto onKnobCorner = [] (const Rotary& knob)
    {
        // For the lowcut knob at x 225 (right edge 305) this gives a 25×20 switch at (290, 85).
        return Box (knob.getRight() - slopeButtonOverlap, knob.getY(), slopeButtonWidth, slopeButtonHeight);
    };
    for (auto* button : { &lowcutSlopeButton, &highcutSlopeButton })
    {
        makeInvisible (*button);
        button->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    }
    lowcutSlopeButton.setBounds (onKnobCorner (*lowcutKnob));
    // cycleSlope runs after this click handler returns, and not at all if the window is gone by
    // then.
    lowcutSlopeButton.onClick = [this] { post ([] (auto& window) { window.cycleSlope ("irlowcutslope"); }); };
    addAndMakeVisible (lowcutSlopeButton);
    highcutSlopeButton.setBounds (onKnobCorner (*highcutKnob));
    highcutSlopeButton.onClick = [this] { post ([] (auto& window) { window.cycleSlope ("irhighcutslope"); }); };
    addAndMakeVisible (highcutSlopeButton);

    bandsWidget = std::make_unique<BandsWidget> (*this);
    bandsWidget->setBounds (465, 85, 150, 65);
    // Added hidden; toggleUIComponents shows it while bandsPanelShown is set.
    addChildComponent (*bandsWidget);

    sendKnob = makeKnob ("send", "Send", ValueFormat::percent, false, secondRow (225));
    // Send passes true and Reverb false to the same link call; showingSend then decides which
    // offset knob, envelope button and panel are visible.
    sendKnob->onPress = [this] { link.showSendPatternAsync (true); };
    reverbKnob = makeKnob ("reverb", "Reverb", ValueFormat::percent, false, secondRow (300));
    reverbKnob->onPress = [this] { link.showSendPatternAsync (false); };
    // The reverb and send offset knobs share x 375; toggleUIComponents shows one from showingSend
    // and flows the rest of the row on from it.
    revOffsetKnob = makeKnob ("revoffset", "Offset", ValueFormat::percent, true, secondRow (375));
    revOffsetKnob->setTooltip ("Automate this param instead of Reverb");
    sendOffsetKnob = makeKnob ("sendoffset", "Offset", ValueFormat::percent, true, secondRow (375));
    sendOffsetKnob->setTooltip ("Automate this param instead of Send");
    smoothKnob = makeKnob ("smooth", "Smooth", ValueFormat::percent, false, secondRow (450));
    attackKnob = makeKnob ("attack", "Attack", ValueFormat::percent, false, secondRow (525));
    releaseKnob = makeKnob ("release", "Release", ValueFormat::percent, false, secondRow (600));
    tensionKnob = makeKnob ("tension", "Tension", ValueFormat::percent, true, secondRow (675));
    // Shares the tension knob's slot; toggleUIComponents repositions all three tension knobs after
    // the smooth knobs.
    tensionAttackKnob = makeKnob ("tensionatk", "TAtk", ValueFormat::percent, true, secondRow (675));
    tensionReleaseKnob = makeKnob ("tensionrel", "TRel", ValueFormat::percent, true, secondRow (750));

    makeInvisible (predelaySyncButton);
    predelaySyncButton.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    // On the predelay knob's corner, at (590, 85). The note glyph for it is drawn in
    // paintEditGlyphs.
    predelaySyncButton.setBounds (onKnobCorner (*predelayKnob));
    predelaySyncButton.onClick = [this] { post ([] (auto& window) { window.toggleParameter ("predelayusesync"); }); };
    addAndMakeVisible (predelaySyncButton);
}

void VelmorAudioProcessorEditor::createPanels()
{
    audioWidget = std::make_unique<AudioWidget> (link, velmor.parameters);
    // Spans x 225 to 725 at first; resized clamps its width so it ends rightMargin from the edge.
    audioWidget->setBounds (225, 85, 500, 150);
    addAndMakeVisible (*audioWidget);

    // false builds the reverb panel and true the send panel. Both overlap in one slot, and resized
    // gives the reverb panel the send panel's bounds.
    reverbEnvelopeWidget = std::make_unique<EnvelopeWidget> (link, velmor.parameters, false, envelopeWidgetLayoutWidth);
    reverbEnvelopeWidget->setBounds (300, 81, 325, 153);
    addAndMakeVisible (*reverbEnvelopeWidget);

    sendEnvelopeWidget = std::make_unique<EnvelopeWidget> (link, velmor.parameters, true, envelopeWidgetLayoutWidth);
    sendEnvelopeWidget->setBounds (300, 80, 325, 155);
    addAndMakeVisible (*sendEnvelopeWidget);
}

void VelmorAudioProcessorEditor::createToolRow()
{
    const auto w = getWidth();
    const auto white = colourOf (whiteArgb);

    setUpStyledButton (paintButton, "Paint", CustomLookAndFeel::buttonStyle);
    paintButton.setBounds (235, 240, 75, 25);
    paintButton.onClick = [this]
    {
        const auto mode = link.editMode();
        // Modes seen here are 0, 1, 2 and 3. Paint turns off when it is on (1) or when mode 2 was
        // entered from it; otherwise it turns on. For example, mode 2 entered from 3 goes to 1.
        link.setEditModeAsync ((mode == 2 && link.previousEditMode() == 1) || mode == 1 ? 0 : 1);
    };
    addAndMakeVisible (paintButton);

    setUpStyledButton (seqButton, "Seq", CustomLookAndFeel::buttonStyle);
    seqButton.setBounds (320, 240, 75, 25);
    seqButton.onClick = [this]
    {
        const auto mode = link.editMode();
        // The same rule as Paint, keyed on mode 3.
        link.setEditModeAsync ((mode == 2 && link.previousEditMode() == 3) || mode == 3 ? 0 : 3);
    };
    addAndMakeVisible (seqButton);

    pointModeBox.setTooltip ("Point mode\nRight click points to change mode");
    pointModeBox.addSectionHeading ("Point Mode");
    int id = 1;
    for (const auto* name : pointModeNames)
        pointModeBox.addItem (name, id++);
    // No notification, so setting the starting selection posts no applyPointMode.
    pointModeBox.setSelectedId (link.pointMode() + 1, juce::dontSendNotification);
    pointModeBox.setBounds (436, 240, 75, 25);
    pointModeBox.onChange = [this] { post ([] (auto& window) { window.applyPointMode(); }); };
    addAndMakeVisible (pointModeBox);

    continuousButton.setTooltip ("Toggle continuous play");
    continuousButton.setColour (juce::TextButton::buttonColourId, colourOf (transparentWhiteArgb));
    continuousButton.setColour (juce::ComboBox::outlineColourId, colourOf (transparentWhiteArgb));
    continuousButton.setBounds (521, 240, 25, 25);
    continuousButton.onClick = [this] { post ([] (auto& window) { window.toggleContinuousPlay(); }); };
    addAndMakeVisible (continuousButton);

    // Shared by both envelope buttons, so the one panel state serves the reverb and send views
    // alike.
    const auto toggleEnvelopePanel = [this]
    {
        const auto open = ! link.panelOpen (Panel::envelope);
        link.setPanelOpen (Panel::envelope, open);
        if (open)
            link.setPanelOpen (Panel::audio, false);
        toggleUIComponents();
    };

    setUpStyledButton (reverbEnvelopeButton, "Envelope", CustomLookAndFeel::buttonStyle);
    // White in both states, with only the text colour changing, so the on state reads as dark text
    // on white.
    reverbEnvelopeButton.setColour (juce::TextButton::buttonColourId, white);
    reverbEnvelopeButton.setColour (juce::TextButton::buttonOnColourId, white);
    reverbEnvelopeButton.setColour (juce::TextButton::textColourOnId, colourOf (backgroundArgb));
    reverbEnvelopeButton.setColour (juce::TextButton::textColourOffId, white);
    // Both envelope buttons share this slot; only the one for the current view is visible.
    reverbEnvelopeButton.setBounds (w - 105, 240, 90, 25);
    reverbEnvelopeButton.onClick = toggleEnvelopePanel;
    addAndMakeVisible (reverbEnvelopeButton);

    makeInvisible (reverbEnvelopeOnButton);
    reverbEnvelopeOnButton.setBounds (w - 140, 240, 25, 25);
    reverbEnvelopeOnButton.onClick = [this] { post ([] (auto& window) { window.toggleParameter ("revenvon"); }); };
    addAndMakeVisible (reverbEnvelopeOnButton);

    setUpStyledButton (sendEnvelopeButton, "Envelope", CustomLookAndFeel::buttonStyle);
    sendEnvelopeButton.setBounds (w - 105, 240, 90, 25);
    sendEnvelopeButton.onClick = toggleEnvelopePanel;
    addAndMakeVisible (sendEnvelopeButton);

    makeInvisible (sendEnvelopeOnButton);
    sendEnvelopeOnButton.setBounds (w - 140, 240, 25, 25);
    sendEnvelopeOnButton.onClick = [this] { post ([] (auto& window) { window.toggleParameter ("sendenvon"); }); };
    addAndMakeVisible (sendEnvelopeOnButton);

    snapButton.setTooltip ("Toggle snap by using ctrl key");
    setUpStyledButton (snapButton, "Snap", CustomLookAndFeel::buttonStyle);
    // The button toggles itself; the attachment carries that state to the "snap" parameter.
    snapButton.setClickingTogglesState (true);
    snapButton.setBounds (w - 75, 275, 60, 25);
    addAndMakeVisible (snapButton);
    snapAttachment = attach<ButtonAttachment> ("snap", snapButton);

    gridSelector = std::make_unique<GridSelector> (link, velmor.parameters, false);
    gridSelector->setTooltip ("Grid size can also be set using mouse wheel on view");
    gridSelector->setBounds (w - 135, 275, 50, 25);
    addAndMakeVisible (*gridSelector);

    makeInvisible (rotateRightButton);
    // The rotate, redo and undo buttons and the grid selector are placed from the current width;
    // resized moves them by however far the snap button moves.
    rotateRightButton.setBounds (w - 170, 275, 20, 25);
    rotateRightButton.onClick = [this] { post ([] (auto& window) { window.rotateRightAsync(); }); };
    addAndMakeVisible (rotateRightButton);

    makeInvisible (rotateLeftButton);
    rotateLeftButton.setBounds (w - 195, 275, 20, 25);
    rotateLeftButton.onClick = [this] { post ([] (auto& window) { window.rotateLeftAsync(); }); };
    addAndMakeVisible (rotateLeftButton);

    setUpStyledButton (redoButton, "redo", CustomLookAndFeel::buttonStyle);
    // The text is set but never seen: the button draws nothing, and paintEditGlyphs draws its
    // arrow.
    makeInvisible (redoButton);
    redoButton.setBounds (w - 225, 275, 20, 25);
    redoButton.onClick = [this] { post ([] (auto& window) { window.redoAsync(); }); };
    addAndMakeVisible (redoButton);

    setUpStyledButton (undoButton, "undo", CustomLookAndFeel::buttonStyle);
    makeInvisible (undoButton);
    undoButton.setBounds (w - 260, 275, 20, 25);
    undoButton.onClick = [this] { post ([] (auto& window) { window.undoAsync(); }); };
    addAndMakeVisible (undoButton);
}

void VelmorAudioProcessorEditor::createPatternEditor()
{
    const auto w = getWidth(), h = getHeight();

    paintToolWidget = std::make_unique<PaintToolWidget> (link);
    paintToolWidget->setBounds (15, 310, 660, 40);
    addAndMakeVisible (*paintToolWidget);

    sequencerWidget = std::make_unique<SequencerWidget> (link, velmor.parameters);
    sequencerWidget->setBounds (10, 360, 665, 60);
    addAndMakeVisible (*sequencerWidget);

    view = std::make_unique<View> (link, velmor.parameters);
    // Starts 410 px down and reaches the bottom; toggleUIComponents moves its top to follow the
    // palette and sequencer rows.
    view->setBounds (0, 410, w, h - 410);
    addAndMakeVisible (*view);
    // What the panels edit comes after a gesture under way in the view, as the window's own actions do.
    sequencerWidget->beforeEdit = settingsButton->beforeEdit = [this] { view->endGestureBeforeEdit(); };

    // The callback toggles the browser panel, the same as the IR file button.
    fileSelector = std::make_unique<FileSelector> (link, [this]
    {
        link.setPanelOpen (Panel::browser, ! link.panelOpen (Panel::browser));
        toggleUIComponents();
    });
    // Covers the view minus its top 15 px, so the strip above stays clear while the browser is
    // open.
    fileSelector->setBounds (view->getBounds().withTrimmedTop (fileSelectorTopInset));
    addAndMakeVisible (*fileSelector);
}

void VelmorAudioProcessorEditor::createOverlays()
{
    setUpLabel (latencyLabel, "Plugin latency has changed, restart playback", 16.0f, accentArgb,
                juce::Justification::centred);
    latencyLabel.setColour (juce::Label::backgroundColourId, colourOf (latencyBackgroundArgb));
    // A first placement; resized recentres it on the view and keeps it latencyBottomMargin above
    // the bottom edge.
    latencyLabel.setBounds (view->getX() + view->getWidth() / 2 - 200, 605, 300, 25);
    addAndMakeVisible (latencyLabel);

    // Covers the whole window, hidden until the settings button's onAbout shows it.
    about = std::make_unique<About> (About::velmorContent());
    addAndMakeVisible (*about);
    about->setBounds (getLocalBounds());
    about->setVisible (false);

    // Where the cut knobs and the level knobs stand: the EQ panel takes their place.
    const Box eqBounds (15, lowcutKnob->getY(), highcutKnob->getRight() - 15,
                        reverbKnob->getBottom() - highcutKnob->getY());
    // Index 0 is shown for eqPanel 1 and index 1 for eqPanel 2. Both get the region computed
    // above, (15, 85, 365, 140) with the knob positions used here.
    postEQWidget = std::make_unique<EQWidget> (*this, 0);
    postEQWidget->setBounds (eqBounds);
    addChildComponent (*postEQWidget);
    decayEQWidget = std::make_unique<EQWidget> (*this, 1);
    decayEQWidget->setBounds (eqBounds);
    addChildComponent (*decayEQWidget);
}

//============================================================================== layout

void VelmorAudioProcessorEditor::resized()
{
    // setSize in the constructor calls this before any child exists; without the guard the pointer
    // members would be dereferenced while still null.
    if (! initialised)
        return;

    const auto w = getWidth(), h = getHeight();

    settingsButton->setTopLeftPosition (w - rightMargin - settingsButton->getWidth(), settingsButton->getY());
    // Kept 10 px left of the settings button, so it follows the button when the width changes.
    viewportButton.setBounds (settingsButton->getBounds().translated (-settingsButton->getWidth() - 10, 0));

    // The left edge stays put unless it would pass the right margin, and the width never goes
    // negative. At width 700 it spans x 225 with width 460.
    audioWidget->setBounds (std::min (audioWidget->getX(), w - rightMargin), audioWidget->getY(),
                            std::max (0, w - rightMargin - audioWidget->getX()), audioWidget->getHeight());
    about->setBounds (getLocalBounds());

    // The envelope panels reach past the right edge, so their frame shows only on the left.
    sendEnvelopeWidget->setTopLeftPosition (w - sendEnvelopeWidget->getWidth() + envelopeWidgetOverhang,
                                            sendEnvelopeWidget->getY());
    // The reverb panel is given the send panel's bounds, so both sit in exactly the same place.
    reverbEnvelopeWidget->setBounds (sendEnvelopeWidget->getBounds());

    const auto alignRight = [w] (juce::Component& c) { c.setTopLeftPosition (w - rightMargin - c.getWidth(), c.getY()); };
    alignRight (bandsButton);
    alignRight (*bandsWidget);
    alignRight (sendEnvelopeButton);
    alignRight (reverbEnvelopeButton);
    reverbEnvelopeOnButton.setTopLeftPosition (reverbEnvelopeButton.getX() - reverbEnvelopeOnButton.getWidth() - 10,
                                               reverbEnvelopeOnButton.getY());
    sendEnvelopeOnButton.setTopLeftPosition (sendEnvelopeButton.getX() - sendEnvelopeOnButton.getWidth() - 10,
                                             sendEnvelopeOnButton.getY());

    // The snap group keeps its spacing to the right edge.
    const auto snapX = snapButton.getX();
    // The shift is measured from where the button was before. Each resize moves the group by the
    // change since the last one: widening by 100 px moves them all 100 px right.
    alignRight (snapButton);
    const auto moved = snapButton.getX() - snapX;
    for (juce::Component* c : { (juce::Component*) gridSelector.get(), (juce::Component*) &rotateLeftButton,
                                (juce::Component*) &rotateRightButton, (juce::Component*) &redoButton,
                                (juce::Component*) &undoButton })
        c->setTopLeftPosition (c->getX() + moved, c->getY());

    // The view keeps its top, set by toggleUIComponents, and fills the rest of the width and
    // height.
    view->setBounds (view->getX(), view->getY(), std::max (0, w), std::max (0, h - view->getY()));
    fileSelector->setBounds (view->getX(), view->getY() + fileSelectorTopInset, view->getWidth(),
                             std::max (0, view->getHeight() - fileSelectorTopInset));
    // Leaves rightMargin on each side of the sequencer.
    sequencerWidget->setSize (std::max (0, w - 2 * rightMargin), sequencerWidget->getHeight());
    latencyLabel.setTopLeftPosition (view->getX() + view->getWidth() / 2 - latencyLabel.getWidth() / 2,
                                     h - latencyLabel.getHeight() - latencyBottomMargin);

    // The link keeps the size, which the constructor reads back for the next window.
    link.setWindowSize (w, h);
}

void VelmorAudioProcessorEditor::toggleUIComponents()
{
    // The plain value, truncated to compare with the processor's trigger constants.
    const auto trigger = (int) plainValue ("trigger");
    const auto sendView = link.showingSend();
    const auto eqPanel = link.eqPanel();

    const auto current = link.currentPatternIndex();
    // Skips out-of-range indices. Setting one button of the radio group on turns the others off.
    if (juce::isPositiveAndBelow (current, (int) patternButtons.size()))
        patternButtons[(size_t) current]->setToggleState (true, juce::dontSendNotification);

    revOffsetKnob->setVisible (! sendView);
    sendOffsetKnob->setVisible (sendView);

    const auto predelaySynced = plainValue ("predelayusesync") != 0.0f;
    predelaySyncKnob->setVisible (predelaySynced);
    predelayKnob->setVisible (! predelaySynced);

    for (auto id : { juce::ComboBox::arrowColourId, juce::ComboBox::textColourId, juce::ComboBox::outlineColourId })
        triggerBox.setColour (id, triggerColour (trigger));

    const auto audioTrigger = trigger == VelmorAudioProcessor::triggerAudio;
    algoBox.setVisible (audioTrigger);
    audioPanelButton.setVisible (audioTrigger);
    // The audio panel cannot stay open once its button is hidden because the trigger is no longer
    // audio.
    if (! audioPanelButton.isVisible())
        link.setPanelOpen (Panel::audio, false);
    continuousButton.setVisible (trigger == VelmorAudioProcessor::triggerMidi || audioTrigger);
    // Sync value 0, the first entry of the sync box, shows the rate dial.
    rateDial->setVisible ((int) plainValue ("sync") == 0);

    // The top row closes up where the rate dial is hidden.
    triggerLabel.setTopLeftPosition (rateDial->isVisible() ? rateDial->getRight() + 5 : syncBox.getRight() + 10,
                                     triggerLabel.getY());
    // The row flows from the trigger label. With the rate dial shown the label starts at 270, the
    // trigger box at 340, the algorithm box at 425 and the panel button at 510.
    triggerBox.setTopLeftPosition (triggerLabel.getRight() + 10, triggerBox.getY());
    algoBox.setTopLeftPosition (triggerBox.getRight() + 10, algoBox.getY());
    audioPanelButton.setTopLeftPosition (algoBox.getRight() + 10, audioPanelButton.getY());

    const auto dualTension = link.dualTension();
    tensionKnob->setVisible (! dualTension);
    tensionAttackKnob->setVisible (dualTension);
    tensionReleaseKnob->setVisible (dualTension);

    // The second knob row flows on from the offset knob.
    auto x = revOffsetKnob->getX() + knobStep;
    // With the offset knob at x 375 the row starts at 450.
    const auto y = revOffsetKnob->getY();
    const auto dualSmooth = link.dualSmooth();
    smoothKnob->setVisible (! dualSmooth);
    attackKnob->setVisible (dualSmooth);
    releaseKnob->setVisible (dualSmooth);
    // Dual: attack at 450, release at 525 and tension at 600. Single: smooth at 450 and tension at
    // 525.
    if (dualSmooth)
    {
        attackKnob->setTopLeftPosition (x, y);
        releaseKnob->setTopLeftPosition (x + knobStep, y);
        x += 2 * knobStep;
    }
    else
    {
        smoothKnob->setTopLeftPosition (x, y);
        x += knobStep;
    }
    tensionKnob->setTopLeftPosition (x, y);
    tensionAttackKnob->setTopLeftPosition (x, y);
    // All three tension knobs are placed even when hidden, so switching modes needs no further
    // layout.
    tensionReleaseKnob->setTopLeftPosition (x + knobStep, y);

    audioWidget->setVisible (link.panelOpen (Panel::audio));
    // The audio widget's buttons are refreshed on every pass.
    audioWidget->updateButtons();
    latencyLabel.setVisible (link.latencyChanged());

    paintToolWidget->setVisible (link.paintPaletteShown());
    sequencerWidget->setVisible (link.sequencerControlsShown());
    // Placed 10 px under the palette when it shows, for example y 360 under a palette at 310–350;
    // otherwise it takes the palette's y.
    sequencerWidget->setBounds (sequencerWidget->getX(),
                                paintToolWidget->isVisible() ? paintToolWidget->getBottom() + 10 : paintToolWidget->getY(),
                                std::max (0, getWidth() - 2 * rightMargin), sequencerWidget->getHeight());
    const auto viewTop = sequencerWidget->isVisible() ? sequencerWidget->getBottom()
                         : paintToolWidget->isVisible() ? paintToolWidget->getBottom()
                                                        : paintToolWidget->getY() - viewTopGap;
    // The bottom stays where it was and only the top moves, so the height is the old bottom minus
    // the new top.
    view->setBounds (view->getX(), viewTop, view->getWidth(), std::max (0, view->getBottom() - viewTop));
    fileSelector->setBounds (view->getBounds().withTrimmedTop (fileSelectorTopInset));

    // The same condition the Paint button's click tests, so the toggle shows what the next click
    // would turn off.
    paintButton.setToggleState (link.editMode() == 1 || (link.editMode() == 2 && link.previousEditMode() == 1),
                                juce::dontSendNotification);
    // Follows the sequencer's active state, not the edit mode.
    seqButton.setToggleState (link.sequencer().isActive(), juce::dontSendNotification);
    paintToolWidget->refresh();

    reverbEnvelopeButton.setVisible (! sendView);
    reverbEnvelopeOnButton.setVisible (! sendView);
    sendEnvelopeButton.setVisible (sendView);
    sendEnvelopeOnButton.setVisible (sendView);
    const auto envelopePanelOpen = link.panelOpen (Panel::envelope);
    reverbEnvelopeButton.setToggleState (envelopePanelOpen, juce::dontSendNotification);
    sendEnvelopeButton.setToggleState (envelopePanelOpen, juce::dontSendNotification);
    // The panel shown is the one for the current view, and only while the shared envelope panel
    // flag is set.
    reverbEnvelopeWidget->setVisible (envelopePanelOpen && ! sendView);
    sendEnvelopeWidget->setVisible (envelopePanelOpen && sendView);
    reverbEnvelopeWidget->updateButtons();
    sendEnvelopeWidget->updateButtons();

    fileSelector->setVisible (link.panelOpen (Panel::browser));
    const auto response = link.response();
    // With no response loaded the info label is emptied.
    irInfoLabel.setText (response != nullptr ? summariseImpulseResponse (*response) : juce::String(),
                         juce::dontSendNotification);

    // Without the pattern editor the window shrinks to the controls and keeps that height.
    const auto collapsed = plainValue ("showviewport") == 0.0f && link.editMode() == 0 && ! fileSelector->isVisible();
    // Collapsed only when the viewport parameter is off, the edit mode is 0 and the browser is
    // closed.
    view->setVisible (! collapsed);
    if (collapsed)
    {
        // Snap bottom 300 plus 15 gives 315. With equal minimum and maximum heights the host
        // cannot stretch the window.
        const auto height = snapButton.getBottom() + collapsedBottomMargin;
        setResizeLimits (minWidth, height, maxWidth, height);
        setBounds (getX(), getY(), getWidth(), height);
    }
    else
    {
        setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
        // Restores the full limits and grows the window back to at least minHeight; setBounds
        // calls resized, which refits the view.
        setBounds (getX(), getY(), getWidth(), std::max (minHeight, getHeight()));
    }

    postEQWidget->setVisible (eqPanel == 1);
    decayEQWidget->setVisible (eqPanel == 2);
    eqButton.setToggleState (eqPanel == 1, juce::dontSendNotification);
    decayButton.setToggleState (eqPanel == 2, juce::dontSendNotification);
    // These sit where the EQ panels go, so they show only while no EQ panel is open. The lowcut
    // slope switch is not in this list.
    for (juce::Component* c : { (juce::Component*) lowcutKnob.get(), (juce::Component*) highcutKnob.get(),
                                (juce::Component*) sendKnob.get(), (juce::Component*) reverbKnob.get(),
                                (juce::Component*) irDisplay.get(), (juce::Component*) &highcutSlopeButton })
        c->setVisible (eqPanel == 0);
    // Hidden only for the decay EQ; the post EQ panel leaves the gain slider visible.
    irGainSlider.setVisible (eqPanel != 2);
    bandsWidget->setVisible (link.bandsPanelShown());

    // Offered only for a loaded response that reports true stereo.
    trueStereoButton.setVisible (response != nullptr && response->trueStereo);
    trueStereoButton.setToggleState (plainValue ("tsenabled") != 0.0f, juce::dontSendNotification);

    // The painted glyphs read the same state, so the window repaints after each refresh.
    repaint();
}

//============================================================================== updates

void VelmorAudioProcessorEditor::parameterChanged (const juce::String&, float)
{
    // This can be called from whichever thread changed the parameter, the audio thread included,
    // so it only sets the flag.
    refreshPending = true;
}

void VelmorAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshPending = true;
}

void VelmorAudioProcessorEditor::timerCallback()
{
    // exchange reads and clears in one step, so a change that arrives while toggleUIComponents
    // runs sets the flag again for the next tick.
    if (refreshPending.exchange (false))
        toggleUIComponents();
}

//============================================================================== actions

float VelmorAudioProcessorEditor::plainValue (const char* parameterID) const
{
    // Returns the plain value. A missing parameter reads as 0, the same as an off switch or the
    // first choice.
    const auto* value = velmor.parameters.getRawParameterValue (parameterID);
    return value != nullptr ? value->load() : 0.0f;
}

void VelmorAudioProcessorEditor::setPlainValueNotifyingHost (const char* parameterID, float value)
{
    // Snaps to a legal value in the parameter's range, then converts to 0–1 for the host. For a
    // 0–2 choice, 1 becomes 0.5.
    if (auto* parameter = velmor.parameters.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value)));
}

void VelmorAudioProcessorEditor::post (std::function<void (VelmorAudioProcessorEditor&)> job)
{
    // The SafePointer is nulled when the window is deleted, so a job queued just before closing is
    // skipped.
    juce::MessageManager::callAsync ([window = juce::Component::SafePointer<VelmorAudioProcessorEditor> (this), job]
    {
        if (window != nullptr)
            job (*window);
    });
}

void VelmorAudioProcessorEditor::toggleParameter (const char* parameterID)
{
    // Any non-zero value counts as on and becomes 0; 0 becomes 1. The layout is refreshed at once
    // rather than waiting for the timer.
    setPlainValueNotifyingHost (parameterID, plainValue (parameterID) != 0.0f ? 0.0f : 1.0f);
    toggleUIComponents();
}

// The values 0, 1 and 2 stand for 6, 12 and 24 dB per octave.
void VelmorAudioProcessorEditor::cycleSlope (const char* parameterID)
{
    // Steps 0 → 1 → 2 → 0. From 2, (2 + 1) % 3 gives 0.
    setPlainValueNotifyingHost (parameterID, (float) (((int) plainValue (parameterID) + 1) % 3));
    toggleUIComponents();
}

void VelmorAudioProcessorEditor::toggleContinuousPlay()
{
    link.setAlwaysPlaying (! link.alwaysPlaying());
    // Only a repaint is needed: the play or pause glyph is the only thing showing this state.
    repaint();
}

void VelmorAudioProcessorEditor::applyPointMode()
{
    // Nothing selected (id 0) leaves the mode alone.
    const auto id = pointModeBox.getSelectedId();
    if (id > 0)
        link.setPointMode (id - 1);
}

void VelmorAudioProcessorEditor::undoAsync()
{
    stepHistory (false);
}

void VelmorAudioProcessorEditor::redoAsync()
{
    stepHistory (true);
}

void VelmorAudioProcessorEditor::stepHistory (bool forward)
{
    // A gesture under way is a step of its own, before the one this steps through.
    view->endGestureBeforeEdit();
    // In mode 3 the sequencer has its own history. Any other mode steps through the shown
    // pattern's history.
    if (link.editMode() == 3)
    {
        if (forward)
            link.redoSequencer();
        else
            link.undoSequencer();
    }
    else
    {
        auto& pattern = link.shownPattern();
        if (forward)
            pattern.redo();
        else
            pattern.undo();
        // Whether or not a step was restored, the engine takes the edited pattern up again.
        link.markPatternsEdited();
    }
    // The undo and redo arrows change colour with what is left to step through.
    repaint();
}

void VelmorAudioProcessorEditor::rotateLeftAsync()
{
    rotate (-1.0);
}

void VelmorAudioProcessorEditor::rotateRightAsync()
{
    rotate (1.0);
}

void VelmorAudioProcessorEditor::rotate (double direction)
{
    // A gesture under way is a step of its own, before the rotation's.
    view->endGestureBeforeEdit();
    // In mode 3 the sequencer cells rotate, and the pattern is left alone.
    if (link.editMode() == 3)
    {
        if (direction < 0.0)
            link.rotateSequencerCells (false);
        else
            link.rotateSequencerCells (true);
        return;
    }

    auto& pattern = link.shownPattern();
    // Copied before the rotation, so recordEdit receives the points as they were.
    auto before = pattern.getPointsCopy();
    // Moves by one grid cell's share: with 16 cells a step is ±0.0625.
    pattern.rotate (direction / link.gridCells());
    // Rebuilds the segments from the moved points before the edit is recorded.
    pattern.buildSegments();
    link.recordEdit (pattern, std::move (before));
}

juce::PopupMenu VelmorAudioProcessorEditor::buildTrueStereoMenu() const
{
    const auto enabled = plainValue ("tsenabled") != 0.0f;
    juce::PopupMenu menu;
    menu.addSectionHeader ("True Stereo");
    // IDs 1 and 2 are what handleTrueStereoMenuResult tests, and the current state is ticked.
    menu.addItem (1, "On", true, enabled);
    menu.addItem (2, "Off", true, ! enabled);
    return menu;
}

void VelmorAudioProcessorEditor::showTrueStereoMenu()
{
    // Opens at the TS button's bottom-left corner, converted to screen coordinates; the result
    // arrives in the callback.
    showPopupMenuAt (buildTrueStereoMenu(), *this, localPointToGlobal (trueStereoButton.getBounds().getBottomLeft()),
                     [this] (int result) { handleTrueStereoMenuResult (result); });
}

void VelmorAudioProcessorEditor::handleTrueStereoMenuResult (int result)
{
    // 0, a dismissed menu, and any other ID leave the parameter alone.
    if (result == 1 || result == 2)
        setPlainValueNotifyingHost ("tsenabled", result == 1 ? 1.0f : 0.0f);
}

//============================================================================== painting

bool VelmorAudioProcessorEditor::canUndo() const
{
    // Uses the same mode-3 split as stepHistory, so the arrow colour matches what a click would
    // step through.
    if (link.editMode() == 3)
        return ! link.sequencer().getUndoSteps().empty();
    return ! link.shownPattern().getUndoSteps().empty();
}

bool VelmorAudioProcessorEditor::canRedo() const
{
    if (link.editMode() == 3)
        return ! link.sequencer().getRedoSteps().empty();
    return ! link.shownPattern().getRedoSteps().empty();
}

void VelmorAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    g.fillAll (colourOf (backgroundArgb));

    // A shadow under the tool row, over the pattern editor.
    const auto shadowTop = (float) (link.editMode() == 3 ? sequencerWidget->getBottom() : view->getY()) + 10.0f;
    // Skipped when the window is shorter than minHeight, as in the collapsed layout.
    if (getHeight() >= minHeight)
    {
        g.setGradientFill (juce::ColourGradient (colourOf (shadowTopArgb), 0.0f, shadowTop, juce::Colours::transparentBlack,
                                                 0.0f, shadowTop + shadowHeight, false));
        g.fillRect (0.0f, shadowTop, w, shadowHeight);
    }

    g.setColour (colourOf (inactiveArgb));
    // A ring with a centre dot in the gap between the Seq button (ending at 395) and the
    // point-mode box (starting at 436).
    g.drawEllipse (405.0f, 242.0f, 21.0f, 21.0f, 1.0f);
    g.fillEllipse (413.0f, 250.0f, 5.0f, 5.0f);

    // Under the knob whose pattern is edited.
    if (link.eqPanel() == 0)
    {
        const auto sendView = link.showingSend();
        const auto knob = (sendView ? sendKnob : reverbKnob)->getBounds().toFloat();
        // For a 65 px knob, t is 50, which gives a 64×19 mark from (233.5, 208.5) under the reverb
        // knob at (225, 160).
        const auto t = std::min (knob.getHeight(), 50.0f);
        g.setColour ((sendView ? colourOf (accentArgb) : juce::Colours::white).withAlpha ((juce::uint8) editedPatternMarkAlpha));
        g.fillRoundedRectangle (knob.getX() + 8.5f, knob.getY() + t - 1.5f, std::max (0.0f, knob.getWidth() - 16.0f),
                                std::max (0.0f, knob.getHeight() - t + 4.0f), cornerSize);
    }

    // The helpers run after the background, shadow and mark, so their glyphs are drawn over them;
    // children paint over all of this.
    paintTriggerGlyphs (g);
    paintEditGlyphs (g);
    paintImpulseResponseSection (g);
    paintBandsMap (g);
}

void VelmorAudioProcessorEditor::paintTriggerGlyphs (juce::Graphics& g) const
{
    const auto trigger = (int) plainValue ("trigger");
    if (trigger == VelmorAudioProcessor::triggerMidi || trigger == VelmorAudioProcessor::triggerAudio)
    {
        const auto b = continuousButton.getBounds();
        // A 5 px inset on each side, so a 25 px button leaves a 15 px square.
        const auto innerW = std::max (0, b.getWidth() - 10), innerH = std::max (0, b.getHeight() - 10);
        if (link.alwaysPlaying())
        {
            // The two pause bars hug opposite edges of the inner square: for 15 px, 5 px bars at x
            // + 5 and x + 15.
            const auto barW = std::min (5, innerW);
            g.setColour (colourOf (continuousPauseArgb));
            g.fillRect (b.getX() + 5, b.getY() + 5, barW, innerH);
            g.fillRect (b.getX() + 5 + innerW - barW, b.getY() + 5, barW, innerH);
        }
        else
        {
            juce::Path play;
            // A right-pointing triangle in the inner square's local space, moved to the button by
            // the transform.
            play.addTriangle (0.0f, 0.0f, 0.0f, (float) innerH, (float) innerW, (float) innerH / 2.0f);
            g.setColour (colourOf (continuousPlayArgb));
            g.fillPath (play, juce::AffineTransform::translation ((float) b.getX() + 5.0f, (float) b.getY() + 5.0f));
        }
    }

    if (audioPanelButton.isVisible())
    {
        const auto r = audioPanelButton.getBounds();
        const auto yellow = colourOf (audioTriggerArgb), dark = colourOf (backgroundArgb);
        // An open panel inverts the icon: a filled rounded box with the dark icon, instead of the
        // yellow icon on the background.
        if (link.panelOpen (Panel::audio))
        {
            g.setColour (yellow);
            g.fillRoundedRectangle (r.toFloat(), cornerSize);
            drawDotCircleIcon (g, r, (float) iconRadius, dark, yellow);
        }
        else
        {
            drawDotCircleIcon (g, r, (float) iconRadius, yellow, dark);
        }
    }
}

void VelmorAudioProcessorEditor::paintEditGlyphs (juce::Graphics& g) const
{
    const auto accent = colourOf (accentArgb), inactive = colourOf (inactiveArgb);

    g.setColour (accent);
    const auto left = rotateLeftButton.getBounds().toFloat().getCentre();
    juce::Path leftTriangle;
    // 10 px triangles centred in the rotate buttons, pointing left and right.
    leftTriangle.addTriangle (left.x - 5.0f, left.y, left.x + 5.0f, left.y - 5.0f, left.x + 5.0f, left.y + 5.0f);
    g.fillPath (leftTriangle);
    const auto right = rotateRightButton.getBounds().toFloat().getCentre();
    juce::Path rightTriangle;
    rightTriangle.addTriangle (right.x - 5.0f, right.y - 5.0f, right.x - 5.0f, right.y + 5.0f, right.x + 5.0f, right.y);
    g.fillPath (rightTriangle);

    // Greyed when there is nothing to step through, judged by canUndo and canRedo.
    drawArrowIcon (g, undoButton.getBounds().toFloat(), true, canUndo() ? accent : inactive);
    drawArrowIcon (g, redoButton.getBounds().toFloat(), false, canRedo() ? accent : inactive);

    const auto sendView = link.showingSend();
    if (link.panelOpen (Panel::envelope))
    {
        const auto b = reverbEnvelopeButton.getBounds();
        g.setColour (sendView ? accent : juce::Colours::white);
        // For the button at y 240 this fills y 190 to 255. It is drawn before the children, so the
        // button itself lies on top.
        g.fillRect (b.getX(), b.getY() - 50, b.getWidth(), b.getHeight() + 40);
    }
    const auto& onButton = sendView ? sendEnvelopeOnButton : reverbEnvelopeOnButton;
    const auto on = plainValue (sendView ? "sendenvon" : "revenvon") != 0.0f;
    // Shows the on state of the envelope for the current view only.
    drawArcArrowIcon (g, onButton.getBounds().toFloat().translated (0.5f, 0.5f), on ? accent : inactive);

    g.setColour (accent);
    g.setFont (CustomLookAndFeel::getFont (slopeFontHeight));
    g.drawFittedText (slopeText (plainValue ("irlowcutslope")), lowcutSlopeButton.getBounds().translated (2, 0),
                      juce::Justification::centredLeft, 1, 1.0f);
    // The lowcut label is always drawn; the highcut one only while its switch is visible, since an
    // EQ panel hides that switch.
    if (highcutSlopeButton.isVisible())
        g.drawFittedText (slopeText (plainValue ("irhighcutslope")), highcutSlopeButton.getBounds().translated (2, 0),
                          juce::Justification::centredLeft, 1, 1.0f);

    // A note: the pre-delay follows the tempo.
    const auto b = predelaySyncButton.getBounds().toFloat();
    // For the switch at (590, 85, 25×20): cx 602.5 and bottom 101, a dot at (596.5, 95) and a stem
    // from y 98 up to 88.
    const auto cx = b.getX() + b.getWidth() / 2.0f, bottom = b.getY() + std::max (0.0f, b.getHeight() - 4.0f);
    g.setColour (plainValue ("predelayusesync") != 0.0f ? accent : inactive);
    g.fillEllipse (cx - 6.0f, bottom - 6.0f, 6.0f, 6.0f);
    g.drawLine (cx, bottom - 3.0f, cx, b.getY() + 3.0f, 1.0f);

    const auto v = viewportButton.getBounds().toFloat();
    // The icon is inset 7 px, leaving 11×11 of a 25×25 button, and its direction follows
    // "showviewport".
    drawViewIcon (g, { v.getX() + 7.0f, v.getY() + 7.0f, std::max (0.0f, v.getWidth() - 14.0f), std::max (0.0f, v.getHeight() - 14.0f) },
                  plainValue ("showviewport") != 0.0f ? GlyphDirection::down : GlyphDirection::up, accent);
}

void VelmorAudioProcessorEditor::paintImpulseResponseSection (juce::Graphics& g) const
{
    const auto accent = colourOf (accentArgb);
    const auto b = irFileButton.getBounds();
    g.setColour (accent);
    const auto browserOpen = link.panelOpen (Panel::browser);
    // Filled with the accent while the browser is open, otherwise outlined. The name takes the
    // background colour or the accent to match, on up to two lines.
    if (browserOpen)
        g.fillRoundedRectangle (b.toFloat().withY ((float) b.getY() - 3.0f).withHeight ((float) b.getHeight() + 6.0f), cornerSize);
    else
        g.drawRoundedRectangle ((float) b.getX() + 0.5f, (float) b.getY() - 2.5f, (float) b.getWidth() - 1.0f,
                                (float) b.getHeight() + 5.0f, cornerSize, 1.0f);

    const auto response = link.response();
    g.setColour (browserOpen ? colourOf (backgroundArgb) : accent);
    g.setFont (CustomLookAndFeel::getFont (irNameFontHeight));
    g.drawFittedText (response != nullptr ? response->name : juce::String(),
                      { b.getX() + 5, b.getY() - 1, b.getWidth() - 10, b.getHeight() + 2 }, juce::Justification::centred, 2, 1.0f);
}

void VelmorAudioProcessorEditor::paintBandsMap (juce::Graphics& g) const
{
    const auto b = bandsButton.getBounds().toFloat();
    if (link.bandsPanelShown())
    {
        g.setColour (colourOf (accentArgb));
        // A 2 px accent ring shows when the bands panel is open, left around the dark fill drawn
        // next.
        g.fillRoundedRectangle (b.expanded (2.0f), cornerSize);
    }
    g.setColour (colourOf (backgroundArgb));
    g.fillRoundedRectangle (b, cornerSize);

    // The low and high bands as bars from the edges on a logarithmic axis; the middle stays dark.
    const auto position = [] (float hertz)
    {
        // Maps 20 Hz to 0 and 20 kHz to 1 on a log axis: 200 Hz gives 1/3 and 2 kHz gives 2/3.
        return (std::log (hertz) - std::log (20.0f)) / (std::log (20000.0f) - std::log (20.0f));
    };
    const auto innerW = std::max (0.0f, b.getWidth() - 6.0f), innerH = std::max (0.0f, b.getHeight() - 6.0f);
    const auto low = position (plainValue ("split_low")), high = position (plainValue ("split_high"));
    g.setColour (colourOf (patternButtonArgb));
    g.fillRect (b.getX() + 3.0f, b.getY() + 3.0f, low * innerW, innerH);
    // The high bar is right-aligned and covers the part above the high split. With innerW 69 and a
    // high split at 2 kHz it is 23 px wide.
    g.fillRect (b.getX() + 3.0f + innerW - (1.0f - high) * innerW, b.getY() + 3.0f, (1.0f - high) * innerW, innerH);
}

// Defined beside the editor so that the engine needs nothing from the editor's folder.
juce::AudioProcessorEditor* VelmorAudioProcessor::createEditor()
{
    // The caller takes ownership of the returned editor.
    return new VelmorAudioProcessorEditor (*this);
}
