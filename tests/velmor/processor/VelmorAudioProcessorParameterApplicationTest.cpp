#include "ProcessorTestSupport.h"
#include "../engine/ImpulseResponseFixtures.h"

#include "harness/WaitUntil.h"

#include <thread>


namespace
{

using namespace velmortest;

void runBlocks (VelmorAudioProcessor& processor, int blocks, int blockSize = 64)
{
    juce::AudioBuffer<float> silence (2, blockSize * blocks);
    silence.clear();
    render (processor, silence, blockSize);
}

// The level shown after one more sample with "min" and "max" at level: every pattern point then
// asks for exactly that level, so the sample moves the shown level by the smoothing fraction of
// the distance (attack going up, release going down).
double levelAfterOneSample (VelmorAudioProcessor& processor, float level)
{
    setParameter (processor, "min", level);
    setParameter (processor, "max", level);
    runBlocks (processor, 1, 1);
    return processor.editorLink().envelopeLevel();
}

TEST (VelmorAudioProcessorParameterApplication, SmoothingCoefficients)
{
    // The reverb level, then the send level (shown while the send pattern is), from 0.
    for (const auto showSend : { false, true })
    {
        VelmorAudioProcessor processor;
        processor.prepareToPlay (48000.0, 64);
        processor.showSendPattern (showSend);
        auto& link = processor.editorLink();

        // Single smoothing: 1 / ((0.5 * 0.25)^2 * 48000 + 1) = 1/751.
        link.setDualSmooth (false);
        setParameter (processor, "smooth", 0.5f);
        const auto up = levelAfterOneSample (processor, 1.0f);
        EXPECT_DOUBLE_EQ (up, 1.0 / 751.0) << showSend;
        if (showSend)
            continue;
        const auto down = levelAfterOneSample (processor, 0.0f);
        EXPECT_DOUBLE_EQ (down, up - up * (1.0 / 751.0));

        // Dual: attack 0.5 gives 1 / (0.25 * 0.25 * 48000 + 1) = 1/3001; release 0 gives 1.
        link.setDualSmooth (true);
        setParameter (processor, "attack", 0.5f);
        setParameter (processor, "release", 0.0f);
        EXPECT_DOUBLE_EQ (levelAfterOneSample (processor, 1.0f), down + (1.0 - down) * (1.0 / 3001.0));
        EXPECT_DOUBLE_EQ (levelAfterOneSample (processor, 0.0f), 0.0);
    }
}

TEST (VelmorAudioProcessorParameterApplication, AudioTriggerReportsLatencyAndSizesLines)
{
    // The look-ahead line's length is how long a bypassed block's input takes to come out, the
    // monitor line's how long the monitored detection signal takes.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (bypassedImpulseDelay (processor, 64, 256), 0);

    // ceil(44100 * 4 / 1000) = ceil(176.4) = 177. The host hears of it from the message thread.
    setParameter (processor, "trigger", 2.0f);
    processor.updateParameters();
    EXPECT_EQ (bypassedImpulseDelay (processor, 64, 256), 177);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    processor.handlePendingRequests();
    EXPECT_EQ (processor.getLatencySamples(), 177);
    EXPECT_EQ (bypassedImpulseDelay (processor, 64, 256), 177);
    EXPECT_EQ (monitoredImpulseDelay (processor, 64), 177);

    setParameter (processor, "trigger", 0.0f);
    processor.updateParameters();
    processor.handlePendingRequests();
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (bypassedImpulseDelay (processor, 64, 256), 0);
}

TEST (VelmorAudioProcessorParameterApplication, ANewSampleRateGetsItsOwnLatency)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "trigger", 2.0f);
    processor.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), 177);
    processor.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), 192);
    EXPECT_EQ (bypassedImpulseDelay (processor, 64, 256), 192);
}

TEST (VelmorAudioProcessorParameterApplication, LatencyChangeWhilePlayingNotifiesNowAndAtStop)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    ManualPlayHead playHead;
    playHead.playing = true;
    processor.setPlayHead (&playHead);
    runBlocks (processor, 1);
    dispatchMessages();

    ChangeCounter counter (processor);
    setParameter (processor, "trigger", 2.0f);
    runBlocks (processor, 1);
    // The message goes out from the processor's request timer: waited for, not for a while.
    EXPECT_TRUE (editortest::waitUntil ([&counter] { return counter.count >= 1; }));
    dispatchMessages();
    EXPECT_EQ (counter.count, 1);

    playHead.playing = false;
    runBlocks (processor, 1);
    EXPECT_TRUE (editortest::waitUntil ([&counter] { return counter.count >= 2; }));
    dispatchMessages();
    EXPECT_EQ (counter.count, 2);
    processor.setPlayHead (nullptr);
}

TEST (VelmorAudioProcessorParameterApplication, CycleLengthFollowsSync)
{
    // Played from the song's start at 120 bpm (24000 samples a beat) in Sync mode, the last
    // sample of a 64-sample block lies 63 / 24000 beats in: at that fraction of a cycle of
    // the given beats ("sync" 0, "Rate Hz", runs on its own clock instead).
    struct Case { float sync; double beats; };
    const Case cases[] = { { 13.0f, 1.0 / 3 }, { 0.0f, 1.0 }, { 9.0f, 4.0 }, { 1.0f, 1.0 / 64 }, { 21.0f, 6.0 }, { 17.0f, 3.0 / 8 } };
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    ManualPlayHead playHead;
    playHead.playing = true;
    processor.setPlayHead (&playHead);
    for (const auto& c : cases)
    {
        setParameter (processor, "sync", c.sync);
        EXPECT_DOUBLE_EQ (processor.getCycleBeats(), c.beats) << c.sync;
        playHead.samplePosition = 0;
        runBlocks (processor, 1);
        const auto cycles = 63.0 / 24000.0 / c.beats;
        if (c.sync > 0.0f)
            EXPECT_NEAR (processor.editorLink().envelopePhase(), cycles - std::floor (cycles), 1e-9) << c.sync;
    }
    processor.setPlayHead (nullptr);
}

TEST (VelmorAudioProcessorParameterApplication, PatternEditMovesReverbAndHoldsRescaling)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    runBlocks (processor, 1);

    // An edit lowering the average level to 0.4: points at y 0.6.
    auto& link = processor.editorLink();
    auto& pattern = link.shownPattern();
    pattern.clear();
    pattern.insertPoint (0.0, 0.6, 0.0, 1, true, false);
    pattern.insertPoint (0.5, 0.6, 0.0, 1, true, false);
    pattern.buildSegments();
    processor.markReverbPatternChanged();

    runBlocks (processor, 1);
    EXPECT_NEAR (getParameter (processor, "reverb"), 0.4f, 1e-6f);
    for (int block = 0; block < 4; ++block)
    {
        runBlocks (processor, 1);
        EXPECT_NEAR (pattern.getAverageLevel(), 0.4, 1e-9) << block;
    }

    // The new level plays at once; the points follow on the message thread.
    runBlocks (processor, 2);
    setParameter (processor, "reverb", 0.6f);
    runBlocks (processor, 1);
    EXPECT_NEAR (pattern.getAverageLevel(), 0.4, 1e-9);
    EXPECT_NEAR (link.envelopeLevel(), 0.6, 1e-6) << "the reverb level, shown with the reverb pattern";
    processor.handlePendingRequests();
    EXPECT_NEAR (pattern.getAverageLevel(), 0.6, 1e-6);
}

// Automation moves "reverb" from 0.4 to 0.6, so a level request waits for the message
// thread's timer; before it runs, the user drags a point of the pattern sideways (its level
// stays 0.4) and the drag is recorded; blocks run, then the timer. The parameter, the
// pattern's points and the level that plays agree afterwards.
TEST (VelmorAudioProcessorParameterApplication, AnEditRecordedBeforeTheTimerKeepsLevelAndPatternTogether)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    setParameter (processor, "smooth", 0.0f);
    auto& link = processor.editorLink();
    auto& pattern = link.shownPattern();
    setParameter (processor, "reverb", 0.4f);
    runBlocks (processor, 1);
    processor.handlePendingRequests();
    ASSERT_NEAR (pattern.getAverageLevel(), 0.4, 1e-6);

    setParameter (processor, "reverb", 0.6f);
    runBlocks (processor, 1);

    const auto before = pattern.getPointsCopy();
    pattern.editPoints ([] (std::vector<PatternPoint>& points) { points.front().x = 0.3; });
    pattern.buildSegments();
    link.recordEdit (pattern, before);
    runBlocks (processor, 2);
    processor.handlePendingRequests();
    runBlocks (processor, 8);
    processor.handlePendingRequests();

    const auto level = getParameter (processor, "reverb");
    EXPECT_NEAR (pattern.getAverageLevel(), level, 1e-6);
    EXPECT_NEAR (link.envelopeLevel(), level, 1e-6) << "the level that plays";
}

// The patterns' tensions bend the curves the editor draws; the audio side bends its own with
// the tension parameters and the dual flag. Through automation of the tensions, toggles of
// dual tension between automated blocks, a switch and a restore that turns dual tension back
// on, the shown curves and the palette's bend as the audio plays, once the message thread ran.
TEST (VelmorAudioProcessorParameterApplication, TheShownCurvesBendWithTheTensionsThatPlay)
{
    juce::MessageManager::getInstance();
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    auto& link = processor.editorLink();
    juce::MemoryBlock dualState;

    struct Step
    {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        { "tension automated", [&] { setParameter (processor, "tension", 0.4f); runBlocks (processor, 1); } },
        { "dual on", [&] { link.setDualTension (true); } },
        { "attack automated", [&] { setParameter (processor, "tensionatk", 0.6f); runBlocks (processor, 1); } },
        { "dual off between automated blocks", [&]
          {
              setParameter (processor, "tensionrel", -0.3f);
              link.setDualTension (false);
              runBlocks (processor, 1);
              setParameter (processor, "tension", -0.2f);
              runBlocks (processor, 1);
          } },
        { "a switch", [&] { link.choosePattern (5); runBlocks (processor, 2); } },
        { "a state saved with dual on", [&]
          {
              link.setDualTension (true);
              processor.getStateInformation (dualState);
              link.setDualTension (false);
              runBlocks (processor, 1);
          } },
        { "a paint pattern edited", [&] { ASSERT_TRUE (setEditMode (link, 2)); } },
        { "that state restored", [&]
          {
              processor.setStateInformation (dualState.getData(), (int) dualState.getSize());
              runBlocks (processor, 2);
          } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.run();
        processor.handlePendingRequests();

        const GlobalTension playing { getParameter (processor, "tension"), getParameter (processor, "tensionatk"),
                                      getParameter (processor, "tensionrel"), link.dualTension() };
        for (auto* pattern : { &link.shownPattern(), &link.counterpartPattern(), &link.paintPattern (0), &link.paintPattern (31) })
        {
            const auto drawn = pattern->getTension();
            EXPECT_EQ (drawn.tension, playing.tension) << pattern->index;
            EXPECT_EQ (drawn.attack, playing.attack) << pattern->index;
            EXPECT_EQ (drawn.release, playing.release) << pattern->index;
            EXPECT_EQ (drawn.dual, playing.dual) << pattern->index;
        }
    }
    EXPECT_TRUE (link.dualTension());
}

// Bank index of the send pattern of the same number.
constexpr int sendBank = VelmorAudioProcessor::numBankPatterns;

void drawFlat (Pattern& pattern, double y)
{
    pattern.clear();
    pattern.insertPoint (0.0, y, 0.0, 1, true, false);
    pattern.insertPoint (0.5, y, 0.0, 1, true, false);
    pattern.buildSegments();
}

void expectSamePoints (const Pattern& restored, const Pattern& stored, const char* what)
{
    const auto a = restored.getPointsCopy(), b = stored.getPointsCopy();
    ASSERT_EQ (a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR (a[i].x, b[i].x, 1e-6) << what << " point " << i;
        EXPECT_NEAR (a[i].y, b[i].y, 1e-6) << what << " point " << i;
    }
}

TEST (VelmorAudioProcessorParameterApplication, RestoreNamingAnotherPatternKeepsTheCurrentOnesPoints)
{
    // Pattern 1 at levels 0.8 and 0.7, pattern 10 at 0.3 and 0.2; the document is saved on
    // pattern 10, so its "reverb" and "send" are 0.3 and 0.2. Restored into an instance on
    // pattern 1, those levels belong to pattern 10 and must not rescale pattern 1.
    VelmorAudioProcessor source;
    source.prepareToPlay (48000.0, 64);
    auto& sourceLink = source.editorLink();
    // Drawn as the editor draws: the pattern shown, then the levels take the edits up.
    auto drawShown = [&sourceLink] (bool send, double y)
    {
        ASSERT_TRUE (showSendPattern (sourceLink, send));
        drawFlat (sourceLink.shownPattern(), y);
    };
    drawShown (false, 0.2);
    drawShown (true, 0.3);
    setParameter (source, "pattern", 10.0f);
    runBlocks (source, 1);
    source.handlePendingRequests();
    drawShown (false, 0.7);
    drawShown (true, 0.8);
    sourceLink.markPatternsEdited();
    runBlocks (source, 3);
    ASSERT_EQ (sourceLink.currentPatternIndex(), 9);
    ASSERT_NEAR (getParameter (source, "reverb"), 0.3f, 1e-6f);
    ASSERT_NEAR (getParameter (source, "send"), 0.2f, 1e-6f);
    juce::MemoryBlock document;
    source.getStateInformation (document);

    VelmorAudioProcessor restored;
    restored.prepareToPlay (48000.0, 64);
    runBlocks (restored, 1);
    restored.setStateInformation (document.getData(), (int) document.getSize());
    restored.prepareToPlay (48000.0, 64);
    runBlocks (restored, 10);

    auto& restoredLink = restored.editorLink();
    EXPECT_EQ (restoredLink.currentPatternIndex(), 9);
    EXPECT_NEAR (getParameter (restored, "reverb"), 0.3f, 1e-6f);
    EXPECT_NEAR (getParameter (restored, "send"), 0.2f, 1e-6f);
    expectSamePoints (restoredLink.bankPattern (0), sourceLink.bankPattern (0), "reverb pattern 1");
    expectSamePoints (restoredLink.bankPattern (sendBank + 0), sourceLink.bankPattern (sendBank + 0), "send pattern 1");
    expectSamePoints (restoredLink.bankPattern (9), sourceLink.bankPattern (9), "reverb pattern 10");
    expectSamePoints (restoredLink.bankPattern (sendBank + 9), sourceLink.bankPattern (sendBank + 9), "send pattern 10");
}

TEST (VelmorAudioProcessorParameterApplication, ALevelAskedOfAPatternSurvivesASwitchBeforeTheMessageThreadRuns)
{
    // As an offline render has it: many blocks between two runs of the message thread's
    // timer. Automation sets "reverb" to 0.3 on pattern 1, a switch makes pattern 2 current,
    // automation sets "reverb" to 0.7 there, and pattern 1 comes back, all before the timer.
    // Each pattern keeps the level asked of it: pattern 1 plays and reports 0.3 at once, and
    // the timer rescales pattern 1 to 0.3 and pattern 2 to 0.7.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    runBlocks (processor, 1);

    setParameter (processor, "reverb", 0.3f);
    runBlocks (processor, 1);
    setParameter (processor, "pattern", 2.0f);
    // The switch, then the hold of five blocks in which "reverb" follows the new pattern.
    runBlocks (processor, 8);
    auto& link = processor.editorLink();
    ASSERT_EQ (link.currentPatternIndex(), 1);
    setParameter (processor, "reverb", 0.7f);
    runBlocks (processor, 1);

    setParameter (processor, "pattern", 1.0f);
    runBlocks (processor, 2);
    ASSERT_EQ (link.currentPatternIndex(), 0);
    EXPECT_NEAR (getParameter (processor, "reverb"), 0.3f, 1e-6f) << "pattern 1 comes back at the level asked of it";

    processor.handlePendingRequests();
    EXPECT_NEAR (link.bankPattern (0).getAverageLevel(), 0.3, 1e-6);
    EXPECT_NEAR (link.bankPattern (1).getAverageLevel(), 0.7, 1e-6);
    runBlocks (processor, 8);
    EXPECT_NEAR (getParameter (processor, "reverb"), 0.3f, 1e-6f);
}

// Renders until no reload of the response is under way or held off: a reload start holds the
// next one off for a quarter second, 12000 samples at 48 kHz. A reload a block starts is
// finished before the next block, as a quick job would be.
void settleReloads (VelmorAudioProcessor& processor)
{
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    for (int block = 0; block < 200; ++block)
    {
        render (processor, silence, 64);
        processor.runIRLoadJob();
    }
}

TEST (VelmorAudioProcessorParameterApplication, OverlappingTrimsAreCorrectedWithoutAReload)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    settleReloads (processor);

    setParameter (processor, "irtrimright", 0.5f);
    processor.updateParameters();
    EXPECT_TRUE (blockStartsAReload (processor, 64));
    settleReloads (processor);

    // The block's own refresh is the one that finds the trims overlapping; the pulled-back
    // value it writes reaches the next block's refresh.
    setParameter (processor, "irtrimleft", 0.7f);
    EXPECT_FALSE (blockStartsAReload (processor, 64));
    EXPECT_NEAR (getParameter (processor, "irtrimleft"), 0.5f, 1e-6f);

    processor.updateParameters();
    EXPECT_TRUE (blockStartsAReload (processor, 64));
}

TEST (VelmorAudioProcessorParameterApplication, TheRefreshNeverWaitsForTheShapingValues)
{
    // Another thread holds the response's shaping values when automation moves "irgain". The
    // block's refresh does not wait for them: it takes nothing and asks for a refresh at the
    // next block, which takes the change once they are free, though nothing moved since.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    settleReloads (processor);
    const auto& response = processor.impulseResponse();
    const auto gainBefore = response.getShaping().gain;

    setParameter (processor, "irgain", 6.0f);
    EXPECT_TRUE (irtest::endsWhileTheShapingIsHeld (response, [&] { runBlocks (processor, 1); }))
        << "the block waited for the shaping values";
    EXPECT_EQ (response.getShaping().gain, gainBefore);

    // 6 dB as the response's linear gain: exp (6 x 0.115129255) = 1.99526.
    EXPECT_TRUE (blockStartsAReload (processor, 64)) << "the next block takes the change";
    EXPECT_NEAR (response.getShaping().gain, std::exp (6.0f * 0.115129255f), 1e-6f);
}

TEST (VelmorAudioProcessorParameterApplication, ReloadRequestedOnlyForRealShapingChanges)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    settleReloads (processor);

    setParameter (processor, "irattack", 0.1f);
    processor.updateParameters();
    EXPECT_TRUE (blockStartsAReload (processor, 64));
    settleReloads (processor);
    processor.updateParameters();
    EXPECT_FALSE (blockStartsAReload (processor, 64));

    // A band frequency moved by less than the tolerance is no change.
    settleReloads (processor);
    setParameter (processor, "posteq_band3_gain", 6.0f);
    processor.updateParameters();
    EXPECT_TRUE (blockStartsAReload (processor, 64));
    settleReloads (processor);
    auto* frequency = processor.parameters.getRawParameterValue ("posteq_band3_freq");
    frequency->store (frequency->load() + 1e-7f);
    processor.updateParameters();
    EXPECT_FALSE (blockStartsAReload (processor, 64));

    settleReloads (processor);
    setParameter (processor, "irreverse", 1.0f);
    processor.updateParameters();
    EXPECT_TRUE (blockStartsAReload (processor, 64));
}

TEST (VelmorAudioProcessorParameterApplication, ModeFlagsFollowTheTrigger)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    processor.setAlwaysPlaying (true);
    processor.setMonitor (Monitor::audioTrigger);
    setParameter (processor, "trigger", 1.0f);
    processor.updateParameters();
    EXPECT_TRUE (processor.isAlwaysPlaying());
    EXPECT_NE (processor.getMonitor(), Monitor::audioTrigger);

    setParameter (processor, "trigger", 0.0f);
    processor.updateParameters();
    EXPECT_FALSE (processor.isAlwaysPlaying());
}

// The editor or a restore asks for continuous play; a refresh in Sync mode turns it off. What
// the state saves follows the same order as the two writes would.
TEST (VelmorAudioProcessorParameterApplication, SyncBlockTurnsARequestedContinuousPlayOff)
{
    VelmorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    setParameter (processor, "trigger", 1.0f);
    processor.setAlwaysPlaying (true);
    EXPECT_TRUE (processor.isAlwaysPlaying()) << "shown before any block";
    runBlocks (processor, 1);
    EXPECT_TRUE (processor.isAlwaysPlaying()) << "MIDI mode keeps it";

    setParameter (processor, "trigger", 0.0f);
    runBlocks (processor, 1);
    EXPECT_FALSE (processor.isAlwaysPlaying());
}

} // namespace
