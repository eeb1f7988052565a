/*
 * Tests a settings-menu button against a real processor's editor link. The menu's lines, ticks and
 * enabled states are read from link fields, and choices go through handleMenuResult, which writes
 * those fields. Some choices are posted, so the tests run dispatchMessages before reading. Other
 * tests cover pattern and sequencer edits with their undo, a scale that outlives the processor
 * through the test's own config home, MIDI note names, and the painted glyph. The fixture's
 * members are built in declaration order: the config home exists before the processor reads its
 * settings, and the button is built on the processor's link.
 */
#include "EditorTestSupport.h"

#include "harness/MenuReading.h"

#include "velmor/editor/SettingsButton.h"
#include "velmor/processor/EditorLinkRig.h"

#include "tests/common/ScopedConfigHome.h"

#include <functional>
#include <vector>

namespace
{

using editortest::findItem;
using editortest::findSubMenu;
using editortest::linesOf;
using editortest::texts;
using velmortest::dispatchMessages;
using velmortest::setParameter;

// Compares only x and y, so points differing in other fields still match. Vectors of different
// length never match, and two empty vectors do.
bool samePositions (const std::vector<PatternPoint>& a, const std::vector<PatternPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

class SettingsButtonTest : public ::testing::Test
{
protected:
    // Each callback bumps its own counter, so tests can check how often a choice reaches the
    // window's side without a window.
    SettingsButtonTest()
    {
        button.onScaleChange = [this] { ++scaleChanges; };
        button.onDualModeChange = [this] { ++dualModeChanges; };
        button.onAbout = [this] { ++aboutShown; };
    }

    // A reference to whatever pattern the link shows now, so it can point elsewhere after the
    // shown pattern is switched, as in the copy and paste test.
    Pattern& viewPattern() { return link.shownPattern(); }

    // A shown pattern of three points with distinct levels and an empty history.
    void drawThreePoints() { drawThreePoints (viewPattern()); }

    // Static so a rig's pattern can be filled as well. The points sit at x 0, 0.25 and 0.5 with y
    // 0.2, 0.9 and 0.4. Clearing the history last means one undo afterwards takes back only the
    // edit under test.
    static void drawThreePoints (Pattern& pattern)
    {
        pattern.clear();
        pattern.insertPoint (0.0, 0.2, 0.0, 1, true, false);
        pattern.insertPoint (0.25, 0.9, 0.0, 1, true, false);
        pattern.insertPoint (0.5, 0.4, 0.0, 1, true, false);
        pattern.buildSegments();
        pattern.clearHistory();
    }

    // Sequencer editing with two cells.
    void openSequencerWithTwoCells()
    {
        // Mode 3 is sequencer editing, and 0 is pattern editing in the tests below.
        ASSERT_TRUE (editortest::setEditMode (link, 3));
        // Two separate steps, so the sequencer ends up with two cells, which the Double and Reset
        // test asserts.
        for (const auto x : { 10.0, 250.0 })
            velmortest::paintSequencerStep (link, x);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    testsupport::ScopedConfigHome configHome { "Velmor" }; // the scale goes to a settings file of this test's own
    // Reads the stored scale when it is built, which is why the config home comes first.
    VelmorAudioProcessor processor;
    EditorLink& link = processor.editorLink();
    SettingsButton button { link };
    int scaleChanges = 0, dualModeChanges = 0, aboutShown = 0;
};

//============================================================================== the menu
TEST_F (SettingsButtonTest, MenusHoldTheirItemsInOrder)
{
    // A trailing ">" marks a line that opens a sub-menu, and "---" is a separator.
    const auto menu = button.buildMenu();
    EXPECT_EQ (linesOf (menu), texts ({ "UI Scale>", "Options>", "---", "Copy", "Paste", "Invert", "Reverse", "Double",
                                        "Clear", "---", "Load>", "About" }));

    struct Case
    {
        const char* subMenu;
        std::vector<juce::String> lines;
    };
    const Case cases[] = {
        { "UI Scale", texts ({ "100%", "125%", "150%", "175%", "200%" }) },
        { "Options", texts ({ "Output>", "MIDI trigger chn>", "Patt trigger chn>", "Audio trigger>", "---",
                              "Dual smooth", "Dual tension" }) },
        { "Output", texts ({ "CV", "CC>", "CC Channel>", "Audio Trig. MIDI>", "---", "Bipolar CC" }) },
        { "Audio trigger", texts ({ "Ignore hits while playing" }) },
        { "Load", texts ({ "Sine", "Triangle", "Random", "---", "Init", "Presets>", "---", "Import Pats",
                           "Export Pats", "Other>" }) },
        { "Presets", texts ({ "Clear Tails", "Envelopes", "Rising", "Waves", "Offbeat", "Bunker", "Gated 1",
                              "Gated 2", "Gated 3", "Gated 4" }) },
        { "Other", texts ({ "Restore paint patterns" }) },
    };
    for (const auto& c : cases)
    {
        const auto* subMenu = findSubMenu (menu, c.subMenu);
        ASSERT_NE (subMenu, nullptr) << c.subMenu;
        EXPECT_EQ (linesOf (*subMenu), c.lines) << c.subMenu;
    }

    // The long lists: off (and a separator where there is one), the choices, "Any" for channels.
    struct ListCase
    {
        const char* subMenu;
        size_t lineCount;
        const char* first;
        const char* second;
        const char* last;
    };
    // CC has 130 lines: Off, a separator, then controllers 0 to 127 (1 + 1 + 128). The channel
    // lists have 18 lines: Off, 1 to 16, then Any.
    const ListCase lists[] = {
        { "CC", 130, "Off", "---", "127" },
        { "CC Channel", 16, "1", "2", "16" },
        { "Audio Trig. MIDI", 130, "Off", "---", "127 G9" },
        { "MIDI trigger chn", 18, "Off", "1", "Any" },
        { "Patt trigger chn", 18, "Off", "1", "Any" },
    };
    for (const auto& c : lists)
    {
        const auto* subMenu = findSubMenu (menu, c.subMenu);
        ASSERT_NE (subMenu, nullptr) << c.subMenu;
        const auto lines = linesOf (*subMenu);
        // Asserted, not expected, so a short list stops the case before lines[1] is read out of
        // range.
        ASSERT_EQ (lines.size(), c.lineCount) << c.subMenu;
        EXPECT_EQ (lines[0], c.first) << c.subMenu;
        EXPECT_EQ (lines[1], c.second) << c.subMenu;
        EXPECT_EQ (lines.back(), c.last) << c.subMenu;
    }
}

// Each row sets the processor, then reads one item: its text and whether it is ticked.
TEST_F (SettingsButtonTest, ItemsAreTickedFromTheProcessorFields)
{
    struct Case
    {
        const char* what;
        std::function<void (EditorLink&)> set;
        int id;
        const char* text;
        bool ticked;
    };
    // Ids are a base plus the stored value. A stored controller of 1 gives 300 + 1 = 301, shown as
    // "0", and 128 gives 428, shown as "127". Channels start at 450, and notes at 500, so a stored
    // 61 gives 561, shown as "60 C4". The MIDI trigger channel is 2011 + channel, so -1 gives 2010
    // and 16 gives 2027. The pattern channel is 11 + channel: 9 gives 20.
    const Case cases[] = {
        { "scale 1.25", [] (auto& p) { p.setScale (1.25f); }, 2, "125%", true },
        { "scale 1.25, 100%", [] (auto& p) { p.setScale (1.25f); }, 1, "100%", false },
        { "scale 2", [] (auto& p) { p.setScale (2.0f); }, 5, "200%", true },
        // The stored controller is the number plus one.
        { "CC 1", [] (auto& p) { p.setOutputController (1); }, 301, "0", true },
        { "CC 1, Off", [] (auto& p) { p.setOutputController (1); }, 300, "Off", false },
        { "CC 0", [] (auto& p) { p.setOutputController (0); }, 300, "Off", true },
        { "CC 128", [] (auto& p) { p.setOutputController (128); }, 428, "127", true },
        { "CC channel 0", [] (auto& p) { p.setOutputControllerChannel (0); }, 450, "1", true },
        { "CC channel 15", [] (auto& p) { p.setOutputControllerChannel (15); }, 465, "16", true },
        // Note 60 is middle C, octave 4; 0 is in octave -1.
        { "note 61", [] (auto& p) { p.setHitNoteOutput (61); }, 561, "60 C4", true },
        { "note 1", [] (auto& p) { p.setHitNoteOutput (1); }, 501, "0 C-1", true },
        { "note 0", [] (auto& p) { p.setHitNoteOutput (0); }, 500, "Off", true },
        { "note 71", [] (auto& p) { p.setHitNoteOutput (71); }, 571, "70 A#4", true },
        { "MIDI chn off", [] (auto& p) { p.setRetriggerChannel (-1); }, 2010, "Off", true },
        { "MIDI chn 0", [] (auto& p) { p.setRetriggerChannel (0); }, 2011, "1", true },
        { "MIDI chn 15", [] (auto& p) { p.setRetriggerChannel (15); }, 2026, "16", true },
        { "MIDI chn any", [] (auto& p) { p.setRetriggerChannel (16); }, 2027, "Any", true },
        { "pattern chn off", [] (auto& p) { p.setPatternChannel (-1); }, 10, "Off", true },
        { "pattern chn 9", [] (auto& p) { p.setPatternChannel (9); }, 20, "10", true },
        { "pattern chn any", [] (auto& p) { p.setPatternChannel (16); }, 27, "Any", true },
        { "CV on", [] (auto& p) { p.setOutputCV (true); }, 700, "CV", true },
        { "CV off", [] (auto& p) { p.setOutputCV (false); }, 700, "CV", false },
        { "bipolar", [] (auto& p) { p.setBipolarController (true); }, 701, "Bipolar CC", true },
        { "ignore hits", [] (auto& p) { p.setIgnoresHitsWhilePlaying (true); }, 32, "Ignore hits while playing",
          true },
        { "dual smooth off", [] (auto& p) { p.setDualSmooth (false); }, 30, "Dual smooth", false },
        { "dual tension", [] (auto& p) { p.setDualTension (true); }, 31, "Dual tension", true },
    };
    for (const auto& c : cases)
    {
        // Settings build up across rows without a reset, but each row reads an item that its own
        // setter decides.
        c.set (link);
        const auto menu = button.buildMenu();
        const auto* item = findItem (menu, c.id);
        ASSERT_NE (item, nullptr) << c.what;
        EXPECT_EQ (item->text, c.text) << c.what;
        EXPECT_EQ (item->isTicked, c.ticked) << c.what;
        // The fixture never leaves pattern editing, so every item read here is enabled.
        EXPECT_TRUE (item->isEnabled) << c.what;
    }
}

TEST_F (SettingsButtonTest, AScaleBetweenTheChoicesTicksNone)
{
    // 1.3 lies between 1.25 and 1.5; no choice equals it, so none of the five scale items is
    // ticked.
    link.setScale (1.3f);
    const auto menu = button.buildMenu();
    for (int id = SettingsButton::scaleFirst; id < SettingsButton::scaleFirst + 5; ++id)
        EXPECT_FALSE (findItem (menu, id)->isTicked) << id;
}

TEST_F (SettingsButtonTest, SequencingGreysThePatternEditsAndOffersReset)
{
    // In sequencer mode these ids are greyed. Id 52 stays enabled but is relabelled from "Clear"
    // to "Reset".
    const int greyed[] = { 53, 54, 55, 56, 100, 101, 102 };
    const int alwaysEnabled[] = { 57, 52, 110, 111, 1001, 1002, 150, 1000 };

    for (const auto sequencing : { false, true })
    {
        // Both modes are checked on one fixture; the second pass switches from 0 to 3.
        ASSERT_TRUE (editortest::setEditMode (link, sequencing ? 3 : 0));
        const auto menu = button.buildMenu();
        EXPECT_EQ (findItem (menu, 52)->text, sequencing ? "Reset" : "Clear");
        for (const auto id : greyed)
            EXPECT_EQ (findItem (menu, id)->isEnabled, ! sequencing) << id;
        for (const auto id : alwaysEnabled)
            EXPECT_TRUE (findItem (menu, id)->isEnabled) << id;
    }
}

//============================================================================== actions
// Each row chooses one item through the result handler and reads the field it writes;
// posted actions have run once the messages are dispatched.
TEST_F (SettingsButtonTest, ChoicesWriteTheirFields)
{
    struct Case
    {
        int id;
        std::function<int (VelmorAudioProcessor&)> field;
        int expected;
    };
    // Each id maps back to the value it writes. Pattern channel ids 10 to 27 give id - 11, so 26
    // gives 15. Note id 628 gives 628 - 500 = 128. Program ids 110 onward give id - 110, so 120
    // gives 10.
    const Case cases[] = {
        { 10, [] (auto& p) { return p.editorLink().patternChannel(); }, -1 },
        { 11, [] (auto& p) { return p.editorLink().patternChannel(); }, 0 },
        { 26, [] (auto& p) { return p.editorLink().patternChannel(); }, 15 },
        { 27, [] (auto& p) { return p.editorLink().patternChannel(); }, 16 },
        { 2010, [] (auto& p) { return p.editorLink().retriggerChannel(); }, -1 },
        { 2016, [] (auto& p) { return p.editorLink().retriggerChannel(); }, 5 },
        { 2027, [] (auto& p) { return p.editorLink().retriggerChannel(); }, 16 },
        { 300, [] (auto& p) { return p.editorLink().outputController(); }, 0 },
        { 301, [] (auto& p) { return p.editorLink().outputController(); }, 1 },
        { 428, [] (auto& p) { return p.editorLink().outputController(); }, 128 },
        { 450, [] (auto& p) { return p.editorLink().outputControllerChannel(); }, 0 },
        { 465, [] (auto& p) { return p.editorLink().outputControllerChannel(); }, 15 },
        { 500, [] (auto& p) { return p.editorLink().hitNoteOutput(); }, 0 },
        { 561, [] (auto& p) { return p.editorLink().hitNoteOutput(); }, 61 },
        { 628, [] (auto& p) { return p.editorLink().hitNoteOutput(); }, 128 },
        { 110, [] (auto& p) { return p.getCurrentProgram(); }, 0 },
        { 111, [] (auto& p) { return p.getCurrentProgram(); }, 1 },
        { 120, [] (auto& p) { return p.getCurrentProgram(); }, 10 },
    };
    for (const auto& c : cases)
    {
        button.handleMenuResult (c.id);
        // Runs whatever the choice posted; without it a posted write would not yet show.
        dispatchMessages();
        EXPECT_EQ (c.field (processor), c.expected) << c.id;
    }
}

TEST_F (SettingsButtonTest, TogglesInvertTheirFlags)
{
    struct Case
    {
        int id;
        std::function<bool()> flag;
        // Only the dual smooth and dual tension toggles call onDualModeChange, once per choice.
        int dualModeChanges; // per choice
    };
    const Case cases[] = {
        { 700, [this] { return link.outputCV(); }, 0 },
        { 701, [this] { return link.bipolarController(); }, 0 },
        { 30, [this] { return link.dualSmooth(); }, 1 },
        { 31, [this] { return link.dualTension(); }, 1 },
        { 32, [this] { return link.ignoresHitsWhilePlaying(); }, 0 },
    };
    for (const auto& c : cases)
    {
        // Each toggle is chosen twice, so the link is back in its starting state for the next row.
        const auto before = c.flag();
        const auto changesBefore = dualModeChanges;
        button.handleMenuResult (c.id);
        dispatchMessages();
        EXPECT_EQ (c.flag(), ! before) << c.id;
        button.handleMenuResult (c.id);
        dispatchMessages();
        EXPECT_EQ (c.flag(), before) << c.id;
        // Two choices per row, so a dual toggle adds 2 × 1 = 2 calls and the others add none.
        EXPECT_EQ (dualModeChanges - changesBefore, 2 * c.dualModeChanges) << c.id;
    }
}

// The smoothing's refresh request is read from a link rig's own flag.
TEST_F (SettingsButtonTest, DualModesReachTheEngine)
{
    velmortest::EditorLinkRig rig;
    SettingsButton rigButton { rig.link };
    // Cleared first, so only this choice can set the flag. No dispatch follows, so the request is
    // made at once.
    rig.parametersDirty = false;
    rigButton.handleMenuResult (SettingsButton::dualSmoothId);
    EXPECT_TRUE (rig.parametersDirty.load());

    // Starting from false makes the single toggle end at true on both patterns checked below.
    link.setDualTension (false);
    button.handleMenuResult (SettingsButton::dualTensionId);
    dispatchMessages();
    EXPECT_TRUE (link.bankPattern (link.currentPatternIndex()).dualTension.load());
    // The flag reaches both the pattern at the current index and the one numBankPatterns slots
    // further on.
    EXPECT_TRUE (link.bankPattern (PatternSlots::numBankPatterns + link.currentPatternIndex()).dualTension.load());
}

TEST_F (SettingsButtonTest, ScaleIsStoredAndApplied)
{
    const float scales[] = { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f };
    for (int i = 0; i < 5; ++i)
    {
        // No dispatch is needed: the scale is set and onScaleChange runs within the call, once per
        // choice.
        button.handleMenuResult (SettingsButton::scaleFirst + i);
        EXPECT_EQ (link.scale(), scales[i]);
        EXPECT_EQ (scaleChanges, i + 1);
    }

    // The settings file holds the last choice: another processor reads it when it starts.
    VelmorAudioProcessor another;
    // Built after the last choice, 2.0, and reading the same config home.
    EXPECT_EQ (another.editorLink().scale(), 2.0f);
}

TEST_F (SettingsButtonTest, AboutAndDismissal)
{
    button.handleMenuResult (SettingsButton::aboutId);
    EXPECT_EQ (aboutShown, 1);

    const auto outputCC = link.outputController();
    // Id 0 is a dismissed menu. It writes nothing and calls no callback, even after dispatch.
    button.handleMenuResult (0);
    dispatchMessages();
    EXPECT_EQ (link.outputController(), outputCC);
    EXPECT_EQ (aboutShown, 1);
}

TEST_F (SettingsButtonTest, CallbacksLeftUnsetAreSkipped)
{
    // This button has none of the fixture's callbacks; choosing items that would call them must
    // still complete.
    SettingsButton bare { link };
    bare.handleMenuResult (SettingsButton::aboutId);
    bare.handleMenuResult (SettingsButton::scaleFirst);
    bare.handleMenuResult (SettingsButton::dualSmoothId);
    dispatchMessages();
    // scaleFirst is 100 %, so the scale reads 1.0 whether or not the write happened.
    EXPECT_EQ (link.scale(), 1.0f);
}

TEST_F (SettingsButtonTest, PostedJobsOfADeletedButtonDoNothing)
{
    link.setIgnoresHitsWhilePlaying (false);
    {
        SettingsButton shortLived { link };
        // The toggle is posted, and the button is destroyed before dispatch. The flag staying
        // false shows the posted job did nothing once its button was gone.
        shortLived.handleMenuResult (SettingsButton::ignoreHitsWhilePlayingId);
    }
    dispatchMessages();
    EXPECT_FALSE (link.ignoresHitsWhilePlaying());
}

TEST_F (SettingsButtonTest, RestorePaintPatterns)
{
    auto& paint = link.paintPattern (0);
    const auto builtIn = paint.getPointsCopy();
    paint.clear();
    paint.buildSegments();
    // Proves the built-in points were not empty, so the restore check below can fail.
    ASSERT_FALSE (samePositions (paint.getPointsCopy(), builtIn));

    // Restores without a dispatch; the points are compared by position only.
    button.handleMenuResult (SettingsButton::restorePaintPatternsId);
    EXPECT_TRUE (samePositions (paint.getPointsCopy(), builtIn));
}

//============================================================================== pattern edits
// y is 0 at the top: inverting maps 0.2, 0.9, 0.4 to 0.8, 0.1, 0.6. Doubling repeats the
// points at half width, so three points become six. Each edit is one undo step, and asks
// for a parameter refresh, read from a link rig's own flag.
TEST_F (SettingsButtonTest, PatternEditsAreUndoable)
{
    // A rig, so each edit's refresh request can be read from its own flag.
    velmortest::EditorLinkRig rig;
    SettingsButton rigButton { rig.link };
    auto& shown = rig.link.shownPattern();
    struct Case
    {
        int id;
        std::function<void (const std::vector<PatternPoint>&)> check;
    };
    const Case cases[] = {
        { SettingsButton::invertId, [] (const auto& points) {
             ASSERT_EQ (points.size(), 3u);
             EXPECT_NEAR (points[0].y, 0.8, 1e-12);
             EXPECT_NEAR (points[1].y, 0.1, 1e-12);
             EXPECT_NEAR (points[2].y, 0.6, 1e-12);
         } },
        { SettingsButton::reverseId, [] (const auto& points) {
             ASSERT_EQ (points.size(), 3u);
             EXPECT_NEAR (points.front().y, 0.4, 1e-12);
         } },
        { SettingsButton::doubleId, [] (const auto& points) { EXPECT_EQ (points.size(), 6u); } },
        { SettingsButton::clearId, [] (const auto& points) { EXPECT_TRUE (points.empty()); } },
    };
    for (const auto& c : cases)
    {
        // Redrawn with an empty history for each row, so one undo returns exactly to the three
        // points.
        drawThreePoints (shown);
        const auto original = shown.getPointsCopy();
        rig.parametersDirty = false;

        rigButton.handleMenuResult (c.id);
        c.check (shown.getPointsCopy());
        EXPECT_TRUE (rig.parametersDirty.load()) << c.id;

        // One undo undoes the whole edit, even Double's six points.
        shown.undo();
        EXPECT_TRUE (samePositions (shown.getPointsCopy(), original)) << c.id;
    }
}

TEST_F (SettingsButtonTest, CopyThenPasteOntoAnotherPattern)
{
    drawThreePoints();
    const auto copied = viewPattern().getPointsCopy();
    button.handleMenuResult (SettingsButton::copyId);

    // Switches the shown pattern to the send slot. The assert below checks that the switch landed
    // before Paste.
    link.showSendPatternAsync (true);
    ASSERT_TRUE (editortest::runPostedMessages());
    ASSERT_EQ (&viewPattern(), &link.bankPattern (PatternSlots::numBankPatterns + link.currentPatternIndex()));
    viewPattern().clear();
    viewPattern().buildSegments();
    // Emptied with no history, so the single undo after Paste must return to no points.
    viewPattern().clearHistory();

    button.handleMenuResult (SettingsButton::pasteId);
    EXPECT_TRUE (samePositions (viewPattern().getPointsCopy(), copied));
    viewPattern().undo();
    EXPECT_TRUE (viewPattern().getPointsCopy().empty());
}

// Shapes replace the points without an undo step: undo with an empty history changes nothing.
// Random with "grid" at index 5 (6 cells): both ends at one level and a point in each sixth.
TEST_F (SettingsButtonTest, ShapePresetsAreNotUndoable)
{
    // Grid index 5 is 6 cells, so Random makes 6 + 2 = 8 points.
    setParameter (processor, "grid", 5.0f);
    struct Case
    {
        int id;
        size_t minimumPoints;
    };
    for (const auto c : { Case { SettingsButton::sineId, 3 }, Case { SettingsButton::triangleId, 3 },
                          Case { SettingsButton::randomId, 8 } })
    {
        drawThreePoints();
        button.handleMenuResult (c.id);
        const auto shaped = viewPattern().getPointsCopy();
        EXPECT_GE (shaped.size(), c.minimumPoints) << c.id;
        // Only Random has an exact count; Sine and Triangle are only bounded below.
        if (c.id == SettingsButton::randomId)
            EXPECT_EQ (shaped.size(), 8u);

        // Undo has nothing to undo, because drawThreePoints cleared the history and the shapes add
        // no step.
        viewPattern().undo();
        EXPECT_TRUE (samePositions (viewPattern().getPointsCopy(), shaped)) << c.id;
    }
}

TEST_F (SettingsButtonTest, WhileSequencingDoubleAndResetEditTheCells)
{
    openSequencerWithTwoCells();
    const auto& sequencer = link.sequencer();
    const auto cells = sequencer.getCells();
    ASSERT_EQ (cells.size(), 2u);

    // While sequencing, Double doubles the cells, 2 to 4, and clearId (shown as "Reset") empties
    // them. Each is one sequencer undo step.
    button.handleMenuResult (SettingsButton::doubleId);
    EXPECT_EQ (sequencer.getCells().size(), 4u);
    link.undoSequencer();
    EXPECT_TRUE (cellsEqual (sequencer.getCells(), cells));

    button.handleMenuResult (SettingsButton::clearId);
    EXPECT_TRUE (sequencer.getCells().empty());
    link.undoSequencer();
    EXPECT_TRUE (cellsEqual (sequencer.getCells(), cells));

    // The greyed pattern edits leave the rendered pattern alone.
    const auto rendered = viewPattern().getPointsCopy();
    // These choices are greyed while sequencing; chosen anyway, they must leave the shown
    // pattern's points unchanged.
    for (const auto id : { SettingsButton::pasteId, SettingsButton::invertId, SettingsButton::reverseId,
                           SettingsButton::sineId, SettingsButton::randomId })
    {
        button.handleMenuResult (id);
        EXPECT_TRUE (samePositions (viewPattern().getPointsCopy(), rendered)) << id;
    }
}

//============================================================================== helpers and drawing
TEST (SettingsButtonNoteNames, NumberNameAndOctave)
{
    struct Case
    {
        int note;
        const char* text;
    };
    // The octave is note / 12 - 1 and the name comes from note % 12. For 127: 127 / 12 = 10, so
    // octave 9; 127 % 12 = 7, so G.
    for (const auto c : { Case { 0, "0 C-1" }, Case { 11, "11 B-1" }, Case { 12, "12 C0" }, Case { 60, "60 C4" },
                          Case { 61, "61 C#4" }, Case { 127, "127 G9" } })
        EXPECT_EQ (SettingsButton::midiNoteName (c.note), c.text) << c.note;
}

// At 25 x 25 the three bars are 3 pixels high with tops at 4, 17 / 2 + 2.5 = 11 and 18,
// from x = 2 to 23.
TEST_F (SettingsButtonTest, GlyphIsThreeBars)
{
    button.setSize (25, 25);
    const auto image = editortest::paintOf (button);
    // Rows 5, 12 and 19 are the middles of bars spanning rows 4 to 6, 11 to 13 and 18 to 20.
    for (const auto y : { 5, 12, 19 })
        EXPECT_EQ (image.getPixelAt (12, y), juce::Colour (SettingsButton::glyphArgb)) << y;
    // Rows between and around the bars are empty, and x 0 lies left of the bars' start at 2.
    for (const auto y : { 2, 9, 16, 23 })
        EXPECT_TRUE (image.getPixelAt (12, y).isTransparent()) << y;
    EXPECT_TRUE (image.getPixelAt (0, 5).isTransparent());
}

} // namespace
