/*
 * Builds and runs the main menu behind the three-bar button. showMenu() builds the whole tree from
 * EditorLink getters and hands the chosen id to handleMenuResult(). That method maps id ranges
 * back to scale factors, channels, controller and note numbers or programs, and single ids to
 * toggles and edits. Pattern edits snapshot the points, change them and record the change; Double
 * and Clear go to the sequencer's cells instead when the edit mode is the sequencer one. Callbacks
 * the window sets run only when they are non-empty.
 */
#include "velmor/editor/SettingsButton.h"

#include "common/controls/PopupMenuAt.h"
#include "common/controls/PostToComponent.h"

#include "velmor/engine/StateStorage.h"
#include "velmor/engine/processor/EditorLink.h"

#include <array>

namespace
{

// One UI scale choice: the factor passed to setScale and its menu text; its item id is scaleFirst
// plus its index.
struct ScaleChoice
{
    float scale;
    const char* text;
};

// Ids 1 to 5 map to factors 1 to 2; an item is ticked only on an exact float match with
// link.scale().
constexpr std::array<ScaleChoice, 5> scaleChoices { {
    { 1.0f, "100%" }, { 1.25f, "125%" }, { 1.5f, "150%" }, { 1.75f, "175%" }, { 2.0f, "200%" },
} };

constexpr int midiChannels = 16;
constexpr int midiValues = 128;
// The editMode() value that isSequencing() treats as editing the sequencer's cells.
constexpr int sequencerEditMode = 3;

// The menu opens this far left of the button's bottom-right corner.
constexpr int menuOffsetLeft = 110;

// Three bars, 3 px high and inset 2 px from each side.
constexpr float barHeight = 3.0f, barCornerSize = 2.0f, barInset = 2.0f;

// Channel choices -1 (off), 0..15 and 16 (any), ticked at the stored value.
juce::PopupMenu buildChannelMenu (int offId, int anyId, int current)
{
    juce::PopupMenu menu;
    // Channel n (counted from 0) gets id offId + 1 + n and the text n + 1; with offId 10, channel
    // 0 is id 11 and shows as 1.
    menu.addItem (offId, "Off", true, current == -1);
    for (int channel = 0; channel < midiChannels; ++channel)
        menu.addItem (offId + 1 + channel, juce::String (channel + 1), true, current == channel);
    // handleMenuResult reads anyId as offId + 17, which gives channel value 16.
    menu.addItem (anyId, "Any", true, current == SessionSettings::midiChannelAny);
    return menu;
}

// "Off", a separator, then 128 numbered choices; the stored value is the choice plus one.
juce::PopupMenu buildOffOrNumberMenu (int offId, int current, const std::function<juce::String (int)>& text)
{
    juce::PopupMenu menu;
    menu.addItem (offId, "Off", true, current == 0);
    menu.addSeparator();
    for (int number = 0; number < midiValues; ++number)
        menu.addItem (offId + 1 + number, text (number), true, current == number + 1);
    return menu;
}

bool inRange (int id, int first, int count)
{
    // Half-open: first is inside, first + count is not.
    return id >= first && id < first + count;
}

} // namespace

SettingsButton::SettingsButton (EditorLink& editorLink) : link (editorLink) {}

juce::String SettingsButton::midiNoteName (int noteNumber)
{
    constexpr int middleCOctave = 4;
    return juce::String (noteNumber) + " " + juce::MidiMessage::getMidiNoteName (noteNumber, true, true, middleCOctave);
}

// True while the sequencer's cells are edited; pattern edits are then greyed out or sent to the
// cells.
bool SettingsButton::isSequencing() const
{
    return link.editMode() == sequencerEditMode;
}

juce::PopupMenu SettingsButton::buildOutputMenu() const
{
    juce::PopupMenu output;
    // CV is a ticked toggle; the CC and note submenus tick the stored value, with 0 meaning off.
    output.addItem (outputCVId, "CV", true, link.outputCV());
    output.addSubMenu ("CC", buildOffOrNumberMenu (outputCCOff, link.outputController(),
                                                   [] (int number) { return juce::String (number); }));

    juce::PopupMenu ccChannel;
    // Unlike the trigger menus, this one has no Off or Any; the stored value is the id minus
    // outputCCChannelFirst.
    for (int channel = 0; channel < midiChannels; ++channel)
        ccChannel.addItem (outputCCChannelFirst + channel, juce::String (channel + 1), true,
                           link.outputControllerChannel() == channel);
    output.addSubMenu ("CC Channel", ccChannel);

    output.addSubMenu ("Audio Trig. MIDI",
                       buildOffOrNumberMenu (audioTriggerNoteOff, link.hitNoteOutput(), midiNoteName));
    output.addSeparator();
    output.addItem (bipolarCCId, "Bipolar CC", true, link.bipolarController());
    return output;
}

juce::PopupMenu SettingsButton::buildOptionsMenu() const
{
    juce::PopupMenu options;
    options.addSubMenu ("Output", buildOutputMenu());
    options.addSubMenu ("MIDI trigger chn",
                        buildChannelMenu (midiTriggerOff, midiTriggerAny, link.retriggerChannel()));
    options.addSubMenu ("Patt trigger chn",
                        buildChannelMenu (patternTriggerOff, patternTriggerAny, link.patternChannel()));

    juce::PopupMenu audioTrigger;
    audioTrigger.addItem (ignoreHitsWhilePlayingId, "Ignore hits while playing", true,
                          link.ignoresHitsWhilePlaying());
    options.addSubMenu ("Audio trigger", audioTrigger);

    options.addSeparator();
    options.addItem (dualSmoothId, "Dual smooth", true, link.dualSmooth());
    options.addItem (dualTensionId, "Dual tension", true, link.dualTension());
    return options;
}

juce::PopupMenu SettingsButton::buildLoadMenu() const
{
    // Shape presets are greyed while the cells are edited; programs and pattern files stay
    // available.
    const auto patternEditable = ! isSequencing();

    juce::PopupMenu load;
    load.addItem (sineId, "Sine", patternEditable);
    load.addItem (triangleId, "Triangle", patternEditable);
    load.addItem (randomId, "Random", patternEditable);
    load.addSeparator();
    // Program 0 is the Init item; the Presets submenu holds programs 1 to numFactoryPrograms - 1
    // at id programFirst + program - 1, so program 1 is id 111.
    load.addItem (initId, getFactoryProgramName (0));

    juce::PopupMenu presets;
    for (int program = 1; program < numFactoryPrograms; ++program)
        presets.addItem (programFirst + program - 1, getFactoryProgramName (program));
    load.addSubMenu ("Presets", presets);

    load.addSeparator();
    load.addItem (importPatternsId, "Import Pats");
    load.addItem (exportPatternsId, "Export Pats");

    juce::PopupMenu other;
    other.addItem (restorePaintPatternsId, "Restore paint patterns");
    load.addSubMenu ("Other", other);
    return load;
}

juce::PopupMenu SettingsButton::buildMenu() const
{
    const auto patternEditable = ! isSequencing();

    juce::PopupMenu scale;
    for (size_t i = 0; i < scaleChoices.size(); ++i)
        scale.addItem (scaleFirst + (int) i, scaleChoices[i].text, true, link.scale() == scaleChoices[i].scale);

    juce::PopupMenu menu;
    menu.addSubMenu ("UI Scale", scale);
    menu.addSubMenu ("Options", buildOptionsMenu());
    menu.addSeparator();
    menu.addItem (copyId, "Copy", patternEditable);
    menu.addItem (pasteId, "Paste", patternEditable);
    menu.addItem (invertId, "Invert", patternEditable);
    menu.addItem (reverseId, "Reverse", patternEditable);
    // Double and Clear stay enabled in sequencer mode, where they act on the cells, and Clear is
    // then labelled Reset.
    menu.addItem (doubleId, "Double");
    menu.addItem (clearId, patternEditable ? "Clear" : "Reset");
    menu.addSeparator();
    menu.addSubMenu ("Load", buildLoadMenu());
    menu.addItem (aboutId, "About");
    return menu;
}

void SettingsButton::mouseDown (const juce::MouseEvent&)
{
    showMenu();
}

void SettingsButton::showMenu()
{
    // Anchors the menu on the bottom edge, menuOffsetLeft px in from the right, in screen
    // coordinates.
    const auto corner = localPointToGlobal (juce::Point<int> (getWidth() - menuOffsetLeft, getHeight()));
    showPopupMenuAt (buildMenu(), *this, corner, [this] (int chosenId) { handleMenuResult (chosenId); });
}

void SettingsButton::call (const std::function<void()>& callback)
{
    // A callback the window has not set is skipped.
    if (callback != nullptr)
        callback();
}

void SettingsButton::editPattern (int chosenId)
{
    // beforeEdit runs before the snapshot, so the gesture under way ends first.
    call (beforeEdit);
    auto& pattern = link.shownPattern();
    // The points as they were, handed to recordEdit with the edited pattern.
    auto before = pattern.getPointsCopy();
    switch (chosenId)
    {
        case clearId: pattern.clear(); break;
        case pasteId: pattern.paste(); break;
        case invertId: pattern.invert(); break;
        case reverseId: pattern.reverse(); break;
        case doubleId: pattern.doublePattern(); break;
        // Any other id leaves the pattern unchanged and records nothing.
        default: return;
    }
    // Segments are rebuilt from the new points before the edit is recorded.
    pattern.buildSegments();
    link.recordEdit (pattern, std::move (before));
}

void SettingsButton::editSequencer (int chosenId)
{
    call (beforeEdit);
    // Only Double and Clear change anything here; other ids stop after beforeEdit.
    if (chosenId == doubleId)
        link.doubleSequencerCells();
    else if (chosenId == clearId)
        link.clearSequencerCells();
}

// Shapes replace the points without an undo step.
void SettingsButton::applyShapePreset (int chosenId)
{
    call (beforeEdit);
    auto& pattern = link.shownPattern();
    if (chosenId == sineId)
        pattern.buildSine();
    else if (chosenId == triangleId)
        pattern.buildTriangle();
    else
        pattern.buildRandom (link.gridCells());
    pattern.buildSegments();
}

void SettingsButton::handleMenuResult (int chosenId)
{
    // Ranges are tested before single ids. Channel ranges give id - off - 1: -1 for Off, 0 to 15,
    // or 16 for Any. Controller and note ranges give id - off, so 0 is off and choice n is stored
    // as n + 1.
    if (inRange (chosenId, scaleFirst, (int) scaleChoices.size()))
    {
        // For example, id 3 sets scale 1.5, and then onScaleChange applies it.
        link.setScale (scaleChoices[(size_t) (chosenId - scaleFirst)].scale);
        call (onScaleChange);
    }
    else if (inRange (chosenId, patternTriggerOff, midiChannels + 2))
        link.setPatternChannel (chosenId - patternTriggerOff - 1);
    else if (inRange (chosenId, midiTriggerOff, midiChannels + 2))
        link.setRetriggerChannel (chosenId - midiTriggerOff - 1);
    else if (inRange (chosenId, outputCCOff, midiValues + 1))
        link.setOutputController (chosenId - outputCCOff);
    else if (inRange (chosenId, outputCCChannelFirst, midiChannels))
        link.setOutputControllerChannel (chosenId - outputCCChannelFirst);
    else if (inRange (chosenId, audioTriggerNoteOff, midiValues + 1))
        link.setHitNoteOutput (chosenId - audioTriggerNoteOff);
    else if (inRange (chosenId, programFirst, numFactoryPrograms - 1))
        postToComponent (*this, [program = chosenId - initId] (SettingsButton& b) {
            // program = chosenId - initId, so id 111 loads program 1; the load runs when the
            // posted job runs.
            b.link.loadProgram (program);
        });
    else
        switch (chosenId)
        {
            // Plain toggles take effect at once.
            case outputCVId: link.setOutputCV (! link.outputCV()); break;
            case bipolarCCId: link.setBipolarController (! link.bipolarController()); break;
            case dualSmoothId:
                // The smoothing coefficients follow the mode only when the parameters are re-applied.
                link.setDualSmooth (! link.dualSmooth());
                // onDualModeChange runs after the flag flips, so the window sees the new mode.
                call (onDualModeChange);
                break;
            case dualTensionId:
                // Dual tension is flipped inside the posted job, reading the flag at that time.
                postToComponent (*this, [] (SettingsButton& b) {
                    b.link.setDualTension (! b.link.dualTension());
                    call (b.onDualModeChange);
                });
                break;
            case ignoreHitsWhilePlayingId:
                postToComponent (*this, [] (SettingsButton& b) {
                    b.link.setIgnoresHitsWhilePlaying (! b.link.ignoresHitsWhilePlaying());
                });
                break;
            case importPatternsId:
                // beforeEdit runs now, before the import job is posted.
                call (beforeEdit);
                postToComponent (*this, [] (SettingsButton& b) { b.link.importPatterns(); });
                break;
            case exportPatternsId:
                postToComponent (*this, [] (SettingsButton& b) { b.link.exportPatterns(); });
                break;
            // Init loads program 0 at once, unlike the presets.
            case initId: link.loadProgram (0); break;
            case restorePaintPatternsId:
                call (beforeEdit);
                link.restorePaintPatterns();
                break;
            // Copy has no mode check here; the menu disables it while the cells are edited.
            case copyId: link.shownPattern().copy(); break;
            case clearId:
            case doubleId:
                // Double and Clear act on the cells in sequencer mode and on the shown pattern
                // otherwise.
                if (isSequencing())
                    editSequencer (chosenId);
                else
                    editPattern (chosenId);
                break;
            // Greyed out while the sequencer's cells are edited.
            case pasteId:
            case invertId:
            case reverseId:
                // The mode is checked again here as well as in the menu.
                if (! isSequencing())
                    editPattern (chosenId);
                break;
            case sineId:
            case triangleId:
            case randomId:
                // The shape presets are likewise skipped while the cells are edited.
                if (! isSequencing())
                    applyShapePreset (chosenId);
                break;
            case aboutId: call (onAbout); break;
            default: break;
        }
}

void SettingsButton::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto barWidth = juce::jmax (0.0f, w - 2.0f * barInset);
    const auto spread = juce::jmax (0.0f, h - 8.0f);
    g.setColour (juce::Colour (glyphArgb));
    // Bar tops are 4, spread / 2 + 2.5 and spread + 1, where spread = h - 8. For w 20 and h 20:
    // tops 4, 8.5 and 13, each bar 16 px wide.
    for (const auto top : { 4.0f, spread / 2.0f + 2.5f, spread + 1.0f })
        g.fillRoundedRectangle (barInset, top, barWidth, barHeight, barCornerSize);
}
