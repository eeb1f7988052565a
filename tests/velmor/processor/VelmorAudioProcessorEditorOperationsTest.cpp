#include "ProcessorTestSupport.h"

namespace
{

using namespace velmortest;

TEST (VelmorAudioProcessorEditorOperations, AsyncModeSwitchesOpenAndCloseTheSequencer)
{
    // Posts need a message manager; a host always has one.
    juce::MessageManager::getInstance();
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    link.setEditModeAsync (3);
    EXPECT_TRUE (waitUntil ([&link] { return link.editMode() == 3; }));
    EXPECT_TRUE (link.sequencer().isActive());
    EXPECT_TRUE (link.sequencerControlsShown());

    link.setEditModeAsync (0);
    EXPECT_TRUE (waitUntil ([&link] { return link.editMode() == 0; }));
    EXPECT_EQ (link.previousEditMode(), 3);
    EXPECT_FALSE (link.sequencer().isActive());
    EXPECT_FALSE (link.sequencerControlsShown());
}

TEST (VelmorAudioProcessorEditorOperations, PaintPatternEditTogglesBack)
{
    juce::MessageManager::getInstance();
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    link.choosePaintTool (4);
    ASSERT_TRUE (setEditMode (link, 1));
    link.togglePaintPatternEditAsync();
    EXPECT_TRUE (waitUntil ([&link] { return link.editMode() == 2; }));
    EXPECT_EQ (&link.shownPattern(), &link.paintPattern (4));
    link.togglePaintPatternEditAsync();
    EXPECT_TRUE (waitUntil ([&link] { return link.editMode() == 1; }));
    EXPECT_EQ (&link.shownPattern(), &currentReverbPattern (link));

    ASSERT_TRUE (setEditMode (link, 3));
    link.togglePaintPatternEditAsync();
    EXPECT_TRUE (waitUntil ([&link] { return link.editMode() == 2; }));
    EXPECT_TRUE (link.sequencer().isActive());
    link.togglePaintPatternEditAsync();
    EXPECT_TRUE (waitUntil ([&link] { return link.editMode() == 3; }));
    EXPECT_TRUE (link.sequencer().isActive());
}

TEST (VelmorAudioProcessorEditorOperations, APatternSwitchWhileAPaintPatternIsEditedKeepsItShown)
{
    // The user edits paint pattern 4 while the transport plays on and a note switches to
    // pattern 3: the view stays on the paint pattern, so the next edit lands there and not
    // in reverb pattern 3. Back to pattern editing, the view shows the new current pattern.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    auto& link = processor.editorLink();
    link.choosePaintTool (4);
    ASSERT_TRUE (setEditMode (link, 2));
    auto& paint = link.paintPattern (4);
    const auto bankPoints = link.bankPattern (2).getPointsCopy();
    const auto paintPoints = paint.getPointsCopy().size();

    link.choosePattern (3);
    render (processor, noise (2, 64, 1), 64);
    processor.handlePendingRequests();
    ASSERT_EQ (&currentReverbPattern (link), &link.bankPattern (2));
    EXPECT_EQ (link.editMode(), 2);
    EXPECT_EQ (&link.shownPattern(), &paint);

    link.shownPattern().insertPoint (0.3, 0.4, 0.0, 1, true, false);
    EXPECT_EQ (paint.getNumPoints(), paintPoints + 1);
    EXPECT_TRUE (pointsEqual (link.bankPattern (2).getPointsCopy(), bankPoints));

    ASSERT_TRUE (setEditMode (link, link.previousEditMode()));
    EXPECT_EQ (&link.shownPattern(), &link.bankPattern (2));
}

TEST (VelmorAudioProcessorEditorOperations, ShowSendPattern)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    dispatchMessages();
    ChangeCounter counter (processor);
    link.showSendPatternAsync (false);
    // Twice: a change message the first round posted comes before the second's end.
    ASSERT_TRUE (runPostedMessages());
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (counter.count, 0);

    ASSERT_TRUE (showSendPattern (link, true));
    waitUntil ([&counter] { return counter.count > 0; });
    dispatchMessages();
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (&link.shownPattern(), &currentSendPattern (link));
    EXPECT_EQ (&link.counterpartPattern(), &currentReverbPattern (link));

    ASSERT_TRUE (setEditMode (link, 2));
    auto* shown = &link.shownPattern();
    showSendPattern (link, false);
    EXPECT_FALSE (link.showingSend());
    EXPECT_EQ (&link.shownPattern(), shown);
}

TEST (VelmorAudioProcessorEditorOperations, ShowPatternInEditorIgnoresOtherIndexes)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    processor.showPatternInEditor (5);
    EXPECT_EQ (&link.shownPattern(), &link.bankPattern (5));
    processor.showPatternInEditor (131);
    EXPECT_EQ (&link.shownPattern(), &link.paintPattern (31));
    for (const auto index : { -1, 12, 99, 132 })
    {
        processor.showPatternInEditor (index);
        EXPECT_EQ (&link.shownPattern(), &link.paintPattern (31)) << index;
    }
}

TEST (VelmorAudioProcessorEditorOperations, SetPatternPointsRecordsOneUndoStep)
{
    // A recorded edit asks for a refresh in which the "reverb" level follows the edited
    // reverb pattern; an edit not recorded leaves the level where it was.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    render (processor, silence, 64);
    auto& link = processor.editorLink();
    auto& pattern = link.shownPattern();
    const auto before = pattern.getPointsCopy();
    const auto undoDepth = pattern.getUndoSteps().size();

    link.recordEdit (pattern, before);
    EXPECT_EQ (pattern.getUndoSteps().size(), undoDepth);

    pattern.insertPoint (0.5, 0.7, 0.0, 1, true, false);
    pattern.buildSegments();
    const auto edited = pattern.getPointsCopy();
    const auto levelBefore = getParameter (processor, "reverb");
    render (processor, silence, 64);
    ASSERT_EQ (getParameter (processor, "reverb"), levelBefore);
    link.recordEdit (pattern, before);
    ASSERT_EQ (pattern.getUndoSteps().size(), undoDepth + 1);
    EXPECT_TRUE (pointsEqual (pattern.getUndoSteps().back(), before));
    EXPECT_TRUE (pointsEqual (pattern.getPointsCopy(), edited));
    render (processor, silence, 64);
    EXPECT_NE (getParameter (processor, "reverb"), levelBefore);
}

// The editor takes the pattern it edits once and records on it: before the edit (a new point
// type) or after it (a drag's release). A pattern switch on the audio thread in between must
// not move the undo step to the pattern shown after the switch.
TEST (VelmorAudioProcessorEditorOperations, AnEditIsRecordedOnThePatternItWasMadeOn)
{
    enum class Record { afterTheEdit, beforeTheEdit };
    struct Case { bool sendView; Record record; };
    const Case cases[] = { { false, Record::afterTheEdit }, { true, Record::afterTheEdit },
                           { false, Record::beforeTheEdit }, { true, Record::beforeTheEdit } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sendView ? "send" : "reverb") + (c.record == Record::afterTheEdit ? ", after" : ", before"));
        VelmorAudioProcessor processor;
        processor.prepareToPlay (48000.0, 64);
        auto& link = processor.editorLink();
        ASSERT_TRUE (showSendPattern (link, c.sendView));
        auto& edited = link.shownPattern();
        const auto before = edited.getPointsCopy();
        auto edit = [&edited]
        {
            edited.insertPoint (0.5, 0.7, 0.0, 1, true, false);
            edited.buildSegments();
        };
        if (c.record == Record::afterTheEdit)
            edit();

        // Not playing: the switch to pattern 2 happens in the next block.
        link.choosePattern (2);
        render (processor, noise (2, 64, 1), 64);
        processor.handlePendingRequests();
        auto& shownNow = link.shownPattern();
        ASSERT_NE (&shownNow, &edited);
        const auto shownDepth = shownNow.getUndoSteps().size();

        if (c.record == Record::afterTheEdit)
        {
            link.recordEdit (edited, before);
        }
        else
        {
            link.commitEdit (edited);
            edit();
        }

        EXPECT_EQ (edited.getUndoSteps().size(), 1u);
        if (! edited.getUndoSteps().empty())
            EXPECT_TRUE (pointsEqual (edited.getUndoSteps().back(), before));
        EXPECT_EQ (shownNow.getUndoSteps().size(), shownDepth);
    }
}

// A switch the audio thread makes while the transport plays leaves the editor's view alone
// until the message thread takes the switch up: an edit made in between lands on, and is
// recorded on, the pattern the user was editing. Then the view follows the new patterns.
TEST (VelmorAudioProcessorEditorOperations, TheViewFollowsASwitchOnlyOnTheMessageThread)
{
    for (const auto sendView : { false, true })
    {
        SCOPED_TRACE (sendView ? "send shown" : "reverb shown");
        VelmorAudioProcessor processor;
        ManualPlayHead playHead;
        playHead.playing = true;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 64);
        auto& link = processor.editorLink();
        ASSERT_TRUE (showSendPattern (link, sendView));
        auto& edited = link.shownPattern();
        auto& counterpart = link.counterpartPattern();
        const auto before = edited.getPointsCopy();

        // "Pattern Sync" off: the switch is made in the next block.
        link.choosePattern (2);
        render (processor, noise (2, 64, 1), 64, {}, &playHead);
        auto& newReverb = link.bankPattern (1);
        auto& newSend = link.bankPattern (VelmorAudioProcessor::numBankPatterns + 1);
        ASSERT_EQ (&currentReverbPattern (link), &newReverb);
        ASSERT_EQ (&currentSendPattern (link), &newSend);
        EXPECT_EQ (&link.shownPattern(), &edited);
        EXPECT_EQ (&link.counterpartPattern(), &counterpart);

        auto& shown = link.shownPattern();
        shown.insertPoint (0.5, 0.7, 0.0, 1, true, false);
        shown.buildSegments();
        link.recordEdit (shown, before);
        ASSERT_EQ (edited.getUndoSteps().size(), 1u);
        EXPECT_TRUE (pointsEqual (edited.getUndoSteps().back(), before));
        EXPECT_TRUE (newReverb.getUndoSteps().empty());
        EXPECT_TRUE (newSend.getUndoSteps().empty());

        processor.handlePendingRequests();
        EXPECT_EQ (&link.shownPattern(), sendView ? &newSend : &newReverb);
        EXPECT_EQ (&link.counterpartPattern(), sendView ? &newReverb : &newSend);
        processor.setPlayHead (nullptr);
    }
}

// "Apply" in the sequencer records on the pattern the sequencer renders into, also while a
// paint pattern is shown for editing.
TEST (VelmorAudioProcessorEditorOperations, SequencerApplyRecordsOnThePatternItRendersInto)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    auto& rendered = currentReverbPattern (link);
    const auto before = rendered.getPointsCopy();
    ASSERT_TRUE (setEditMode (link, 3));
    paintSequencerStep (link, 10.0);
    ASSERT_TRUE (setEditMode (link, 2));
    auto& paintPattern = link.shownPattern();
    ASSERT_NE (&paintPattern, &rendered);
    ASSERT_TRUE (link.sequencer().isActive());
    const auto paintDepth = paintPattern.getUndoSteps().size();

    link.applySequencer();
    ASSERT_EQ (rendered.getUndoSteps().size(), 1u);
    EXPECT_TRUE (pointsEqual (rendered.getUndoSteps().back(), before));
    EXPECT_EQ (paintPattern.getUndoSteps().size(), paintDepth);
}

TEST (VelmorAudioProcessorEditorOperations, GridAndSequencerStepCells)
{
    struct Case { float value; int cells; };
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    for (const Case c : { Case { 0, 4 }, Case { 2, 16 }, Case { 4, 64 }, Case { 5, 6 }, Case { 8, 48 } })
    {
        setParameter (processor, "grid", c.value);
        setParameter (processor, "seqstep", c.value);
        EXPECT_EQ (link.gridCells(), c.cells) << c.value;
        EXPECT_EQ (link.sequencerStepCells(), c.cells) << c.value;
    }
}

TEST (VelmorAudioProcessorEditorOperations, PredelaySyncSamplesAt120Bpm)
{
    struct Case { float choice; int samples; };
    // One block on a 120 bpm transport at 48 kHz: 24000 samples a beat.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    ManualPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    render (processor, silence, 64);
    processor.setPlayHead (nullptr);
    for (const Case c : { Case { 0, 0 }, Case { 1, 1500 }, Case { 2, 3000 }, Case { 5, 8000 }, Case { 6, 18000 }, Case { 7, 24000 } })
    {
        setParameter (processor, "predelaysync", c.choice);
        EXPECT_EQ (processor.getPredelaySyncSamples(), c.samples) << c.choice;
    }
}

TEST (VelmorAudioProcessorEditorOperations, RestorePaintPatternsTouchesOnlyTheBuiltIns)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    const auto original3 = link.paintPattern (3).getPointsCopy();
    const auto original12 = link.paintPattern (12).getPointsCopy();
    for (const auto index : { 3, 12 })
    {
        link.paintPattern (index).insertPoint (0.3, 0.3, 0.0, 1, true, false);
        link.paintPattern (index).buildSegments();
    }
    link.restorePaintPatterns();

    auto samePositions = [] (const std::vector<PatternPoint>& a, const std::vector<PatternPoint>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].tension != b[i].tension || a[i].type != b[i].type)
                return false;
        return true;
    };
    EXPECT_TRUE (samePositions (link.paintPattern (3).getPointsCopy(), original3));
    EXPECT_EQ (link.paintPattern (12).getNumPoints(), original12.size() + 1);
}

TEST (VelmorAudioProcessorEditorOperations, ConstructionBuildsTheBanksAndPalette)
{
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (link.bankPattern (i).index, i);
        EXPECT_EQ (link.bankPattern (12 + i).index, i + 12);
        ASSERT_EQ (link.bankPattern (i).getNumPoints(), 1u);
        EXPECT_EQ (link.bankPattern (i).getPointsCopy()[0].y, 0.0);
    }
    // Built-in text 2: (0, 1), (0.5, 0), (1, 1); palette slots from 8 on are ramps.
    ASSERT_EQ (link.paintPattern (2).getNumPoints(), 3u);
    EXPECT_EQ (link.paintPattern (2).getPointsCopy()[1].x, 0.5);
    EXPECT_EQ (link.paintPattern (2).index, 102);
    ASSERT_EQ (link.paintPattern (20).getNumPoints(), 2u);
    EXPECT_EQ (link.paintPattern (20).getPointsCopy()[0].y, 1.0);
    EXPECT_EQ (link.paintPattern (20).getPointsCopy()[1].y, 0.0);
    EXPECT_EQ (&currentReverbPattern (link), &link.bankPattern (0));
    EXPECT_EQ (&link.counterpartPattern(), &link.bankPattern (12));
}

TEST (VelmorAudioProcessorEditorOperations, ChoosingAResponseFileRequestsAReload)
{
    // A block with no reload asked for leaves the response as it is; after the choice, the
    // next block starts a reload (which runIRLoadJob finishes here).
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    ASSERT_FALSE (blockStartsAReload (processor, 64));
    processor.setIRFile ("/no/such/file.wav");
    EXPECT_TRUE (blockStartsAReload (processor, 64));
    EXPECT_EQ (processor.getIRFile(), "/no/such/file.wav");
}

} // namespace
