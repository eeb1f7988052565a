/*
 * Builds the plugin window once, at a fixed size that changes only through the desktop's global
 * scale factor. The constructor creates every control from the layout tables below and adds them
 * in a set order. toggleUIComponents then sets what is visible from the processor's tab fields and
 * a few parameters. It runs again when a watched parameter changes, when the processor broadcasts
 * a change, or when a tab or equalizer page is chosen. A parameter callback that arrives off the
 * message thread only raises refreshPending, and the 33 ms timer acts on it later. The preset,
 * settings and right-tab menus are built fresh each time they open, and each passes the chosen ID
 * to a handler. Presets are saved through an async file chooser, by way of a temporary file.
 */
#include "tarnel/editor/TarnelAudioProcessorEditor.h"

#include "tarnel/editor/HeaderIcons.h"
#include "tarnel/editor/PanelDrawing.h"

#include "tarnel/engine/FactoryPreset.h"
#include "tarnel/engine/PresetManager.h"

#include "common/controls/ParameterWrite.h"
#include "common/controls/PopupMenuAt.h"
#include "common/controls/PostToComponent.h"
#include "common/controls/ValueText.h"

#include <cmath>

namespace
{
using Editor = TarnelAudioProcessorEditor;

//============================================================================== layout
constexpr int width = Editor::windowWidth, height = Editor::windowHeight;
// Used as both the width and the height of the header buttons and the preset arrows.
constexpr int buttonSize = 25;

const juce::Rectangle<int> aboutBounds { 15, 0, 100, Editor::headerHeight };
const juce::Rectangle<int> settingsBounds { 110, 5, buttonSize, buttonSize };
// Centres the 210-pixel preset box: its x is half the window width less 105.
const juce::Rectangle<int> presetBounds { width / 2 - 105, 6, 210, buttonSize };
const juce::Rectangle<int> outGainBounds { width - 90, 6, 75, buttonSize };
// The meter is 25 pixels wide and ends 15 pixels from the window's right edge.
const juce::Rectangle<int> meterBounds { width - 15 - 25, 45, 25, 300 };
const juce::Rectangle<int> delayViewBounds { 15, 55, 210, 100 };
const juce::Rectangle<int> delayWidgetBounds { 15, 160, 210, 75 };
// The tabs run left to right from the delay view's left edge, 70 pixels each. Index 0 starts at x
// 15, index 1 at x 85 and index 2 at x 155.
constexpr int tabY = 245, tabWidth = 70, tabHeight = 20;
const juce::Rectangle<int> duckMeterBounds { 305, 245, 70, 20 };
const juce::Rectangle<int> mixSliderBounds { 450, 244, 60, 22 };
// The equalizer and lofi pages use this full-height area; the saturation, tape and phaser pages
// use effectBounds, which starts 35 pixels lower.
const juce::Rectangle<int> eqBounds { 525, 45, 210, height - 60 };
const juce::Rectangle<int> effectBounds { 525, 80, 210, 265 };
// Lies over the top of the right panel's area, where the page title and its arrow are painted.
const juce::Rectangle<int> rightTabBounds { 525, 49, 100, buttonSize };
// A knob whose right edge is at 155 gets a sum button from x 140 to 160, so 5 pixels of the button
// stick out past the knob.
constexpr int sumButtonSize = 20, sumButtonInsetFromKnobRight = 15;

// When a knob is shown: always, on a left-column tab, or for one of the alternatives the delay
// mode or the shifter mode chooses.
enum class Shown
{
    always,
    mixTab,
    mixTabOutsidePingPong,
    mixTabInPingPong,
    panTab,
    patternTab,
    pitchShifter,
    frequencyShifter
};

// Adds a visibility rule to a knob's place. The constructor passes the parameter ID, label, format
// and bipolar flag to the knob and uses x and y for its bounds. The window creates its knobs in
// this table's order, so knobs[i] always belongs to knobPlaces[i], and findKnob and
// toggleUIComponents both rely on that.
struct KnobPlace : TarnelKnob::Place
{
    Shown shown;
};

// In the order the window adds them: the left column's tabs, then the middle block. Knobs that
// share a corner are alternatives.
const std::array<KnobPlace, 23> knobPlaces { {
    { "mix", "Mix", ValueFormat::percent, true, 15, 270, Shown::mixTab },
    { "feedback", "Feedbk", ValueFormat::percent, true, 85, 270, Shown::mixTab },
    { "haas_width", "Width", ValueFormat::haasMilliseconds, true, 155, 270, Shown::mixTabOutsidePingPong },
    { "pipo_width", "Width", ValueFormat::percent, true, 155, 270, Shown::mixTabInPingPong },
    { "pan_dry", "Dry", ValueFormat::pan, true, 15, 270, Shown::panTab },
    { "pan_wet", "Wet", ValueFormat::pan, true, 85, 270, Shown::panTab },
    { "stereo", "Stereo", ValueFormat::percent, true, 155, 270, Shown::panTab },
    { "swing", "Swing", ValueFormat::percent, true, 15, 270, Shown::patternTab },
    { "feel", "Feel", ValueFormat::percent, true, 85, 270, Shown::patternTab },
    { "accent", "Accent", ValueFormat::percent, true, 155, 270, Shown::patternTab },
    { "diff_amt", "Amount", ValueFormat::percent, false, 235, 80, Shown::always },
    { "diff_size", "Size", ValueFormat::percent, false, 235, 155, Shown::always },
    { "mod_depth", "Depth", ValueFormat::percent, false, 305, 80, Shown::always },
    { "mod_rate", "Rate", ValueFormat::preciseHertz, false, 305, 155, Shown::always },
    { "dist_pre", "Pre", ValueFormat::percent, false, 375, 80, Shown::always },
    { "dist_post", "Post", ValueFormat::percent, false, 375, 155, Shown::always },
    { "tape_amt", "Tape", ValueFormat::percent, false, 445, 80, Shown::always },
    { "pitch_shift", "Pitch", ValueFormat::semitoneSteps, true, 445, 155, Shown::pitchShifter },
    { "freq_shift", "Freq", ValueFormat::preciseHertz, true, 445, 155, Shown::frequencyShifter },
    { "duck_thres", "Thresh", ValueFormat::duckDecibels, false, 235, 270, Shown::always },
    { "duck_amt", "Amount", ValueFormat::duckDecibels, false, 305, 270, Shown::always },
    { "duck_atk", "Atk", ValueFormat::duckTime, false, 375, 270, Shown::always },
    { "duck_rel", "Rel", ValueFormat::duckTime, false, 445, 270, Shown::always },
} };

bool isLeftColumn (Shown shown)
{
    // The six tab rules belong to the left column; the other three are in the middle block and
    // never hide with a tab.
    return shown != Shown::always && shown != Shown::pitchShifter && shown != Shown::frequencyShifter;
}

// These numbers match the processor's leftTab and rightTab fields. A left tab's number also sets
// its button's x position.
enum LeftTab { mixTab, panTab, patternTab };
enum RightTab { equalizerTab, saturationTab, tapeTab, lofiTab, phaserTab };
// The "mode" values in which the width knob is the ping-pong one, not the Haas one.
constexpr int pingPongMode = 1, classicPingPongMode = 3;
constexpr int pitchShifterMode = 0, frequencyShifterMode = 1;

// For example, on the mix tab in ping-pong mode, pipo_width shows and haas_width hides. On the pan
// tab, neither shows.
bool isShown (Shown shown, int leftTab, bool pingPong, int shifterMode)
{
    switch (shown)
    {
        case Shown::always:                return true;
        case Shown::mixTab:                return leftTab == mixTab;
        case Shown::mixTabOutsidePingPong: return leftTab == mixTab && ! pingPong;
        case Shown::mixTabInPingPong:      return leftTab == mixTab && pingPong;
        case Shown::panTab:                return leftTab == panTab;
        case Shown::patternTab:            return leftTab == patternTab;
        case Shown::pitchShifter:          return shifterMode == pitchShifterMode;
        case Shown::frequencyShifter:      return shifterMode == frequencyShifterMode;
    }
    // Reached only for a value outside the enum.
    return false;
}

// Titles over the middle knob groups: text, the knob it stands over, its height and how far above the knob.
struct SectionTitle
{
    const char* text;
    const char* knobID;
    // For example, DUCK is 10 pixels high and starts 20 above its knob, while the other titles are
    // 16 high and start 26 above theirs.
    int height, above;
};

constexpr std::array<SectionTitle, 5> sectionTitles { {
    { "DIFF", "diff_amt", 16, 26 },
    { "MOD", "mod_depth", 16, 26 },
    { "SAT", "dist_pre", 16, 26 },
    { "OTHER", "tape_amt", 16, 26 },
    { "DUCK", "duck_thres", 10, 20 },
} };

// The right panel's pages as the processor's rightTab numbers them: the menu's items and the
// panel's painted titles.
struct RightPage
{
    const char* menuText;
    const char* title;
};

// The index is the rightTab number, so the order must match RightTab: Equalizer 0 through Phaser
// 4.
constexpr std::array<RightPage, 5> rightPages { {
    { "Equalizer", "EQ" }, { "Saturation", "SAT" }, { "Tape", "TAPE" }, { "LoFi", "LOFI" }, { "Phaser", "PHASER" },
} };

struct ScaleChoice
{
    float scale;
    const char* text;
};

// The menu's item for index i gets the ID scaleFirstId + i; handleSettingsMenuResult maps that ID
// back to the scale.
constexpr std::array<ScaleChoice, 5> scaleChoices { {
    { 1.0f, "100%" }, { 1.25f, "125%" }, { 1.5f, "150%" }, { 1.75f, "175%" }, { 2.0f, "200%" },
} };

// Parameters whose changes alter what the window shows or paints.
constexpr std::array<const char*, 5> watchedParameters { "mode", "reverse", "pan_dry_sum", "pan_wet_sum", "shifter_mode" };

//============================================================================== painting
constexpr float fontHeight = 16.0f;
constexpr float titleFontHeight = 26.0f;
// The title's box grows 10 pixels above and below the header height, so the 26-pixel font is not
// clipped.
constexpr int titleGrowth = 10;
constexpr float boxCornerSize = 5.0f;
constexpr int arrowInset = 8;
constexpr float panelArrowSize = 9.0f;
constexpr float saveIconOffset = 3.5f;
constexpr float settingsIconRadius = 9.0f;
constexpr juce::uint32 settingsHoleArgb = 0xff3a2727;
constexpr juce::uint32 headerShadowArgb = 0x40000000;
constexpr int headerShadowHeight = 3;
constexpr juce::uint32 sumOffArgb = 0xff666666;
// The alpha of the feel knob while "reverse" is on.
constexpr float dimmedAlpha = 0.5f;

// How often the timer checks refreshPending, about 30 times a second.
constexpr int refreshPollMs = 33;
// The stored scale is a float, so it counts as matching a menu entry when it is within this
// tolerance of the entry's value.
constexpr float scaleTickTolerance = 0.00001f;
// The presets menu opens 50 pixels in from the preset box's left edge, just under the box.
constexpr int menuOffsetIntoPresetBox = 50;
constexpr const char* sumTooltip = "Sum channels or collapse when panning.";
constexpr const char* presetExtension = ".xml";
// Added to the target's file name to make the temporary file written before a save replaces the
// target.
constexpr const char* temporarySuffix = ".partial";

// A submenu entry that stays enabled when the submenu is empty (the framework greys those).
void addEnabledSubMenu (juce::PopupMenu& menu, const juce::String& name, const juce::PopupMenu& subMenu)
{
    juce::PopupMenu::Item item (name);
    // The menu gets its own copy of the submenu, so the caller's submenu can go out of scope once
    // this returns.
    item.subMenu = std::make_unique<juce::PopupMenu> (subMenu);
    item.isEnabled = true;
    menu.addItem (std::move (item));
}
} // namespace

//==============================================================================
TarnelAudioProcessorEditor::TarnelAudioProcessorEditor (TarnelAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), audioProcessor (owner)
{
    // The window's fixed size comes first. applyUIScale then sets the desktop scale from the
    // processor's stored scale and sets the size again.
    setSize (windowWidth, windowHeight);
    applyUIScale (audioProcessor.uiScale);

    // Each listener added here is removed in the destructor, using the same watchedParameters
    // list.
    audioProcessor.addChangeListener (this);
    for (const auto* id : watchedParameters)
        audioProcessor.parameters.addParameterListener (id, this);

    // A square button on the preset box's row: the previous arrow sits just left of the box, the
    // next arrow just right of it, and the save button one square further right.
    const auto presetArrow = [] (int x) { return juce::Rectangle<int> (x, presetBounds.getY(), buttonSize, buttonSize); };
    addTransparentButton (aboutButton, aboutBounds, [this] { about.setVisible (true); });
    addTransparentButton (settingsButton, settingsBounds, [this] { showSettings(); });
    addTransparentButton (presetButton, presetBounds, [this] { showPresetsMenu(); });
    addTransparentButton (nextPresetButton, presetArrow (presetBounds.getRight()), [this] { nextPreset(); });
    addTransparentButton (prevPresetButton, presetArrow (presetBounds.getX() - buttonSize), [this] { previousPreset(); });
    addTransparentButton (savePresetButton, presetArrow (presetBounds.getRight() + buttonSize), [this] { savePreset(); });

    // Attached first, so the slider already has the parameter's range when its style is set;
    // attach returns null if the parameter is missing.
    outGainAttachment = attach (outGainSlider, "out_gain");
    setUpBarSlider (outGainSlider, TarnelLookAndFeel::outGainStyle, outGainBounds);
    outGainSlider.setVelocityBasedMode (true);
    // The label reads "Out" except while the slider is being dragged, when it shows the gain in
    // decibels.
    outGainSlider.onDragStart = [this] { outGainDragging = true; updateOutputGainLabel(); };
    outGainSlider.onDragEnd = [this] { outGainDragging = false; updateOutputGainLabel(); };
    outGainSlider.onValueChange = [this] { updateOutputGainLabel(); };
    addAndMakeVisible (outGainSlider);

    outGainLabel.setFont (CustomLookAndFeel::getFont (fontHeight));
    outGainLabel.setText ("Out", juce::dontSendNotification);
    outGainLabel.setJustificationType (juce::Justification::centredRight);
    outGainLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    // The label ends 5 pixels left of the slider and right-aligns its text against it.
    outGainLabel.setBounds (outGainBounds.getX() - 65, 8, 60, 20);
    addAndMakeVisible (outGainLabel);

    delayView.setBounds (delayViewBounds);
    addAndMakeVisible (delayView);
    delayWidget.setBounds (delayWidgetBounds);
    addAndMakeVisible (delayWidget);

    const auto setUpTab = [this] (juce::TextButton& tab, const char* text, int tabIndex)
    {
        tab.setButtonText (text);
        tab.setComponentID (CustomLookAndFeel::buttonNoBorderStyle);
        // The x is 15 plus the tab's index times 70; its y is the tab row's.
        tab.setBounds (delayViewBounds.getX() + tabIndex * tabWidth, tabY, tabWidth, tabHeight);
        tab.onClick = [this, tabIndex] { selectLeftTab (tabIndex); };
        addAndMakeVisible (tab);
    };
    setUpTab (mixTabButton, "Mix", mixTab);
    setUpTab (patternTabButton, "Pattern", patternTab);
    setUpTab (panTabButton, "Pan", panTab);

    // Creates the knobs in table order, which keeps knobs[i] paired with knobPlaces[i].
    for (const auto& place : knobPlaces)
        knobs.push_back (std::make_unique<TarnelKnob> (audioProcessor, place.parameterID, place.label, place.format,
                                                       place.bipolar));
    // Left-column knobs are added hidden, and toggleUIComponents shows the ones for the current
    // tab; middle-block knobs are added visible.
    const auto placeKnobs = [this] (bool leftColumn)
    {
        for (size_t i = 0; i < knobPlaces.size(); ++i)
        {
            const auto& place = knobPlaces[i];
            if (isLeftColumn (place.shown) != leftColumn)
                continue;
            knobs[i]->setBounds (place.x, place.y, TarnelKnob::width, TarnelKnob::height);
            if (leftColumn)
                addChildComponent (*knobs[i]);
            else
                addAndMakeVisible (*knobs[i]);
        }
    };
    // The left column is placed before the sum buttons are set up. The buttons read the pan knobs'
    // bounds, and being added later puts them above those knobs, where they get the clicks.
    placeKnobs (true);

    const auto setUpSumButton = [this] (juce::TextButton& button, const char* knobID, const char* parameterID)
    {
        const auto knob = findKnob (knobID)->getBounds();
        button.setBounds (knob.getRight() - sumButtonInsetFromKnobRight, knob.getY(), sumButtonSize, sumButtonSize);
        // The button is invisible; paint draws the glyph under it from the parameter's value.
        button.setAlpha (0.0f);
        button.setTooltip (sumTooltip);
        button.onClick = [this, parameterID] { toggleParameter (parameterID); };
        addChildComponent (button);
    };
    setUpSumButton (panDrySumButton, "pan_dry", "pan_dry_sum");
    setUpSumButton (panWetSumButton, "pan_wet", "pan_wet_sum");

    // The middle block's knobs are added after the sum buttons, so they sit above them in z-order.
    placeKnobs (false);
    duckMeter.setBounds (duckMeterBounds);
    addAndMakeVisible (duckMeter);
    // Both shifter modes share the one mix parameter; only the slider's caption differs.
    for (auto* mix : { &pitchMixSlider, &freqMixSlider })
    {
        setUpBarSlider (*mix, mix == &pitchMixSlider ? TarnelLookAndFeel::pitchMixStyle : TarnelLookAndFeel::freqMixStyle,
                        mixSliderBounds);
        addAndMakeVisible (*mix);
    }
    pitchMixSlider.setTooltip ("Set the pitch shift mix amount");
    freqMixSlider.setTooltip ("Set the frequency shifter mix amount");
    pitchMixAttachment = attach (pitchMixSlider, "pitch_mix");
    freqMixAttachment = attach (freqMixSlider, "pitch_mix");

    inputEqWidget.setBounds (eqBounds);
    feedbackEqWidget.setBounds (eqBounds);
    distWidget.setBounds (effectBounds);
    tapeWidget.setBounds (effectBounds);
    lofiWidget.setBounds (eqBounds);
    phaserWidget.setBounds (effectBounds);
    // All right-panel pages start hidden; toggleUIComponents shows one of them.
    for (auto* page : std::initializer_list<juce::Component*> { &inputEqWidget, &feedbackEqWidget, &distWidget,
                                                                 &tapeWidget, &lofiWidget, &phaserWidget })
        addChildComponent (*page);

    // Above the top edge of the right-panel pages, so that a click on the painted title reaches it.
    addTransparentButton (rightTabButton, rightTabBounds, [this] { showRightTabMenu(); });

    meter.setBounds (meterBounds);
    addAndMakeVisible (meter);
    // The About overlay covers the whole window and starts hidden; the about button and the
    // settings menu show it.
    about.setBounds (getLocalBounds());
    addChildComponent (about);

    // Set once every child exists. Children with no look of their own take it from this window.
    lookAndFeel = std::make_unique<TarnelLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());

    // Sets the first visibility from the processor's current state, then starts polling for
    // parameter changes that came from other threads.
    toggleUIComponents();
    startTimer (refreshPollMs);
}

TarnelAudioProcessorEditor::~TarnelAudioProcessorEditor()
{
    // The timer stops first, so no refresh runs while the window is being taken apart.
    stopTimer();
    // Before the look they are drawn with goes.
    closePopupMenusWithin (*this);
    // The look and feel hands the desktop default on as it goes, when it is still its own.
    setLookAndFeel (nullptr);
    // Released only after the window has stopped using it.
    lookAndFeel.reset();

    audioProcessor.removeChangeListener (this);
    for (const auto* id : watchedParameters)
        audioProcessor.parameters.removeParameterListener (id, this);
    // A save dialog still open is dropped here; its completion checks its SafePointer before it
    // does anything.
    fileChooser.reset();
}

void TarnelAudioProcessorEditor::addTransparentButton (juce::TextButton& button, juce::Rectangle<int> bounds,
                                                       std::function<void()> onClick)
{
    // With alpha 0 the button is invisible but still takes clicks; the window paints what the user
    // sees beneath it.
    button.setAlpha (0.0f);
    button.setBounds (bounds);
    button.onClick = std::move (onClick);
    addAndMakeVisible (button);
}

std::unique_ptr<TarnelAudioProcessorEditor::SliderAttachment> TarnelAudioProcessorEditor::attach (juce::Slider& slider,
                                                                                                  const char* parameterID)
{
    // A parameter the tree lacks leaves the slider unattached.
    if (audioProcessor.parameters.getParameter (parameterID) == nullptr)
        return nullptr;
    // The attachment ties the slider to the parameter for as long as the returned pointer is kept.
    return std::make_unique<SliderAttachment> (audioProcessor.parameters, parameterID, slider);
}

void TarnelAudioProcessorEditor::setUpBarSlider (juce::Slider& slider, const char* style, juce::Rectangle<int> bounds)
{
    // The style name goes in as the component ID, a name taken from TarnelLookAndFeel.
    slider.setComponentID (style);
    slider.setSliderStyle (juce::Slider::LinearBar);
    // A bar with no text box; the transparent outline hides the bar's border.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setBounds (bounds);
}

void TarnelAudioProcessorEditor::resized()
{
    // Laid out once by the constructor: the window's size never changes, only its scale.
}

TarnelKnob* TarnelAudioProcessorEditor::findKnob (const juce::String& parameterID) const
{
    // A linear search. It relies on knobs and knobPlaces having the same order, and returns null
    // for an ID not in the table.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (parameterID == knobPlaces[i].parameterID)
            return knobs[i].get();
    return nullptr;
}

//============================================================================== parameters
float TarnelAudioProcessorEditor::plainValue (const char* parameterID) const
{
    // The parameter's own value: a listener of it may run before the tree's copy follows.
    const auto* parameter = audioProcessor.parameters.getParameter (parameterID);
    // A parameter the tree lacks reads as 0.
    return parameter != nullptr ? plainValueOf (*parameter) : 0.0f;
}

void TarnelAudioProcessorEditor::setNormalisedValue (const char* parameterID, float normalisedValue)
{
    if (auto* parameter = audioProcessor.parameters.getParameter (parameterID))
        writeNormalised (*parameter, normalisedValue);
}

void TarnelAudioProcessorEditor::toggleParameter (const char* parameterID)
{
    if (auto* parameter = audioProcessor.parameters.getParameter (parameterID))
        writeNormalised (*parameter, parameter->getValue() > 0.0f ? 0.0f : 1.0f);
}

void TarnelAudioProcessorEditor::setChoice (const char* parameterID, int choice)
{
    if (auto* parameter = audioProcessor.parameters.getParameter (parameterID))
        writeNormalised (*parameter, parameter->convertTo0to1 ((float) choice));
}

//============================================================================== updates
void TarnelAudioProcessorEditor::parameterChanged (const juce::String&, float)
{
    // Host automation calls this on the audio thread, which must not post or allocate.
    if (juce::MessageManager::existsAndIsCurrentThread())
        postToggleUIComponents();
    else
        refreshPending = true;
}

void TarnelAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The processor's broadcast arrives on the message thread, so the refresh is posted straight
    // away.
    postToggleUIComponents();
}

void TarnelAudioProcessorEditor::timerCallback()
{
    // exchange reads and clears the flag in one step, so a flag raised between the read and the
    // clear is not lost.
    if (refreshPending.exchange (false))
        toggleUIComponents();
}

void TarnelAudioProcessorEditor::postToggleUIComponents()
{
    // Posted, not run in place, so a refresh never runs inside the callback that asked for it.
    postToComponent (*this, [] (Editor& window) { window.toggleUIComponents(); });
}

void TarnelAudioProcessorEditor::toggleUIComponents()
{
    // Read together once, so every control below is set from the same tab state.
    const auto leftTab = audioProcessor.leftTab;
    const auto rightTab = audioProcessor.rightTab;
    const auto eqPage = audioProcessor.eqPage;

    mixTabButton.setToggleState (leftTab == mixTab, juce::dontSendNotification);
    panTabButton.setToggleState (leftTab == panTab, juce::dontSendNotification);
    patternTabButton.setToggleState (leftTab == patternTab, juce::dontSendNotification);
    // The sum buttons exist only on the pan tab; paint draws their glyphs on that tab too.
    panWetSumButton.setVisible (leftTab == panTab);
    panDrySumButton.setVisible (leftTab == panTab);

    const auto mode = (int) plainValue ("mode");
    // Modes 1 and 3 both count as ping-pong, so the width knob is the pipo one in either.
    const auto pingPong = mode == pingPongMode || mode == classicPingPongMode;
    const auto shifterMode = (int) plainValue ("shifter_mode");
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setVisible (isShown (knobPlaces[i].shown, leftTab, pingPong, shifterMode));

    // Within the equalizer tab, eqPage 0 shows the input equalizer and eqPage 1 the feedback one;
    // any other value shows neither.
    inputEqWidget.setVisible (eqPage == 0 && rightTab == equalizerTab);
    feedbackEqWidget.setVisible (eqPage == 1 && rightTab == equalizerTab);
    distWidget.setVisible (rightTab == saturationTab);
    tapeWidget.setVisible (rightTab == tapeTab);
    lofiWidget.setVisible (rightTab == lofiTab);
    phaserWidget.setVisible (rightTab == phaserTab);

    // Feel has no effect while the delay plays reversed.
    if (auto* feel = findKnob ("feel"))
        feel->setAlpha (plainValue ("reverse") != 0.0f ? dimmedAlpha : 1.0f);

    // One of the two mix sliders shows, depending on the shifter mode; both control "pitch_mix".
    pitchMixSlider.setVisible (shifterMode == pitchShifterMode);
    freqMixSlider.setVisible (shifterMode == frequencyShifterMode);

    // The repaint is posted, so paint sees the visibility just set.
    postToComponent (*this, [] (Editor& window) { window.repaint(); });
}

void TarnelAudioProcessorEditor::setEqualizerPage (int page)
{
    // eqPage is stored on the processor, which keeps it when the window closes and opens again.
    audioProcessor.eqPage = page;
    toggleUIComponents();
}

void TarnelAudioProcessorEditor::updateOutputGainLabel()
{
    juce::String text ("Out");
    if (outGainDragging)
        if (const auto* gain = audioProcessor.parameters.getParameter ("out_gain"))
            text = formatValueText (ValueFormat::decibels, plainValueOf (*gain), *gain, audioProcessor.getSampleRate());
    outGainLabel.setText (text, juce::dontSendNotification);
}

//============================================================================== presets
juce::PopupMenu TarnelAudioProcessorEditor::buildPresetsMenu (const juce::Array<juce::File>& files) const
{
    const auto& current = audioProcessor.currentPresetName;
    juce::PopupMenu root;
    // The three category submenus, in the order they appear under the uncategorised presets.
    std::array<std::pair<const char*, juce::PopupMenu>, 3> categories { {
        { "Basic", {} }, { "Drums", {} }, { "FX", {} } } };

    const auto& presets = getFactoryPresets();
    // A preset with no category goes straight into the root menu, and one whose category matches a
    // name goes into that submenu. A preset with any other category is not listed at all.
    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto& preset = presets[(size_t) i];
        const juce::PopupMenu::Item item = juce::PopupMenu::Item (preset.name)
                                               .setID (firstFactoryPresetId + i)
                                               .setTicked (preset.name == current);
        if (preset.category.isEmpty())
            root.addItem (item);
        for (auto& [name, menu] : categories)
            if (preset.category == name)
                menu.addItem (item);
    }
    for (auto& [name, menu] : categories)
        addEnabledSubMenu (root, name, menu);

    juce::PopupMenu user;
    for (int j = 0; j < files.size(); ++j)
    {
        const auto name = files.getReference (j).getFileNameWithoutExtension();
        // IDs follow the order of files, so item j means files[j] in the callback.
        user.addItem (firstUserPresetId + j, name, true, name == current);
    }
    addEnabledSubMenu (root, "User", user);
    return root;
}

void TarnelAudioProcessorEditor::showPresetsMenu()
{
    // The file list is copied into the callback, so each ID maps back to the same list the menu
    // was built from.
    const auto files = audioProcessor.presetManager->getUserPresetFiles();
    showPopupMenuAt (buildPresetsMenu (files), *this,
                     localPointToGlobal (juce::Point<int> (presetButton.getX() + menuOffsetIntoPresetBox, presetButton.getBottom())),
                     [this, files] (int id) { loadPresetFromMenu (id, files); });
}

void TarnelAudioProcessorEditor::loadPresetFromMenu (int menuID, const juce::Array<juce::File>& files)
{
    // User IDs are tested first, so any ID at or above firstUserPresetId counts as a user preset.
    if (menuID >= firstUserPresetId)
    {
        // The file is looked up again by its name: one removed since the menu opened loads
        // what stepping finds for that name.
        const auto index = menuID - firstUserPresetId;
        // A step of 0 asks the preset manager for the preset with that name, without stepping on.
        if (index < files.size())
            audioProcessor.presetManager->stepPreset (files.getReference (index).getFileNameWithoutExtension(), 0);
        return;
    }
    const auto index = menuID - firstFactoryPresetId;
    // Any ID below the factory range or past its end does nothing.
    if (index >= 0 && index < numFactoryPresets)
        audioProcessor.presetManager->loadFactoryPreset (index);
}

void TarnelAudioProcessorEditor::previousPreset()
{
    audioProcessor.presetManager->previousPreset();
}

void TarnelAudioProcessorEditor::nextPreset()
{
    audioProcessor.presetManager->nextPreset();
}

void TarnelAudioProcessorEditor::savePreset()
{
    launchSaveDialog (juce::File (audioProcessor.presetManager->presetFolder));
}

void TarnelAudioProcessorEditor::launchSaveDialog (const juce::File& initialLocation)
{
    // The file pattern is "*.xml" and the native dialog is used. The chooser is kept as a member
    // so it lives while the async dialog is open.
    fileChooser = std::make_unique<juce::FileChooser> ("Save Preset", initialLocation, juce::String ("*") + presetExtension,
                                                       true);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safe = juce::Component::SafePointer<Editor> (this)] (const juce::FileChooser& chooser)
                              {
                                  // The window may have closed before the dialog finished; in that
                                  // case the result is dropped.
                                  if (safe != nullptr)
                                      safe->writePresetFile (chooser);
                              });
}

void TarnelAudioProcessorEditor::writePresetFile (const juce::FileChooser& chooser)
{
    // A cancelled dialog gives an empty File, and savePresetFile ignores that.
    savePresetFile (chooser.getResult());
}

juce::File TarnelAudioProcessorEditor::presetFileFor (const juce::File& file)
{
    const auto name = file.getFileName();
    // The extension test follows the file system's case rules. On a case-insensitive system
    // "Lush.XML" is kept as it is; on a case-sensitive one it becomes "Lush.XML.xml".
    const auto listed = juce::File::areFileNamesCaseSensitive() ? name.endsWith (presetExtension)
                                                                : name.endsWithIgnoreCase (presetExtension);
    return listed ? file : file.getSiblingFile (name + presetExtension);
}

juce::File TarnelAudioProcessorEditor::temporaryFileFor (const juce::File& target)
{
    // For example, "Lush.xml.partial". If that file already exists, getNonexistentSibling picks a
    // numbered name beside it.
    return target.getSiblingFile (target.getFileName() + temporarySuffix).getNonexistentSibling (false);
}

void TarnelAudioProcessorEditor::savePresetFile (const juce::File& chosen)
{
    // A cancelled dialog, or a folder chosen as the file, saves nothing.
    if (chosen == juce::File() || chosen.isDirectory())
        return;

    const auto target = presetFileFor (chosen);
    // The target differs from the chosen file only when the extension was added. The dialog opens
    // again only if that new name already exists.
    if (target != chosen && target.exists())
    {
        // The dialog warned about the name as typed, not about the file that would be
        // replaced: it opens again on that file, and warns when it is chosen. Posted, since
        // this may run inside the completion of the chooser that the new one replaces.
        postToComponent (*this, [target] (Editor& window) { window.launchSaveDialog (target); });
        return;
    }
    writePresetTo (target);
}

void TarnelAudioProcessorEditor::writePresetTo (const juce::File& file)
{
    // The name comes first, so that the saved document carries it.
    audioProcessor.currentPresetName = file.getFileNameWithoutExtension();
    const auto text = audioProcessor.presetManager->getStateAsXmlText();
    // If the state gives no text, nothing is written, though the name has already changed.
    if (text.isEmpty())
        return;

    // The text goes to the temporary file first. If that write fails, the target is left
    // untouched.
    juce::TemporaryFile temporary (file, temporaryFileFor (file));
    if (temporary.getFile().replaceWithText (text, false, false, nullptr))
        temporary.overwriteTargetFileWithTemporary();
    // Posted, so the header repaints with the new preset name.
    postToComponent (*this, [] (Editor& window) { window.repaint(); });
}

//============================================================================== settings menu and tabs
juce::PopupMenu TarnelAudioProcessorEditor::buildSettingsMenu() const
{
    const auto shifterMode = (int) plainValue ("shifter_mode");
    const auto pitchMode = (int) plainValue ("pitch_mode");
    const auto pitchPath = (int) plainValue ("pitch_path");
    const auto diffusionPath = (int) plainValue ("diff_path");
    const auto reverse = plainValue ("reverse") != 0.0f;
    const auto clippingDisabled = plainValue ("disable_clipping") != 0.0f;

    juce::PopupMenu scale;
    for (size_t i = 0; i < scaleChoices.size(); ++i)
        scale.addItem (scaleFirstId + (int) i, scaleChoices[i].text, true,
                       std::abs (audioProcessor.uiScale - scaleChoices[i].scale) <= scaleTickTolerance);

    juce::PopupMenu delay;
    delay.addItem (reverseId, "Reverse", true, reverse);
    // The tick shows clipping as on, which is the inverse of the "disable_clipping" parameter.
    delay.addItem (clipFeedbackId, "Clip Feedback", true, ! clippingDisabled);

    juce::PopupMenu eq;
    eq.addItem (drawSpectrumId, "Draw Spectrum", true, audioProcessor.drawSpectrum);
    // These paths are read from the processor's atomics rather than from the tree's parameters.
    eq.addItem (eqOnOutputId, "EQ on Output", true, audioProcessor.eqPath.load() == 1);

    juce::PopupMenu saturation;
    saturation.addItem (preSatOnFeedbackId, "Pre Sat on Feedback Path (Caution)", true,
                        audioProcessor.distPrePath.load() == 1);

    juce::PopupMenu diffusion;
    diffusion.addItem (diffusionPreId, "Pre Delay", true, diffusionPath == 0);
    diffusion.addItem (diffusionPostId, "Post Delay", true, diffusionPath == 1);
    diffusion.addItem (diffusionLegacyId, "Legacy Mode", true, audioProcessor.diffLegacy.load());

    juce::PopupMenu pitch;
    const auto pitchShifting = shifterMode == pitchShifterMode;
    // Ticked in frequency-shifter mode; choosing it toggles "shifter_mode".
    pitch.addItem (freqShifterId, "Freq Shifter", true, shifterMode == frequencyShifterMode);
    pitch.addSeparator();
    pitch.addItem (pitchFeedbackId, "Feedback", true, pitchPath == 0);
    pitch.addItem (pitchPostId, "Post Delay", true, pitchPath == 1);
    pitch.addSeparator();
    if (const auto* modes = audioProcessor.parameters.getParameter ("pitch_mode"))
    {
        const auto names = modes->getAllValueStrings();
        for (int choice = 0; choice < names.size(); ++choice)
            pitch.addItem (pitchModeFirstId + choice, names[choice], pitchShifting, pitchMode == choice);
    }

    juce::PopupMenu root;
    root.addSubMenu ("UI Scale", scale);
    root.addSeparator();
    root.addSubMenu ("Delay", delay);
    root.addSubMenu ("EQ", eq);
    root.addSubMenu ("Saturation", saturation);
    root.addSubMenu ("Diffusion", diffusion);
    root.addSubMenu ("Pitch Shifter", pitch);
    root.addSeparator();
    root.addItem (aboutId, "About");
    return root;
}

void TarnelAudioProcessorEditor::showSettings()
{
    // The menu opens under the settings button's bottom-left corner.
    showPopupMenuAt (buildSettingsMenu(), *this, localPointToGlobal (settingsButton.getBounds().getBottomLeft()),
                     [this] (int id) { handleSettingsMenuResult (id); });
}

void TarnelAudioProcessorEditor::applyUIScale (float scale)
{
    // The scale applies to every window on the desktop, not just this one.
    juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    // A window on the desktop keeps its size on the screen through the change and so loses
    // some of its layout: it takes its size back, now at the new scale.
    setSize (windowWidth, windowHeight);
}

void TarnelAudioProcessorEditor::handleSettingsMenuResult (int menuID)
{
    if (menuID == aboutId)
    {
        about.setVisible (true);
        return;
    }
    // Scale IDs map back to scaleChoices. The processor stores the new scale, and the window
    // applies the stored value.
    if (menuID >= scaleFirstId && menuID < scaleFirstId + (int) scaleChoices.size())
    {
        audioProcessor.setUIScale (scaleChoices[(size_t) (menuID - scaleFirstId)].scale);
        applyUIScale (audioProcessor.uiScale);
        return;
    }
    // This range ends at pitchFeedbackId, so every pitch mode ID must lie below it.
    if (menuID >= pitchModeFirstId && menuID < pitchFeedbackId)
    {
        setChoice ("pitch_mode", menuID - pitchModeFirstId);
        return;
    }

    switch (menuID)
    {
        case reverseId:          toggleParameter ("reverse"); break;
        case clipFeedbackId:     toggleParameter ("disable_clipping"); break;
        // "Draw Spectrum" is a stored setting, not a parameter, so it is saved by hand here.
        case drawSpectrumId:
            audioProcessor.drawSpectrum = ! audioProcessor.drawSpectrum;
            audioProcessor.saveSettings();
            break;
        case eqOnOutputId:       toggleParameter ("eq_path"); break;
        case preSatOnFeedbackId: toggleParameter ("dist_pre_path"); break;
        // Writing 0 or 1 selects a path directly, rather than toggling it.
        case diffusionPreId:     setNormalisedValue ("diff_path", 0.0f); break;
        case diffusionPostId:    setNormalisedValue ("diff_path", 1.0f); break;
        case diffusionLegacyId:  toggleParameter ("diff_legacy"); break;
        case freqShifterId:      toggleParameter ("shifter_mode"); break;
        case pitchFeedbackId:    setNormalisedValue ("pitch_path", 0.0f); break;
        case pitchPostId:        setNormalisedValue ("pitch_path", 1.0f); break;
        default:                 break;
    }
}

juce::PopupMenu TarnelAudioProcessorEditor::buildRightTabMenu() const
{
    juce::PopupMenu menu;
    // IDs are the tab number plus one, since a popup item can't have the ID 0; selectRightTab
    // subtracts the one again.
    for (int tab = 0; tab < (int) rightPages.size(); ++tab)
        menu.addItem (tab + 1, rightPages[(size_t) tab].menuText, true, audioProcessor.rightTab == tab);
    return menu;
}

void TarnelAudioProcessorEditor::showRightTabMenu()
{
    showPopupMenuAt (buildRightTabMenu(), *this, localPointToGlobal (rightTabButton.getBounds().getBottomLeft()),
                     [this] (int id) { selectRightTab (id); });
}

void TarnelAudioProcessorEditor::selectRightTab (int menuID)
{
    // IDs outside 1 to 5, including a dismissed menu's 0, are ignored.
    if (menuID < 1 || menuID > (int) rightPages.size())
        return;
    audioProcessor.rightTab = menuID - 1;
    toggleUIComponents();
}

void TarnelAudioProcessorEditor::selectLeftTab (int tab)
{
    audioProcessor.leftTab = tab;
    toggleUIComponents();
}

//============================================================================== painting
void TarnelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Drawn in this order: the background, then the header, then the section titles, then the
    // right panel's title, so later drawing sits on top.
    g.fillAll (juce::Colour (backgroundArgb));
    paintHeader (g);
    paintSectionTitles (g);

    const auto accent = juce::Colour (TarnelLookAndFeel::accentArgb);
    const auto title = rightTabButton.getBounds().toFloat();
    // A 9-pixel-wide arrow placed 8 pixels in from the title's corner. For a title 25 high, it is
    // 9 high; jmax keeps the height from going negative.
    drawArrowIcon (g, { title.getX() + arrowInset, title.getY() + arrowInset, panelArrowSize,
                        juce::jmax (title.getHeight() - 2.0f * arrowInset, 0.0f) },
                   ArrowDirection::down, accent);
    g.setColour (accent);
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
    // Any number past the last page reads as the last.
    const auto page = juce::isPositiveAndBelow (audioProcessor.rightTab, (int) rightPages.size())
                          ? (size_t) audioProcessor.rightTab
                          : rightPages.size() - 1;
    // The text starts one button width in, past the arrow.
    g.drawText (rightPages[page].title, rightTabButton.getBounds().withTrimmedLeft (buttonSize),
                juce::Justification::centredLeft, true);

    // Drawn only on the pan tab, which is where the invisible sum buttons are shown.
    if (audioProcessor.leftTab == panTab)
    {
        paintSumGlyph (g, panDrySumButton, "pan_dry_sum");
        paintSumGlyph (g, panWetSumButton, "pan_wet_sum");
    }
}

void TarnelAudioProcessorEditor::paintHeader (juce::Graphics& g)
{
    g.setColour (juce::Colour (headerArgb));
    g.fillRect (0, 0, getWidth(), headerHeight);
    // A 3-pixel shadow just below the header, fading from translucent black to clear.
    g.setGradientFill (juce::ColourGradient (juce::Colour (headerShadowArgb), 0.0f, (float) headerHeight,
                                             juce::Colours::transparentBlack, 0.0f,
                                             (float) (headerHeight + headerShadowHeight), false));
    g.fillRect (0, headerHeight, getWidth(), headerShadowHeight);

    const auto box = presetButton.getBounds().toFloat();
    // The box is drawn half a pixel in from the preset button's edges and one pixel smaller, so
    // its rim lands inside the button's bounds.
    drawPanelBackground (g, { box.getX() + 0.5f, box.getY() + 0.5f, box.getWidth() - 1.0f, box.getHeight() - 1.0f },
                         boxCornerSize, juce::Colour (boxArgb));
    g.setColour (juce::Colours::white);
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
    g.drawText (audioProcessor.currentPresetName, presetButton.getBounds(), juce::Justification::centred, true);

    drawArrowIcon (g, nextPresetButton.getBounds().reduced (arrowInset).toFloat(), ArrowDirection::right,
                   juce::Colours::white);
    drawArrowIcon (g, prevPresetButton.getBounds().reduced (arrowInset).toFloat(), ArrowDirection::left,
                   juce::Colours::white);
    drawSaveIcon (g, savePresetButton.getBounds().toFloat().translated (saveIconOffset, saveIconOffset),
                  juce::Colours::white);

    g.setColour (juce::Colours::white);
    g.setFont (CustomLookAndFeel::getFont (titleFontHeight));
    // The about button's bounds are grown 10 pixels above and below so the large title is not
    // clipped.
    g.drawText ("TARNEL", aboutButton.getBounds().expanded (0, titleGrowth), juce::Justification::centredLeft, true);

    drawSettingsIcon (g, settingsButton.getBounds(), settingsIconRadius, juce::Colours::white,
                      juce::Colour (settingsHoleArgb));
}

void TarnelAudioProcessorEditor::paintSectionTitles (juce::Graphics& g)
{
    g.setColour (juce::Colour (sectionTitleArgb));
    g.setFont (CustomLookAndFeel::getFont (fontHeight));
    // A title whose knob is not in the table is skipped.
    for (const auto& title : sectionTitles)
        if (const auto* knob = findKnob (title.knobID))
            g.drawText (title.text, knob->getX(), knob->getY() - title.above, TarnelKnob::width, title.height,
                        juce::Justification::centred, true);
}

void TarnelAudioProcessorEditor::paintSumGlyph (juce::Graphics& g, const juce::TextButton& button,
                                                const char* parameterID)
{
    const auto bounds = button.getBounds();
    // Integer division puts the centre on a whole pixel: a 20-pixel button at x 140 gives cx 150.
    const auto cx = (float) (bounds.getX() + bounds.getWidth() / 2);
    const auto cy = (float) (bounds.getY() + bounds.getHeight() / 2);
    g.setColour (plainValue (parameterID) != 0.0f ? juce::Colour (TarnelLookAndFeel::accentArgb)
                                                  : juce::Colour (sumOffArgb));
    // Two overlapping circles: the channels summed.
    g.drawEllipse (cx - 7.5f, cy - 5.0f, 10.0f, 10.0f, 1.0f);
    g.fillEllipse (cx - 2.5f, cy - 5.0f, 10.0f, 10.0f);
}

//==============================================================================
// Defined beside the editor so that the engine needs nothing from the editor's folder.
juce::AudioProcessorEditor* TarnelAudioProcessor::createEditor()
{
    // Each call builds a new window for the same processor.
    return new TarnelAudioProcessorEditor (*this);
}
