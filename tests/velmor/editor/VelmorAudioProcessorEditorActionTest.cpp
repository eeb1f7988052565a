#include "PatternViewTestSupport.h"
#include "WindowTestSupport.h"

#include <cmath>

namespace
{

using namespace windowtest;

class VelmorAudioProcessorEditorActions : public WindowTest
{
protected:
    // A click as the button gets it; its handler and whatever that posts have run when this
    // returns.
    void click (juce::Button& button)
    {
        button.triggerClick();
        settle();
    }

    struct PanelFlags
    {
        bool audio, envelope;
        int eq;
        bool bands, browser;
        bool operator== (const PanelFlags& o) const
        {
            return audio == o.audio && envelope == o.envelope && eq == o.eq && bands == o.bands && browser == o.browser;
        }
    };

    PanelFlags panelFlags() const
    {
        return { link.panelOpen (EditorLink::Panel::audio), link.panelOpen (EditorLink::Panel::envelope), link.eqPanel(),
                 link.bandsPanelShown(), link.panelOpen (EditorLink::Panel::browser) };
    }

    // The points of the edited pattern, as x and y pairs.
    std::vector<std::pair<double, double>> viewPoints()
    {
        std::vector<std::pair<double, double>> xy;
        for (const auto& p : link.shownPattern().getPointsCopy())
            xy.emplace_back (p.x, p.y);
        return xy;
    }

    // One recorded edit of the edited pattern: a point added, as the pattern editor does it.
    void editPattern (double x, double y)
    {
        auto& pattern = link.shownPattern();
        auto before = pattern.getPointsCopy();
        pattern.insertPoint (x, y, 0.0, 1, true, false);
        pattern.buildSegments();
        link.recordEdit (pattern, std::move (before));
    }

    //============================================================================== the engine's side
    // An edit asks the engine to take both current patterns up at its next parameter refresh:
    // then "reverb" and "send" follow the patterns' average levels. These blocks take up every
    // request made so far (the parameters' own moves ask for one refresh more), then the
    // message thread rescales the patterns the blocks asked it to.
    void takeUpRequests()
    {
        if (! prepared)
            processor.prepareToPlay (48000.0, blockSize);
        prepared = true;
        juce::AudioBuffer<float> silence (2, 3 * blockSize);
        silence.clear();
        velmortest::render (processor, silence, blockSize);
        processor.handlePendingRequests();
    }

    // With the reverb pattern shown, the send pattern is its counterpart.
    Pattern& reverbPattern() { return link.shownPattern(); }
    Pattern& sendPattern() { return link.counterpartPattern(); }

    // The send pattern moved to another level behind the engine's back: only a request to take
    // the patterns up brings "send" to it.
    void moveSendPatternTo (double level)
    {
        sendPattern().setAverageLevel (level);
        movedSendLevel = sendPattern().getAverageLevel();
        ASSERT_GT (std::abs (get ("send") - movedSendLevel), 0.01);
    }

    // Whether both levels were asked to follow their patterns.
    bool levelsFollowThePatterns()
    {
        const auto reverbLevel = reverbPattern().getAverageLevel();
        takeUpRequests();
        return std::abs (get ("reverb") - reverbLevel) < 1e-6 && std::abs (get ("send") - movedSendLevel) < 1e-6;
    }

    // The pointer on the window's pattern view at pattern position (x, y), pressed and dragged
    // to (x, y) + movement pixels; its release never comes.
    static void dragWithoutRelease (View& view, double x, double y, juce::Point<int> movement)
    {
        const auto& area = view.getDrawArea();
        const juce::Point<int> from ((int) area.toPixelX (x), (int) area.toPixelY (y));
        view.mouseMove (viewtest::eventAt (view, from, from, {}));
        view.mouseDown (viewtest::eventAt (view, from, from, viewtest::left));
        view.mouseDrag (viewtest::eventAt (view, from + movement, from, viewtest::left));
    }

    static constexpr int blockSize = 512;
    EditorLink& link = processor.editorLink();
    bool prepared = false;
    double movedSendLevel = 0.0;
};

TEST_F (VelmorAudioProcessorEditorActions, PanelSwitchesOpenOnePanelOfAKindAtATime)
{
    auto& e = open();
    set ("trigger", 2);
    e.toggleUIComponents();
    struct Step { const char* what; juce::Button* button; PanelFlags after; };
    const Step steps[] = {
        { "audio", &e.audioPanelButton, { true, false, 0, false, false } },
        { "envelope closes audio", &e.reverbEnvelopeButton, { false, true, 0, false, false } },
        { "audio closes envelope", &e.audioPanelButton, { true, false, 0, false, false } },
        { "audio again", &e.audioPanelButton, { false, false, 0, false, false } },
        { "send envelope", &e.sendEnvelopeButton, { false, true, 0, false, false } },
        { "reverb envelope, same panel", &e.reverbEnvelopeButton, { false, false, 0, false, false } },
        { "EQ", &e.eqButton, { false, false, 1, false, false } },
        { "Decay over EQ", &e.decayButton, { false, false, 2, false, false } },
        { "EQ over Decay", &e.eqButton, { false, false, 1, false, false } },
        { "EQ again", &e.eqButton, { false, false, 0, false, false } },
        { "Decay", &e.decayButton, { false, false, 2, false, false } },
        { "Decay again", &e.decayButton, { false, false, 0, false, false } },
        { "Bands", &e.bandsButton, { false, false, 0, true, false } },
        { "Bands again", &e.bandsButton, { false, false, 0, false, false } },
        { "browser", &e.irFileButton, { false, false, 0, false, true } },
        { "browser again", &e.irFileButton, { false, false, 0, false, false } },
    };
    for (const auto& step : steps)
    {
        click (*step.button);
        EXPECT_TRUE (panelFlags() == step.after) << step.what;
    }
    // The window follows at once.
    click (e.eqButton);
    EXPECT_TRUE (e.postEQWidget->isVisible());
}

TEST_F (VelmorAudioProcessorEditorActions, BrowserCloseButtonClosesTheBrowser)
{
    auto& e = open();
    click (e.irFileButton);
    ASSERT_TRUE (e.fileSelector->isVisible());
    juce::Button* closeButton = nullptr;
    for (auto* child : e.fileSelector->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Close")
            closeButton = button;
    ASSERT_NE (closeButton, nullptr);
    click (*closeButton);
    EXPECT_FALSE (processor.editorLink().panelOpen (EditorLink::Panel::browser));
    EXPECT_FALSE (e.fileSelector->isVisible());
}

TEST_F (VelmorAudioProcessorEditorActions, SwitchesStepTheirParameters)
{
    auto& e = open();
    struct Step { juce::Button* button; const char* parameter; float after; };
    const Step steps[] = {
        { &e.viewportButton, "showviewport", 0 }, { &e.viewportButton, "showviewport", 1 },
        { &e.reverbEnvelopeOnButton, "revenvon", 1 }, { &e.reverbEnvelopeOnButton, "revenvon", 0 },
        { &e.sendEnvelopeOnButton, "sendenvon", 1 }, { &e.sendEnvelopeOnButton, "sendenvon", 0 },
        // 6 -> 12 -> 24 -> 6 dB
        { &e.lowcutSlopeButton, "irlowcutslope", 1 }, { &e.lowcutSlopeButton, "irlowcutslope", 2 },
        { &e.lowcutSlopeButton, "irlowcutslope", 0 },
        { &e.highcutSlopeButton, "irhighcutslope", 1 }, { &e.highcutSlopeButton, "irhighcutslope", 2 },
        { &e.highcutSlopeButton, "irhighcutslope", 0 },
        { &e.predelaySyncButton, "predelayusesync", 1 }, { &e.predelaySyncButton, "predelayusesync", 0 },
    };
    for (const auto& step : steps)
    {
        click (*step.button);
        EXPECT_EQ (get (step.parameter), step.after) << step.parameter;
    }
    // The viewport switch reaches the window through its parameter listener.
    click (e.viewportButton);
    EXPECT_TRUE (settle ([&e] { return e.getHeight() == 315; }));
    // The pre-delay switch shows the other knob at once.
    click (e.predelaySyncButton);
    EXPECT_TRUE (e.predelaySyncKnob->isVisible());
}

TEST_F (VelmorAudioProcessorEditorActions, ContinuousPlaySwitchAndPointModeWriteOnlyTheirFields)
{
    auto& e = open();
    click (e.continuousButton);
    EXPECT_TRUE (link.alwaysPlaying());
    click (e.continuousButton);
    EXPECT_FALSE (link.alwaysPlaying());

    editPattern (0.5, 0.2);
    const auto points = link.shownPattern().getPointsCopy();
    e.pointModeBox.setSelectedId (4); // "Pulse"
    settle();
    EXPECT_EQ (link.pointMode(), 3);
    const auto after = link.shownPattern().getPointsCopy();
    ASSERT_EQ (after.size(), points.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ (after[i].type, points[i].type);

    EXPECT_EQ (e.pointModeBox.getItemText (8), "Half Sine");
    e.pointModeBox.setSelectedId (9);
    settle();
    EXPECT_EQ (link.pointMode(), 8);
}

TEST_F (VelmorAudioProcessorEditorActions, PaintAndSeqSwitchBetweenPatternEditingAndTheirModes)
{
    struct Case { std::vector<int> modes; bool seq; int expected; };
    const Case cases[] = {
        { { 0 }, false, 1 },
        { { 1 }, false, 0 },
        { { 3 }, false, 1 },     // Paint from sequencer mode
        { { 1 }, true, 3 },      // Seq from paint mode
        { { 3 }, true, 0 },
        { { 0 }, true, 3 },
        { { 1, 2 }, false, 0 },  // paint-pattern edit entered from paint mode
        { { 3, 2 }, false, 1 },
        { { 3, 2 }, true, 0 },
        { { 1, 2 }, true, 3 },
    };
    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.modes) + (c.seq ? " Seq" : " Paint"));
        ASSERT_TRUE (editortest::setEditMode (link, 0));
        for (auto mode : c.modes)
            ASSERT_TRUE (editortest::setEditMode (link, mode));
        click (c.seq ? e.seqButton : e.paintButton);
        EXPECT_EQ (link.editMode(), c.expected);
        // The change message refreshes the window.
        EXPECT_TRUE (settle ([&] { return e.paintButton.getToggleState() == (c.expected == 1); }));
        EXPECT_EQ (e.seqButton.getToggleState(), c.expected == 3);
    }
}

TEST_F (VelmorAudioProcessorEditorActions, PatternButtonsQueueTheirPattern)
{
    auto& e = open();
    for (int i : { 3, 11, 0 })
    {
        click (*e.patternButtons[(size_t) i]);
        EXPECT_EQ (link.pendingPatternNumber(), i + 1);
        // Lit only once the engine has switched.
        EXPECT_EQ (e.patternButtons[(size_t) i]->getToggleState(), i == 0);
    }
}

TEST_F (VelmorAudioProcessorEditorActions, UndoAndRedoStepThroughThePatternHistory)
{
    auto& e = open();
    const auto empty = viewPoints();
    editPattern (0.25, 0.5);
    const auto one = viewPoints();
    editPattern (0.75, 0.1);
    const auto two = viewPoints();

    takeUpRequests();
    moveSendPatternTo (0.3);
    click (e.undoButton);
    EXPECT_EQ (viewPoints(), one);
    EXPECT_TRUE (levelsFollowThePatterns());
    click (e.undoButton);
    EXPECT_EQ (viewPoints(), empty);

    // An empty history changes nothing but the flags.
    takeUpRequests();
    moveSendPatternTo (0.6);
    click (e.undoButton);
    EXPECT_EQ (viewPoints(), empty);
    EXPECT_TRUE (levelsFollowThePatterns());

    click (e.redoButton);
    click (e.redoButton);
    EXPECT_EQ (viewPoints(), two);
}

TEST_F (VelmorAudioProcessorEditorActions, RotationMovesThePatternByOneGridStepAsOneUndoStep)
{
    auto& e = open();
    set ("grid", 2); // 16 divisions
    link.shownPattern().clear();
    editPattern (0.25, 0.5);
    editPattern (0.5, 0.2);

    click (e.rotateRightButton);
    auto xy = viewPoints();
    ASSERT_EQ (xy.size(), 2u);
    EXPECT_NEAR (xy[0].first, 0.3125, 1e-9); // 0.25 + 1/16
    EXPECT_NEAR (xy[1].first, 0.5625, 1e-9);
    EXPECT_EQ (xy[0].second, 0.5);

    click (e.rotateLeftButton);
    click (e.rotateLeftButton);
    xy = viewPoints();
    EXPECT_NEAR (xy[0].first, 0.1875, 1e-9);
    EXPECT_NEAR (xy[1].first, 0.4375, 1e-9);

    // Each rotation is one step of the history.
    click (e.undoButton);
    EXPECT_NEAR (viewPoints()[0].first, 0.25, 1e-9);
}

TEST_F (VelmorAudioProcessorEditorActions, InSequencerModeRotationAndUndoWorkOnTheCells)
{
    auto& e = open();
    set ("grid", 2);
    ASSERT_TRUE (editortest::setEditMode (link, 3));
    const auto& sequencer = link.sequencer();
    link.clearSequencerCells();
    velmortest::paintSequencerStep (link, 10.0); // the first of 16 steps

    // Moved left past the start, the cell wraps to the end of the cycle.
    click (e.rotateLeftButton);
    ASSERT_EQ (sequencer.getCells().size(), 1u);
    EXPECT_NEAR (sequencer.getCells()[0].x1, 0.9375, 1e-9);
    EXPECT_NEAR (sequencer.getCells()[0].x2, 1.0, 1e-9);

    click (e.undoButton);
    EXPECT_NEAR (sequencer.getCells()[0].x1, 0.0, 1e-9);
    click (e.redoButton);
    EXPECT_NEAR (sequencer.getCells()[0].x1, 0.9375, 1e-9);
    click (e.rotateRightButton);
    EXPECT_NEAR (sequencer.getCells()[0].x1, 0.0, 1e-9);
}

TEST_F (VelmorAudioProcessorEditorActions, TrueStereoMenuShowsAndSetsTheSwitch)
{
    auto& e = open();
    struct Case { float enabled; bool onTicked; };
    for (const auto& c : { Case { 1, true }, Case { 0, false } })
    {
        set ("tsenabled", c.enabled);
        const auto menu = e.buildTrueStereoMenu();
        juce::PopupMenu::MenuItemIterator items (menu);
        std::vector<std::tuple<int, juce::String, bool, bool>> found;
        while (items.next())
        {
            const auto& item = items.getItem();
            found.emplace_back (item.itemID, item.text, item.isSectionHeader, item.isTicked);
        }
        ASSERT_EQ (found.size(), 3u);
        EXPECT_EQ (found[0], std::make_tuple (0, juce::String ("True Stereo"), true, false));
        EXPECT_EQ (found[1], std::make_tuple (1, juce::String ("On"), false, c.onTicked));
        EXPECT_EQ (found[2], std::make_tuple (2, juce::String ("Off"), false, ! c.onTicked));
    }

    struct Choice { float before; int result; float after; };
    for (const auto& c : { Choice { 0, 1, 1 }, Choice { 1, 2, 0 }, Choice { 1, 0, 1 }, Choice { 0, 0, 0 } })
    {
        set ("tsenabled", c.before);
        e.handleTrueStereoMenuResult (c.result);
        EXPECT_EQ (get ("tsenabled"), c.after) << c.result;
    }
}

TEST_F (VelmorAudioProcessorEditorActions, SettingsCallbacksScaleRefreshAndShowAbout)
{
    auto& e = open();
    link.setScale (1.75f);
    e.settingsButton->onScaleChange();
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.75f);

    link.setDualSmooth (false);
    e.settingsButton->onDualModeChange();
    EXPECT_TRUE (e.smoothKnob->isVisible());

    e.settingsButton->onAbout();
    EXPECT_TRUE (e.about->isVisible());
}

TEST_F (VelmorAudioProcessorEditorActions, IRGainPopupTextHasOneDecimal)
{
    auto& e = open();
    const std::pair<double, const char*> cases[] = { { -3.54, "IR Gain: -3.5 dB" }, { 0.0, "IR Gain: 0.0 dB" }, { 24.0, "IR Gain: 24.0 dB" } };
    for (auto [value, text] : cases)
        EXPECT_EQ (e.irGainSlider.getTextFromValue (value), text);
    // Bound to "irgain".
    set ("irgain", -6.0f);
    EXPECT_TRUE (settle ([&e] { return e.irGainSlider.getValue() == -6.0; }));
}

TEST_F (VelmorAudioProcessorEditorActions, AttachedControlsFollowTheirParameters)
{
    auto& e = open();
    set ("sync", 0);
    set ("trigger", 3);
    set ("algo", 1);
    set ("patsync", 5);
    set ("snap", 1);
    EXPECT_TRUE (settle ([&e] { return e.snapButton.getToggleState(); }));
    EXPECT_EQ (e.syncBox.getSelectedId(), 1);
    EXPECT_EQ (e.syncBox.getText(), "Rate Hz");
    EXPECT_EQ (e.triggerBox.getText(), "Free");
    EXPECT_EQ (e.algoBox.getText(), "Drums");
    EXPECT_EQ (e.patSyncBox.getText(), "4 Beats");
    set ("sync", 21);
    EXPECT_TRUE (settle ([&e] { return e.syncBox.getText() == "1/1."; }));
}

// B of A (0.25, 0.5), B (0.5, 0.25), C (0.75, 0.5) is dragged and the release is lost (the
// host took the pointer); then an action edits the pattern, and the next click comes. The
// action ended the drag first, as its release would, and the click has nothing to make up:
// the history holds the points of the press, then the dragged ones the action began from, so
// Undo steps back to the dragged points, then to the press's. Undo as the action steps back to
// the press's at once.
TEST_F (VelmorAudioProcessorEditorActions, AnActionEndsADragWhoseReleaseWasLostFirst)
{
    enum class Action { rotation, invertFromTheMenu, undo };
    auto& e = open();
    auto& view = *e.view;
    auto& pattern = link.shownPattern();
    for (const auto action : { Action::rotation, Action::invertFromTheMenu, Action::undo })
    {
        SCOPED_TRACE ((int) action);
        pattern.clear();
        pattern.clearHistory();
        editPattern (0.25, 0.5);
        editPattern (0.5, 0.25);
        editPattern (0.75, 0.5);
        pattern.clearHistory();
        settle();
        const auto before = pattern.getPointsCopy();

        dragWithoutRelease (view, 0.5, 0.25, { 30, 20 });
        const auto dragged = pattern.getPointsCopy();
        ASSERT_FALSE (pointsEqual (dragged, before));

        switch (action)
        {
            case Action::rotation: click (e.rotateRightButton); break;
            case Action::invertFromTheMenu:
                e.settingsButton->handleMenuResult (SettingsButton::invertId);
                settle();
                break;
            case Action::undo: click (e.undoButton); break;
        }
        const auto& area = view.getDrawArea();
        const juce::Point<int> background ((int) area.toPixelX (0.9), (int) area.toPixelY (0.9));
        view.mouseDown (viewtest::eventAt (view, background, background, viewtest::left));
        view.mouseUp (viewtest::eventAt (view, background, background, viewtest::left));

        if (action == Action::undo)
        {
            EXPECT_TRUE (pointsEqual (pattern.getPointsCopy(), before));
            EXPECT_TRUE (pattern.getUndoSteps().empty());
            continue;
        }
        EXPECT_EQ (pattern.getUndoSteps().size(), 2u);
        click (e.undoButton);
        EXPECT_TRUE (pointsEqual (pattern.getPointsCopy(), dragged));
        click (e.undoButton);
        EXPECT_TRUE (pointsEqual (pattern.getPointsCopy(), before));
    }
}

// In sequencer mode a press on an empty step paints a cell with its top at 0.3 and the drag
// moves the top to 0.6; the release is lost. Then the panel's "Clear" (every top back to 0) or a
// rotation edits the cells, and the window closes, whose view would make up a release still
// missing. The action ended the drag first: Undo gives the dragged cell, then no cell.
TEST_F (VelmorAudioProcessorEditorActions, ACellEditEndsASequencerDragWhoseReleaseWasLostFirst)
{
    for (const auto rotation : { false, true })
    {
        SCOPED_TRACE (rotation ? "rotation" : "Clear");
        auto& e = open();
        set ("grid", 2);
        ASSERT_TRUE (editortest::setEditMode (link, 3));
        link.clearSequencerCells();
        link.setSequencerTool (SequencerTool::Paint);
        link.setSequencerShape (CellShape::RampDown);
        settle();
        const auto& sequencer = link.sequencer();
        const auto& area = e.view->getDrawArea();

        dragWithoutRelease (*e.view, 0.01, 0.3, { 0, (int) (0.3 * area.height) });
        const auto dragged = sequencer.getCells();
        ASSERT_EQ (dragged.size(), 1u);
        ASSERT_NEAR (dragged[0].top, 0.6, 0.01);

        click (rotation ? e.rotateRightButton : e.sequencerWidget->clearButton);
        ASSERT_FALSE (cellsEqual (sequencer.getCells(), dragged));
        close();

        link.undoSequencer();
        EXPECT_TRUE (cellsEqual (sequencer.getCells(), dragged));
        link.undoSequencer();
        EXPECT_TRUE (sequencer.getCells().empty());
    }
}

TEST_F (VelmorAudioProcessorEditorActions, AJobPostedBeforeTheWindowClosesDoesNothing)
{
    auto& e = open();
    editPattern (0.5, 0.5);
    const auto points = viewPoints();
    // The click runs at once and posts the undo, which the window does not live to see.
    e.undoButton.onClick();
    close();
    EXPECT_EQ (viewPoints(), points);
}

// The scale is the desktop's one factor for every window of the module. The first window's
// menu sets 150 % and saves it; a second window opens with the saved scale, and closing it
// leaves the first one drawn at 150 % with its own look.
TEST_F (VelmorAudioProcessorEditorActions, ClosingASecondWindowKeepsTheFirstOnesLookAndScale)
{
    auto& first = open();
    first.settingsButton->handleMenuResult (SettingsButton::scaleFirst + 2);
    VelmorAudioProcessor other;
    {
        std::unique_ptr<juce::AudioProcessorEditor> second (other.createEditorIfNeeded());
        EXPECT_FLOAT_EQ (other.editorLink().scale(), 1.5f);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->getLookAndFeel());
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.getLookAndFeel());
    EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_FLOAT_EQ (first.getDesktopScaleFactor(), 1.5f);

    close();
    EXPECT_EQ (dynamic_cast<CustomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

} // namespace
