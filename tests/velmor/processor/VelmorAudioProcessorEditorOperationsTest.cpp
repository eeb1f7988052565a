#include "ProcessorTestSupport.h"

namespace
{

using namespace velmortest;

TEST (VelmorAudioProcessorEditorOperations, AsyncModeSwitchesOpenAndCloseTheSequencer)
{
    // Posts need a message manager; a host always has one.
    juce::MessageManager::getInstance();
    VelmorAudioProcessor processor;
    processor.setUIModeAsync (3);
    dispatchMessages();
    EXPECT_EQ (processor.editMode, 3);
    EXPECT_TRUE (processor.sequencer->isActive());
    EXPECT_TRUE (processor.showSequencerControls);

    processor.setUIModeAsync (0);
    dispatchMessages();
    EXPECT_EQ (processor.editMode, 0);
    EXPECT_EQ (processor.previousEditMode, 3);
    EXPECT_FALSE (processor.sequencer->isActive());
    EXPECT_FALSE (processor.showSequencerControls);
}

TEST (VelmorAudioProcessorEditorOperations, PaintPatternEditTogglesBack)
{
    juce::MessageManager::getInstance();
    VelmorAudioProcessor processor;
    processor.paintTool = 4;
    processor.setUIMode (1);
    processor.togglePaintPatternEditAsync();
    dispatchMessages();
    EXPECT_EQ (processor.editMode, 2);
    EXPECT_EQ (processor.viewPattern.load(), processor.paintPatterns[4].get());
    processor.togglePaintPatternEditAsync();
    dispatchMessages();
    EXPECT_EQ (processor.editMode, 1);
    EXPECT_EQ (processor.viewPattern.load(), processor.reverbPattern.load());

    processor.setUIMode (3);
    processor.togglePaintPatternEditAsync();
    dispatchMessages();
    EXPECT_EQ (processor.editMode, 2);
    EXPECT_TRUE (processor.sequencer->isActive());
    processor.togglePaintPatternEditAsync();
    dispatchMessages();
    EXPECT_EQ (processor.editMode, 3);
    EXPECT_TRUE (processor.sequencer->isActive());
}

TEST (VelmorAudioProcessorEditorOperations, APatternSwitchWhileAPaintPatternIsEditedKeepsItShown)
{
    // The user edits paint pattern 4 while the transport plays on and a note switches to
    // pattern 3: the view stays on the paint pattern, so the next edit lands there and not
    // in reverb pattern 3. Back to pattern editing, the view shows the new current pattern.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    processor.paintTool = 4;
    processor.setUIMode (2);
    auto& paint = *processor.paintPatterns[4];
    const auto bankPoints = processor.reverbPatterns[2]->getPointsCopy();
    const auto paintPoints = paint.getPointsCopy().size();

    processor.queuePatternChange (3);
    render (processor, noise (2, 64, 1), 64);
    processor.handlePendingRequests();
    ASSERT_EQ (processor.reverbPattern.load(), processor.reverbPatterns[2].get());
    EXPECT_EQ (processor.editMode, 2);
    EXPECT_EQ (processor.viewPattern.load(), &paint);

    processor.viewPattern.load()->insertPoint (0.3, 0.4, 0.0, 1, true, false);
    EXPECT_EQ (paint.getNumPoints(), paintPoints + 1);
    EXPECT_TRUE (pointsEqual (processor.reverbPatterns[2]->getPointsCopy(), bankPoints));

    processor.setUIMode (processor.previousEditMode);
    EXPECT_EQ (processor.viewPattern.load(), processor.reverbPatterns[2].get());
}

TEST (VelmorAudioProcessorEditorOperations, ShowSendPattern)
{
    VelmorAudioProcessor processor;
    dispatchMessages();
    ChangeCounter counter (processor);
    processor.showSendPattern (false);
    dispatchMessages();
    EXPECT_EQ (counter.count, 0);

    processor.showSendPattern (true);
    dispatchMessages();
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (processor.viewPattern.load(), processor.sendPattern.load());
    EXPECT_EQ (processor.otherPattern.load(), processor.reverbPattern.load());

    processor.setUIMode (2);
    auto* shown = processor.viewPattern.load();
    processor.showSendPattern (false);
    EXPECT_FALSE (processor.showingSend.load());
    EXPECT_EQ (processor.viewPattern.load(), shown);
}

TEST (VelmorAudioProcessorEditorOperations, ShowPatternInEditorIgnoresOtherIndexes)
{
    VelmorAudioProcessor processor;
    processor.showPatternInEditor (5);
    EXPECT_EQ (processor.viewPattern.load(), processor.reverbPatterns[5].get());
    processor.showPatternInEditor (131);
    EXPECT_EQ (processor.viewPattern.load(), processor.paintPatterns[31].get());
    for (const auto index : { -1, 12, 99, 132 })
    {
        processor.showPatternInEditor (index);
        EXPECT_EQ (processor.viewPattern.load(), processor.paintPatterns[31].get()) << index;
    }
}

TEST (VelmorAudioProcessorEditorOperations, SetPatternPointsRecordsOneUndoStep)
{
    VelmorAudioProcessor processor;
    auto& pattern = *processor.viewPattern.load();
    const auto before = pattern.getPointsCopy();
    const auto undoDepth = pattern.getUndoSteps().size();

    processor.setPatternPoints (pattern, before);
    EXPECT_EQ (pattern.getUndoSteps().size(), undoDepth);

    pattern.insertPoint (0.5, 0.7, 0.0, 1, true, false);
    pattern.buildSegments();
    const auto edited = pattern.getPointsCopy();
    processor.parametersDirty = false;
    processor.setPatternPoints (pattern, before);
    ASSERT_EQ (pattern.getUndoSteps().size(), undoDepth + 1);
    EXPECT_TRUE (pointsEqual (pattern.getUndoSteps().back(), before));
    EXPECT_TRUE (pointsEqual (pattern.getPointsCopy(), edited));
    EXPECT_TRUE (processor.parametersDirty.load());
    EXPECT_TRUE (processor.reverbPatternChanged.load());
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
        processor.showSendPattern (c.sendView);
        auto& edited = *processor.viewPattern.load();
        const auto before = edited.getPointsCopy();
        auto edit = [&edited]
        {
            edited.insertPoint (0.5, 0.7, 0.0, 1, true, false);
            edited.buildSegments();
        };
        if (c.record == Record::afterTheEdit)
            edit();

        // Not playing: the switch to pattern 2 happens in the next block.
        processor.queuePatternChange (2);
        render (processor, noise (2, 64, 1), 64);
        processor.handlePendingRequests();
        auto& shownNow = *processor.viewPattern.load();
        ASSERT_NE (&shownNow, &edited);
        const auto shownDepth = shownNow.getUndoSteps().size();

        if (c.record == Record::afterTheEdit)
        {
            processor.setPatternPoints (edited, before);
        }
        else
        {
            processor.commitPatternEdit (edited);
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
        processor.showSendPattern (sendView);
        auto& edited = *processor.viewPattern.load();
        auto& counterpart = *processor.otherPattern.load();
        const auto before = edited.getPointsCopy();

        // "Pattern Sync" off: the switch is made in the next block.
        processor.queuePatternChange (2);
        render (processor, noise (2, 64, 1), 64, {}, &playHead);
        auto& newReverb = *processor.reverbPatterns[1];
        auto& newSend = *processor.sendPatterns[1];
        ASSERT_EQ (processor.reverbPattern.load(), &newReverb);
        ASSERT_EQ (processor.sendPattern.load(), &newSend);
        EXPECT_EQ (processor.viewPattern.load(), &edited);
        EXPECT_EQ (processor.otherPattern.load(), &counterpart);

        auto& shown = *processor.viewPattern.load();
        shown.insertPoint (0.5, 0.7, 0.0, 1, true, false);
        shown.buildSegments();
        processor.setPatternPoints (shown, before);
        ASSERT_EQ (edited.getUndoSteps().size(), 1u);
        EXPECT_TRUE (pointsEqual (edited.getUndoSteps().back(), before));
        EXPECT_TRUE (newReverb.getUndoSteps().empty());
        EXPECT_TRUE (newSend.getUndoSteps().empty());

        processor.handlePendingRequests();
        EXPECT_EQ (processor.viewPattern.load(), sendView ? &newSend : &newReverb);
        EXPECT_EQ (processor.otherPattern.load(), sendView ? &newReverb : &newSend);
        processor.setPlayHead (nullptr);
    }
}

// "Apply" in the sequencer records on the pattern the sequencer renders into, also while a
// paint pattern is shown for editing.
TEST (VelmorAudioProcessorEditorOperations, SequencerApplyRecordsOnThePatternItRendersInto)
{
    VelmorAudioProcessor processor;
    auto& rendered = *processor.reverbPattern.load();
    const auto before = rendered.getPointsCopy();
    SequencerCell ramp; // a falling ramp over the first half
    ramp.x2 = 0.5;
    processor.sequencer->cells = { ramp };
    processor.setUIMode (3);
    processor.setUIMode (2);
    auto& paintPattern = *processor.viewPattern.load();
    ASSERT_NE (&paintPattern, &rendered);
    ASSERT_TRUE (processor.sequencer->isActive());
    const auto paintDepth = paintPattern.getUndoSteps().size();

    processor.sequencer->commit();
    ASSERT_EQ (rendered.getUndoSteps().size(), 1u);
    EXPECT_TRUE (pointsEqual (rendered.getUndoSteps().back(), before));
    EXPECT_EQ (paintPattern.getUndoSteps().size(), paintDepth);
}

TEST (VelmorAudioProcessorEditorOperations, GridAndSequencerStepCells)
{
    struct Case { float value; int cells; };
    VelmorAudioProcessor processor;
    for (const Case c : { Case { 0, 4 }, Case { 2, 16 }, Case { 4, 64 }, Case { 5, 6 }, Case { 8, 48 } })
    {
        setParameter (processor, "grid", c.value);
        setParameter (processor, "seqstep", c.value);
        EXPECT_EQ (processor.getGridCells(), c.cells) << c.value;
        EXPECT_EQ (processor.getSequencerStepCells(), c.cells) << c.value;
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
    const auto original3 = processor.paintPatterns[3]->getPointsCopy();
    const auto original12 = processor.paintPatterns[12]->getPointsCopy();
    for (const auto index : { 3, 12 })
    {
        processor.paintPatterns[(size_t) index]->insertPoint (0.3, 0.3, 0.0, 1, true, false);
        processor.paintPatterns[(size_t) index]->buildSegments();
    }
    processor.restorePaintPatterns();

    auto samePositions = [] (const std::vector<PatternPoint>& a, const std::vector<PatternPoint>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].tension != b[i].tension || a[i].type != b[i].type)
                return false;
        return true;
    };
    EXPECT_TRUE (samePositions (processor.paintPatterns[3]->getPointsCopy(), original3));
    EXPECT_EQ (processor.paintPatterns[12]->getNumPoints(), original12.size() + 1);
}

TEST (VelmorAudioProcessorEditorOperations, ConstructionBuildsTheBanksAndPalette)
{
    VelmorAudioProcessor processor;
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (processor.reverbPatterns[(size_t) i]->index, i);
        EXPECT_EQ (processor.sendPatterns[(size_t) i]->index, i + 12);
        ASSERT_EQ (processor.reverbPatterns[(size_t) i]->getNumPoints(), 1u);
        EXPECT_EQ (processor.reverbPatterns[(size_t) i]->getPointsCopy()[0].y, 0.0);
    }
    // Built-in text 2: (0, 1), (0.5, 0), (1, 1); palette slots from 8 on are ramps.
    ASSERT_EQ (processor.paintPatterns[2]->getNumPoints(), 3u);
    EXPECT_EQ (processor.paintPatterns[2]->getPointsCopy()[1].x, 0.5);
    EXPECT_EQ (processor.paintPatterns[2]->index, 102);
    ASSERT_EQ (processor.paintPatterns[20]->getNumPoints(), 2u);
    EXPECT_EQ (processor.paintPatterns[20]->getPointsCopy()[0].y, 1.0);
    EXPECT_EQ (processor.paintPatterns[20]->getPointsCopy()[1].y, 0.0);
    EXPECT_EQ (processor.reverbPattern.load(), processor.reverbPatterns[0].get());
    EXPECT_EQ (processor.otherPattern.load(), processor.sendPatterns[0].get());
}

TEST (VelmorAudioProcessorEditorOperations, ChoosingAResponseFileRequestsAReload)
{
    VelmorAudioProcessor processor;
    processor.irReloadRequested = false;
    processor.setIRFile ("/no/such/file.wav");
    EXPECT_TRUE (processor.irReloadRequested.load());
    EXPECT_EQ (processor.getIRFile(), "/no/such/file.wav");
}

} // namespace
