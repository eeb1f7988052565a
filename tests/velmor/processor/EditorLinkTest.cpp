#include "velmor/engine/processor/EditorLink.h"

#include "EditorLinkRig.h"
#include "ProcessorTestSupport.h"
#include "harness/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

struct EditorLinkTest : ::testing::Test, velmortest::EditorLinkRig
{
};

// Each stored flag's setter lands in the session settings (which the state saves) and its
// getter reads it back; none of these needs a parameter refresh.
TEST_F (EditorLinkTest, StoredFlagsReachTheSessionSettings)
{
    struct Case
    {
        const char* name;
        std::function<void (EditorLink&)> set;
        std::function<int (const SessionSettings&)> stored;
        std::function<int (const EditorLink&)> shown;
        int expected;
    };
    const Case cases[] = {
        { "pattern channel", [] (EditorLink& l) { l.setPatternChannel (3); },
          [] (auto& s) { return s.triggerChn.load(); }, [] (auto& l) { return l.patternChannel(); }, 3 },
        { "retrigger channel", [] (EditorLink& l) { l.setRetriggerChannel (16); },
          [] (auto& s) { return s.midiTriggerChn.load(); }, [] (auto& l) { return l.retriggerChannel(); }, 16 },
        { "trigger sidechain", [] (EditorLink& l) { l.setTriggerUsesSidechain (true); },
          [] (auto& s) { return (int) s.useSidechain; }, [] (auto& l) { return (int) l.triggerUsesSidechain(); }, 1 },
        { "ignore hits", [] (EditorLink& l) { l.setIgnoresHitsWhilePlaying (true); },
          [] (auto& s) { return (int) s.audioIgnoreHitsWhilePlaying; }, [] (auto& l) { return (int) l.ignoresHitsWhilePlaying(); }, 1 },
        { "controller", [] (EditorLink& l) { l.setOutputController (75); },
          [] (auto& s) { return s.outputCC.load(); }, [] (auto& l) { return l.outputController(); }, 75 },
        { "controller channel", [] (EditorLink& l) { l.setOutputControllerChannel (15); },
          [] (auto& s) { return s.outputCCChan.load(); }, [] (auto& l) { return l.outputControllerChannel(); }, 15 },
        { "bipolar", [] (EditorLink& l) { l.setBipolarController (true); },
          [] (auto& s) { return (int) s.bipolarCC; }, [] (auto& l) { return (int) l.bipolarController(); }, 1 },
        { "hit note", [] (EditorLink& l) { l.setHitNoteOutput (61); },
          [] (auto& s) { return s.outputATMIDI.load(); }, [] (auto& l) { return l.hitNoteOutput(); }, 61 },
        { "CV", [] (EditorLink& l) { l.setOutputCV (true); },
          [] (auto& s) { return (int) s.outputCV; }, [] (auto& l) { return (int) l.outputCV(); }, 1 },
        { "reverb follower sidechain", [] (EditorLink& l) { l.setFollowerUsesSidechain (false, true); },
          [] (auto& s) { return (int) s.revenvSidechain; }, [] (auto& l) { return (int) l.followerUsesSidechain (false); }, 1 },
        { "send follower sidechain", [] (EditorLink& l) { l.setFollowerUsesSidechain (true, true); },
          [] (auto& s) { return (int) s.sendenvSidechain; }, [] (auto& l) { return (int) l.followerUsesSidechain (true); }, 1 },
        { "point mode", [] (EditorLink& l) { l.setPointMode (5); },
          [] (auto& s) { return s.pointMode.load(); }, [] (auto& l) { return l.pointMode(); }, 5 },
        { "paint page", [] (EditorLink& l) { l.setPaintPage (3); },
          [] (auto& s) { return s.paintPage.load(); }, [] (auto& l) { return l.paintPage(); }, 3 },
        { "step follows grid", [] (EditorLink& l) { l.setSeqStepFollowsGrid (false); },
          [] (auto& s) { return s.linkSeqToGrid.load(); }, [] (auto& l) { return (int) l.seqStepFollowsGrid(); }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.set (link);
        EXPECT_EQ (c.stored (settings), c.expected);
        EXPECT_EQ (c.shown (link), c.expected);
    }
    EXPECT_FALSE (parametersDirty.load());
}

// The smoothing mode and the followers' automatic release are taken up by the refresh only.
TEST_F (EditorLinkTest, FlagsTheRefreshDerivesFromAskForARefresh)
{
    struct Case
    {
        const char* name;
        std::function<void (EditorLink&)> set;
        std::function<bool (const SessionSettings&)> stored;
    };
    const Case cases[] = {
        { "dual smooth", [] (EditorLink& l) { l.setDualSmooth (false); }, [] (auto& s) { return s.dualSmooth.load(); } },
        { "reverb auto release", [] (EditorLink& l) { l.setFollowerAutoRelease (false, false); },
          [] (auto& s) { return s.revenvAutoRel.load(); } },
        { "send auto release", [] (EditorLink& l) { l.setFollowerAutoRelease (true, false); },
          [] (auto& s) { return s.sendenvAutoRel.load(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        parametersDirty = false;
        c.set (link);
        EXPECT_FALSE (c.stored (settings));
        EXPECT_TRUE (parametersDirty.load());
    }
}

// Dual tension stores the flag and asks the processor to store the tensions that now apply
// in the patterns; the link itself writes no pattern.
TEST_F (EditorLinkTest, DualTensionStoresTheFlagAndAsksForTheTensions)
{
    link.setDualTension (true);

    EXPECT_TRUE (settings.dualTension.load());
    EXPECT_TRUE (link.dualTension());
    EXPECT_EQ (tensionsApplied, 1);
    EXPECT_FALSE (patterns.current (PatternPlayer::reverb).dualTension.load());
}

// Monitoring is one choice at a time: switching one on switches the other off, switching the
// one that is on turns monitoring off. Each toggle is a request the audio side takes.
TEST_F (EditorLinkTest, AMonitorToggleIsExclusive)
{
    struct Step
    {
        Monitor toggled, expected;
    };
    const Step steps[] = {
        { Monitor::audioTrigger, Monitor::audioTrigger },   { Monitor::reverbFollower, Monitor::reverbFollower },
        { Monitor::sendFollower, Monitor::sendFollower },   { Monitor::sendFollower, Monitor::none },
        { Monitor::reverbFollower, Monitor::reverbFollower }, { Monitor::reverbFollower, Monitor::none },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE ((int) step.toggled);
        link.toggleMonitor (step.toggled);
        EXPECT_EQ (link.monitor(), step.expected);
        EXPECT_EQ (monitor.take(), step.expected);
        EXPECT_EQ (link.monitor(), step.expected);
    }
}

// The continuous-play switch is a request: the editor shows it at once, the audio side applies
// it at its next block, and what it then decides (Sync mode plays continuously anyway) is shown.
TEST_F (EditorLinkTest, AlwaysPlayingLandsThroughTheRequest)
{
    link.setAlwaysPlaying (true);
    EXPECT_TRUE (link.alwaysPlaying());
    EXPECT_FALSE (alwaysPlaying.current());

    EXPECT_TRUE (alwaysPlaying.take());
    EXPECT_TRUE (link.alwaysPlaying());

    alwaysPlaying.overrule (false);
    EXPECT_FALSE (link.alwaysPlaying());
}

// The three panels are the editor's own and independent of each other; the EQ and band-split
// panels are the audio side's cue to fill their analysers.
TEST_F (EditorLinkTest, PanelsAndDisplaySizes)
{
    using Panel = EditorLink::Panel;
    for (auto panel : { Panel::audio, Panel::envelope, Panel::browser })
        EXPECT_FALSE (link.panelOpen (panel));
    link.setPanelOpen (Panel::envelope, true);
    EXPECT_FALSE (link.panelOpen (Panel::audio));
    EXPECT_TRUE (link.panelOpen (Panel::envelope));
    EXPECT_FALSE (link.panelOpen (Panel::browser));

    link.setEqPanel (2);
    link.setBandsPanelShown (true);
    link.setPatternDisplayColumns (400);
    link.setTriggerDisplayColumns (490);
    EXPECT_EQ (feed.eqPanel.load(), 2);
    EXPECT_TRUE (feed.showBandsPanel.load());
    EXPECT_EQ (feed.patternDisplayColumns.load(), 400);
    EXPECT_EQ (feed.triggerDisplayColumns.load(), 490);
    EXPECT_EQ (link.eqPanel(), 2);
    EXPECT_TRUE (link.bandsPanelShown());

    link.setWindowSize (800, 700);
    link.setResponseFolder ("/tmp/responses");
    EXPECT_EQ (userSettings.editorWidth, 800);
    EXPECT_EQ (userSettings.editorHeight, 700);
    EXPECT_EQ (link.windowSize(), juce::Point<int> (800, 700));
    EXPECT_EQ (userSettings.irDirectory, "/tmp/responses");
}

// What the audio side publishes comes back as it wrote it.
TEST_F (EditorLinkTest, PublishedValuesComeBack)
{
    feed.editorPhase = 0.25;
    feed.editorLevel = 0.75;
    feed.envelopeRunning = true;
    feed.triggerDisplayPos = 17.0f;
    feed.inputPeaks[3] = 0.5f;
    feed.outputPeaks[4] = 0.125f;
    feed.triggerDisplay[5] = 10.5f;
    feed.bandsAnalyserWriteCount = 12345;
    transport.beatsPerSecond = 2.0;
    transport.barSeconds = 1.5;

    EXPECT_EQ (link.envelopePhase(), 0.25);
    EXPECT_EQ (link.envelopeLevel(), 0.75);
    EXPECT_TRUE (link.envelopeRunning());
    EXPECT_EQ (link.triggerDisplayPosition(), 17.0f);
    EXPECT_EQ (link.inputPeaks()[3].load(), 0.5f);
    EXPECT_EQ (link.outputPeaks()[4].load(), 0.125f);
    EXPECT_EQ (link.triggerDisplay()[5].load(), 10.5f);
    EXPECT_EQ (&link.analyserRing (EditorLink::Analyser::eq), &feed.analyserRing);
    EXPECT_EQ (&link.analyserRing (EditorLink::Analyser::bands), &feed.bandsAnalyserRing);
    EXPECT_EQ (link.analyserWriteCount (EditorLink::Analyser::bands), 12345u);
    feed.bandsAnalyserNewData = true;
    EXPECT_FALSE (link.takeAnalyserReady (EditorLink::Analyser::eq));
    EXPECT_TRUE (link.takeAnalyserReady (EditorLink::Analyser::bands));
    EXPECT_FALSE (link.takeAnalyserReady (EditorLink::Analyser::bands)) << "taken once";
    EXPECT_EQ (link.beatsPerSecond(), 2.0);
    EXPECT_EQ (link.barSeconds(), 1.5);
    EXPECT_EQ (link.response(), engines.processedResponse());
}

// Program loads, pattern switches, file choices and the cycle length are the processor's own.
TEST_F (EditorLinkTest, TheProcessorsOwnOperationsGoToIt)
{
    link.loadProgram (2);
    link.choosePattern (4);
    link.chooseResponseFile ("/tmp/hall.wav");

    EXPECT_EQ (programsLoaded, std::vector<int> { 2 });
    EXPECT_EQ (patternsQueued, std::vector<int> { 4 });
    EXPECT_EQ (filesChosen, juce::StringArray ("/tmp/hall.wav"));
    EXPECT_EQ (link.cycleBeats(), cycleBeats);
}

// An edit is recorded on the pattern it was made on; the levels follow at the next refresh.
TEST_F (EditorLinkTest, EditsReachThePatternAndTheLevels)
{
    auto& pattern = link.shownPattern();
    EXPECT_EQ (&pattern, &patterns.current (PatternPlayer::reverb));
    EXPECT_EQ (&link.counterpartPattern(), &patterns.current (PatternPlayer::send));
    const auto before = pattern.getPointsCopy();
    pattern.insertPoint (0.5, 0.25, 0.0, 1, true, false);

    link.recordEdit (pattern, before);

    EXPECT_EQ (pattern.getUndoSteps().size(), 1u);
    EXPECT_TRUE (levelSync.isChangePending (PatternPlayer::reverb));
    EXPECT_TRUE (levelSync.isChangePending (PatternPlayer::send));
    EXPECT_TRUE (parametersDirty.load());

    // Undo and redo replace the points themselves; the link only passes the change on.
    for (const auto role : { PatternPlayer::reverb, PatternPlayer::send })
        ASSERT_TRUE (levelSync.takePatternChange (role, false));
    parametersDirty = false;
    link.markPatternsEdited();
    EXPECT_TRUE (levelSync.isChangePending (PatternPlayer::reverb));
    EXPECT_TRUE (levelSync.isChangePending (PatternPlayer::send));
    EXPECT_TRUE (parametersDirty.load());
    EXPECT_EQ (pattern.getUndoSteps().size(), 1u);

    link.commitEdit (pattern);
    EXPECT_EQ (pattern.getUndoSteps().size(), 2u);
}

// A paint pattern picked while one is edited replaces it in the editor; otherwise only the
// choice changes.
TEST_F (EditorLinkTest, ChoosingAPaintPatternShowsItWhileOneIsEdited)
{
    link.choosePaintTool (5);
    EXPECT_EQ (settings.paintTool.load(), 5);
    EXPECT_EQ (link.paintTool(), 5);
    EXPECT_EQ (&link.shownPattern(), &patterns.current (PatternPlayer::reverb));

    editing.setUIMode (2);
    EXPECT_EQ (&link.shownPattern(), &patterns.paintPattern (5));
    link.choosePaintTool (9);
    EXPECT_EQ (&link.shownPattern(), &patterns.paintPattern (9));
    EXPECT_EQ (&link.paintPattern (9), &patterns.paintPattern (9));
    EXPECT_EQ (link.editMode(), 2);
    EXPECT_TRUE (link.paintPaletteShown());
    EXPECT_FALSE (link.sequencerControlsShown());
}

// Built by the processor, the link reaches the processor's own parts: what it sets is what the
// processor saves and reports.
TEST (EditorLinkOfTheProcessor, ReachesTheProcessorsState)
{
    // The change message is posted to the message thread, which must exist by then.
    juce::MessageManager::getInstance();
    VelmorAudioProcessor processor;
    auto& link = processor.editorLink();
    EXPECT_EQ (link.pendingPatternNumber(), 0);
    link.choosePattern (5);
    EXPECT_EQ (link.pendingPatternNumber(), 5);
    EXPECT_EQ (link.bankPattern (4).index, 4);
    EXPECT_EQ (link.bankPattern (16).index, 16);
    EXPECT_EQ (link.currentPatternIndex(), 0);

    link.loadProgram (3);
    link.setOutputController (12);
    link.setAlwaysPlaying (true);
    link.toggleMonitor (Monitor::sendFollower);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("outputCC"), 12);
    EXPECT_EQ (xml->getIntAttribute ("alwaysPlaying"), 1);
    EXPECT_EQ (xml->getIntAttribute ("currentProgram"), 3);
    EXPECT_EQ (processor.getMonitor(), Monitor::sendFollower);

    velmortest::ChangeCounter changes (processor);
    link.restorePaintPatterns();
    EXPECT_TRUE (editortest::waitUntil ([&changes] { return changes.count > 0; }));
}

} // namespace
