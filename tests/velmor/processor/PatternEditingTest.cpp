#include "velmor/engine/processor/PatternEditing.h"

#include "ProcessorTestSupport.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

namespace
{

juce::AudioProcessorValueTreeState::ParameterLayout editingLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterInt> ("grid", "Grid", 0, 8, 2));
    layout.add (std::make_unique<juce::AudioParameterInt> ("seqstep", "Seq. Step", 0, 8, 2));
    layout.add (std::make_unique<juce::AudioParameterInt> ("snap", "Snap", 0, 1, 0));
    for (const auto* id : { "tension", "tensionatk", "tensionrel" })
        layout.add (std::make_unique<juce::AudioParameterFloat> (id, id, -1.0f, 1.0f, 0.0f));
    return layout;
}

struct PatternEditingTest : ::testing::Test
{
    PatternEditingTest()
    {
        slots.build();
        editing.build();
    }

    // Runs posted jobs until the edit mode is the one asked for, or a generous deadline passes.
    bool waitForMode (int mode)
    {
        juce::MessageManager::getInstance();
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (editing.getEditMode() != mode && juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        return editing.getEditMode() == mode;
    }

    // The audio side makes the switch to number, as a block does.
    void switchOnTheAudioSide (int number)
    {
        slots.queue (number, false, 0, 24000, 0);
        ASSERT_EQ (slots.dueSwitch (false), number);
        slots.switchTo (number);
    }

    PatternSlots slots;
    LevelSync levelSync;
    SessionSettings settings;
    testsupport::ParameterTreeHost host { editingLayout() };
    std::atomic<bool> parametersDirty { false };
    juce::ChangeBroadcaster changes;
    PatternEditing editing { slots, levelSync, settings, host.tree, parametersDirty, changes };
};

// The user edits the shown pattern A while a block switches to pattern 3; the edit is then
// recorded. The undo step is A's: recording on whatever is shown by then would give it to
// pattern 3, whose Undo would then overwrite it with A's shape.
TEST_F (PatternEditingTest, AnEditIsRecordedOnThePatternItWasMadeOn)
{
    auto& edited = editing.shownPattern();
    ASSERT_EQ (&edited, slots.reverbBank()[0].get());
    const auto before = edited.getPointsCopy();
    edited.insertPoint (0.5, 0.5, 0.0, 0, true, false);

    switchOnTheAudioSide (3);
    EXPECT_EQ (&editing.shownPattern(), &edited) << "the view follows on the message thread only";

    editing.setPatternPoints (edited, before);
    editing.followCurrentPatterns();
    EXPECT_EQ (edited.getUndoSteps().size(), 1u);
    EXPECT_EQ (&editing.shownPattern(), slots.reverbBank()[2].get());
    EXPECT_TRUE (slots.reverbBank()[2]->getUndoSteps().empty());
    EXPECT_TRUE (levelSync.isChangePending (PatternPlayer::reverb));
    EXPECT_TRUE (levelSync.isChangePending (PatternPlayer::send));
    EXPECT_TRUE (parametersDirty.load());
}

TEST_F (PatternEditingTest, AnEditThatChangedNothingRecordsNothing)
{
    auto& shown = editing.shownPattern();
    editing.setPatternPoints (shown, shown.getPointsCopy());
    EXPECT_TRUE (shown.getUndoSteps().empty());
    EXPECT_FALSE (parametersDirty.load());
    EXPECT_FALSE (levelSync.isChangePending (PatternPlayer::reverb));
}

TEST_F (PatternEditingTest, ModesChooseTheShownPatterns)
{
    auto* reverb1 = slots.reverbBank()[0].get();
    auto* send1 = slots.sendBank()[0].get();
    settings.paintTool = 5;

    struct Case
    {
        int mode;
        bool showSend;
        Pattern* view;
        Pattern* other;
        bool palette, sequencerControls;
    };
    const Case cases[] = {
        { 0, false, reverb1, send1, false, false },
        { 1, false, reverb1, send1, true, false },
        { 0, true, send1, reverb1, false, false },
        { 3, true, send1, reverb1, false, true },
        // A paint pattern is edited alone: the other pattern stays as it was.
        { 2, true, &slots.paintPattern (5), reverb1, true, false },
    };
    for (const auto& c : cases)
    {
        editing.showSendPattern (c.showSend);
        editing.setUIMode (c.mode);
        EXPECT_EQ (&editing.shownPattern(), c.view) << c.mode << " " << c.showSend;
        EXPECT_EQ (&editing.counterpartPattern(), c.other) << c.mode << " " << c.showSend;
        EXPECT_EQ (editing.isPaintPaletteShown(), c.palette) << c.mode;
        EXPECT_EQ (editing.areSequencerControlsShown(), c.sequencerControls) << c.mode;
        if (c.mode != 2) // mode 2 leaves an open sequencer open
            EXPECT_EQ (editing.isSequencerOpen(), c.mode == 3) << c.mode;
        EXPECT_EQ (editing.getEditMode(), c.mode);
    }
    EXPECT_EQ (editing.getPreviousEditMode(), 3);
}

TEST_F (PatternEditingTest, TogglingPaintEditingReturnsToTheModeBefore)
{
    editing.setUIMode (1);
    editing.togglePaintPatternEditAsync();
    ASSERT_TRUE (waitForMode (2));
    editing.togglePaintPatternEditAsync();
    ASSERT_TRUE (waitForMode (1));

    // From the sequencer: it stays open while the paint pattern is edited.
    editing.setUIMode (3);
    editing.togglePaintPatternEditAsync();
    ASSERT_TRUE (waitForMode (2));
    EXPECT_TRUE (editing.isSequencerOpen());
    editing.togglePaintPatternEditAsync();
    ASSERT_TRUE (waitForMode (3));
    EXPECT_TRUE (editing.isSequencerOpen());

    editing.toggleSequencerModeAsync();
    ASSERT_TRUE (waitForMode (0));
    EXPECT_FALSE (editing.isSequencerOpen());
    EXPECT_EQ (editing.getPreviousEditMode(), 3);
}

TEST_F (PatternEditingTest, APaintPatternBeingEditedStaysShownAfterASwitch)
{
    editing.setUIMode (2);
    auto* paint = &editing.shownPattern();
    switchOnTheAudioSide (4);
    editing.followCurrentPatterns();
    EXPECT_EQ (&editing.shownPattern(), paint);
    EXPECT_EQ (&editing.counterpartPattern(), slots.sendBank()[3].get());

    // Switching sides in mode 2 keeps the paint pattern too; leaving the mode shows the new ones.
    editing.showSendPattern (true);
    EXPECT_EQ (&editing.shownPattern(), paint);
    editing.setUIMode (0);
    EXPECT_EQ (&editing.shownPattern(), slots.sendBank()[3].get());
    EXPECT_EQ (&editing.counterpartPattern(), slots.reverbBank()[3].get());
}

TEST_F (PatternEditingTest, ShowPatternInEditorTakesBankAndPaintIndices)
{
    editing.showPatternInEditor (7);
    EXPECT_EQ (&editing.shownPattern(), slots.reverbBank()[7].get());
    editing.showPatternInEditor (131);
    EXPECT_EQ (&editing.shownPattern(), &slots.paintPattern (31));
    for (int outside : { -1, 12, 99, 132 })
    {
        editing.showPatternInEditor (outside);
        EXPECT_EQ (&editing.shownPattern(), &slots.paintPattern (31)) << outside;
    }
}

TEST_F (PatternEditingTest, GridCellsFollowTheChoices)
{
    struct Case
    {
        int index, cells;
    };
    for (const auto& c : { Case { -1, 4 }, Case { 0, 4 }, Case { 4, 64 }, Case { 5, 6 }, Case { 8, 48 }, Case { 9, 48 } })
        EXPECT_EQ (PatternEditing::gridCellsForIndex (c.index), c.cells) << c.index;

    host.set ("grid", 3.0f);
    host.set ("seqstep", 7.0f);
    EXPECT_EQ (editing.getGridCells(), 32);
    EXPECT_EQ (editing.getSequencerStepCells(), 24);
    EXPECT_FALSE (editing.isSnapOn());
    host.set ("snap", 1.0f);
    EXPECT_TRUE (editing.isSnapOn());
}

TEST_F (PatternEditingTest, RestoredCellsAreTakenOverOnTheMessageThread)
{
    auto& pattern = *slots.reverbBank()[1];
    pattern.insertPoint (0.5, 0.5, 0.0, 0, true, false);
    pattern.createUndoPoint();
    ASSERT_FALSE (pattern.getUndoSteps().empty());

    std::vector<SequencerCell> cells (1);
    editing.storeRestoredCells (cells);
    ASSERT_TRUE (editing.restoreEditorState());
    EXPECT_TRUE (pattern.getUndoSteps().empty());
    EXPECT_EQ (editing.getSequencer().getCells().size(), 1u);
}

// Two cells painted in sequencer mode, then a state without cells restored; the sequencer is
// opened again on the restored pattern. Its undo has nothing to go back to: a step from before
// the restore would bring a cell back and draw it into the restored pattern.
TEST_F (PatternEditingTest, ARestoreLeavesTheSequencerNoStepBackToTheCellsBeforeIt)
{
    // The grid's 16 steps are 10 px wide; a click paints the step under it.
    auto& sequencer = editing.getSequencer();
    sequencer.setBounds (0, 0, 160, 100);
    editing.setUIMode (3);
    for (const auto x : { 5.0, 25.0 })
    {
        sequencer.mouseDown ({ x, 50.0 });
        sequencer.mouseUp ({ x, 50.0 });
    }
    ASSERT_EQ (sequencer.getCells().size(), 2u);
    ASSERT_EQ (sequencer.getUndoSteps().size(), 2u);

    editing.storeRestoredCells ({});
    ASSERT_TRUE (editing.restoreEditorState());
    editing.setUIMode (0);
    editing.setUIMode (3);
    const auto restored = editing.shownPattern().getPointsCopy();

    sequencer.undo();
    EXPECT_TRUE (sequencer.getCells().empty());
    EXPECT_TRUE (pointsEqual (editing.shownPattern().getPointsCopy(), restored));
    sequencer.redo();
    EXPECT_TRUE (sequencer.getCells().empty());
}

} // namespace
