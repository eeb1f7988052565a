/*
 * Tests the settings menu the editor builds and what handleSettingsMenuResult does with each
 * chosen id, along with the right-panel tab menu, its painted title and tabs kept across
 * reopening. item() rebuilds the menu from the processor's current state into the fixture's
 * member, so each look sees changes made since the previous one, and the reference it returns
 * holds only until the next call. Ids group by submenu: the 30s for delay, 40 for saturation, the
 * 50s for scale, the 60s for EQ, the 70s for diffusion and the 80s for the pitch shifter. Some
 * ticks follow what the engine applied, so those tests call applyParameters between choosing and
 * checking.
 */
#include "TarnelEditorTestSupport.h"

#include <algorithm>
#include <vector>

namespace
{

using namespace tarneleditortest;
using Id = TarnelAudioProcessorEditor::SettingsMenuId;

class SettingsMenuTest : public WindowTest
{
protected:
    // Every test starts with the window open off screen; tests that need the screen reset it and
    // reopen it there.
    void SetUp() override { open(); }

    const juce::PopupMenu::Item& item (int id)
    {
        // Kept in a member so that the returned reference outlives this call.
        menu = window->buildSettingsMenu();
        const auto* found = findItem (menu, id);
        if (found == nullptr)
            throw std::runtime_error ("no item " + std::to_string (id));
        return *found;
    }

    bool ticked (int id) { return item (id).isTicked; }

    juce::PopupMenu menu;
};

//============================================================================== the menu
TEST_F (SettingsMenuTest, SubmenusInOrder)
{
    const auto root = window->buildSettingsMenu();
    EXPECT_EQ (linesOf (root), texts ({ "UI Scale>", "---", "Delay>", "EQ>", "Saturation>", "Diffusion>",
                                        "Pitch Shifter>", "---", "About" }));
    struct Case
    {
        const char* subMenu;
        std::vector<juce::String> lines;
        std::vector<int> ids;
    };
    // Separators in the Pitch Shifter submenu appear as id 0 in its id list.
    const Case cases[] = {
        { "UI Scale", texts ({ "100%", "125%", "150%", "175%", "200%" }), { 50, 51, 52, 53, 54 } },
        { "Delay", texts ({ "Reverse", "Clip Feedback" }), { 30, 31 } },
        { "EQ", texts ({ "Draw Spectrum", "EQ on Output" }), { 60, 61 } },
        { "Saturation", texts ({ "Pre Sat on Feedback Path (Caution)" }), { 40 } },
        { "Diffusion", texts ({ "Pre Delay", "Post Delay", "Legacy Mode" }), { 70, 71, 72 } },
        { "Pitch Shifter", texts ({ "Freq Shifter", "---", "Feedback", "Post Delay", "---", "Drums", "General", "Smooth" }),
          { 85, 0, 83, 84, 0, 80, 81, 82 } },
    };
    for (const auto& c : cases)
    {
        const auto* subMenu = findSubMenu (root, c.subMenu);
        ASSERT_NE (subMenu, nullptr) << c.subMenu;
        EXPECT_EQ (linesOf (*subMenu), c.lines) << c.subMenu;
        std::vector<int> ids;
        for (juce::PopupMenu::MenuItemIterator it (*subMenu); it.next();)
            ids.push_back (it.getItem().itemID);
        EXPECT_EQ (ids, c.ids) << c.subMenu;
    }
    EXPECT_EQ (findItem (root, Id::aboutId)->text, "About");
}

TEST_F (SettingsMenuTest, ScaleTicks)
{
    struct Case
    {
        float scale;
        int tickedID; // 0: none
    };
    // Within 0.00001 of a choice ticks it; 1.2 from an edited settings file ticks none.
    const Case cases[] = { { 1.0f, 50 }, { 1.25f, 51 }, { 1.5f, 52 }, { 1.75f, 53 }, { 2.0f, 54 },
                           { 1.2f, 0 }, { 1.500005f, 52 }, { 1.50002f, 0 } };
    for (const auto& c : cases)
    {
        // 1.500005 lies 0.000005 from 1.5 and ticks 52; 1.50002 lies 0.00002 away and ticks
        // nothing.
        processor->uiScale = c.scale;
        for (int id = 50; id <= 54; ++id)
            EXPECT_EQ (ticked (id), id == c.tickedID) << c.scale << " item " << id;
    }
}

TEST_F (SettingsMenuTest, TicksFollowParametersAndTheEngine)
{
    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        std::vector<int> tickedIDs, untickedIDs;
    };
    // The cases run in order and keep the previous setup, so each later case lists only the ids
    // its own setup decides.
    const Case cases[] = {
        { "defaults", [] {}, { 31, 60, 70, 84, 81 }, { 30, 61, 40, 71, 72, 85, 83, 80, 82 } },
        { "reverse on, clipping off", [this] { setParameter (*processor, "reverse", 1.0f);
                                               setParameter (*processor, "disable_clipping", 1.0f); },
          { 30 }, { 31 } },
        { "diffusion after the delay", [this] { setParameter (*processor, "diff_path", 1.0f); }, { 71 }, { 70 } },
        { "pitch in the feedback, smooth", [this] { setParameter (*processor, "pitch_path", 0.0f);
                                                    // Pitch path 0 is the feedback path (83) and mode 2
                                                    // is Smooth (82).
                                                    setParameter (*processor, "pitch_mode", 2.0f); },
          { 83, 82 }, { 84, 80, 81 } },
        { "frequency shifter", [this] { setParameter (*processor, "shifter_mode", 1.0f); }, { 85 }, {} },
        { "spectrum off", [this] { processor->drawSpectrum = false; }, {}, { 60 } },
    };
    for (const auto& c : cases)
    {
        c.setUp();
        for (const auto id : c.tickedIDs)
            EXPECT_TRUE (ticked (id)) << c.what << ": " << id;
        for (const auto id : c.untickedIDs)
            EXPECT_FALSE (ticked (id)) << c.what << ": " << id;
    }
}

TEST_F (SettingsMenuTest, EngineOptionTicksShowWhatTheEngineApplied)
{
    struct Case
    {
        const char* parameterID;
        int id;
    };
    for (const auto& c : { Case { "eq_path", Id::eqOnOutputId }, Case { "dist_pre_path", Id::preSatOnFeedbackId },
                           Case { "diff_legacy", Id::diffusionLegacyId } })
    {
        // The parameter changes at once, but the tick reads what the engine applied, so it stays
        // off until applyParameters runs.
        window->handleSettingsMenuResult (c.id);
        EXPECT_EQ (getParameter (*processor, c.parameterID), 1.0f) << c.parameterID;
        EXPECT_FALSE (ticked (c.id)) << c.parameterID << ": not applied yet";
        processor->applyParameters();
        EXPECT_TRUE (ticked (c.id)) << c.parameterID;
        // Choosing again sets it back; once applied, the tick goes.
        window->handleSettingsMenuResult (c.id);
        processor->applyParameters();
        EXPECT_FALSE (ticked (c.id)) << c.parameterID;
    }
}

TEST_F (SettingsMenuTest, PitchModesAreGreyedForTheFrequencyShifter)
{
    // Mode 0 is Drums (80), which stays ticked while greyed.
    setParameter (*processor, "pitch_mode", 0.0f);
    for (const auto frequencyShifter : { false, true })
    {
        setParameter (*processor, "shifter_mode", frequencyShifter ? 1.0f : 0.0f);
        // The three pitch modes are enabled only while the frequency shifter is off.
        for (const auto id : { 80, 81, 82 })
            EXPECT_EQ (item (id).isEnabled, ! frequencyShifter) << id;
        EXPECT_TRUE (ticked (80)) << "the pitch shifter's mode stays ticked";
        // Every other item listed here stays enabled in both cases.
        for (const auto id : { 85, 83, 84, 50, 30, 31, 60, 61, 40, 70, 71, 72, 9999 })
            EXPECT_TRUE (item (id).isEnabled) << id;
    }
}

//============================================================================== actions
TEST_F (SettingsMenuTest, ParameterActions)
{
    struct Case
    {
        int id;
        const char* parameterID;
        float before, after; // plain values
    };
    const Case cases[] = {
        { Id::reverseId, "reverse", 0.0f, 1.0f },
        { Id::reverseId, "reverse", 1.0f, 0.0f },
        { Id::clipFeedbackId, "disable_clipping", 0.0f, 1.0f },
        { Id::eqOnOutputId, "eq_path", 1.0f, 0.0f },
        { Id::preSatOnFeedbackId, "dist_pre_path", 0.0f, 1.0f },
        { Id::diffusionPreId, "diff_path", 1.0f, 0.0f },
        // Choosing the ticked one sets it again; nothing toggles.
        { Id::diffusionPreId, "diff_path", 0.0f, 0.0f },
        { Id::diffusionPostId, "diff_path", 0.0f, 1.0f },
        { Id::diffusionPostId, "diff_path", 1.0f, 1.0f },
        { Id::diffusionLegacyId, "diff_legacy", 0.0f, 1.0f },
        { Id::freqShifterId, "shifter_mode", 0.0f, 1.0f },
        { Id::freqShifterId, "shifter_mode", 1.0f, 0.0f },
        { Id::pitchFeedbackId, "pitch_path", 1.0f, 0.0f },
        { Id::pitchPostId, "pitch_path", 0.0f, 1.0f },
        { 80, "pitch_mode", 1.0f, 0.0f },
        { 81, "pitch_mode", 0.0f, 1.0f },
        { 82, "pitch_mode", 1.0f, 2.0f },
    };
    // Each case first sets its own before-value, so the cases do not depend on one another.
    for (const auto& c : cases)
    {
        setParameter (*processor, c.parameterID, c.before);
        window->handleSettingsMenuResult (c.id);
        EXPECT_EQ (getParameter (*processor, c.parameterID), c.after) << c.id << " from " << c.before;
    }
}

TEST_F (SettingsMenuTest, ChoosingClipFeedbackSwitchesClippingOffAndRemovesTheTick)
{
    // The tick means clipping is on, so choosing the item sets disable_clipping to 1 and the tick
    // goes.
    EXPECT_TRUE (ticked (Id::clipFeedbackId));
    window->handleSettingsMenuResult (Id::clipFeedbackId);
    EXPECT_EQ (getParameter (*processor, "disable_clipping"), 1.0f);
    EXPECT_FALSE (ticked (Id::clipFeedbackId));
}

TEST_F (SettingsMenuTest, DismissedOrUnknownChoicesChangeNothing)
{
    const auto before = tarneltest::parameterValues (*processor);
    // 0 is a dismissed menu; 1, 29, 55, 62 and 86 sit just outside the ranges in use; 9998 and -1
    // are far off.
    for (const auto id : { 0, 1, 29, 55, 62, 86, 9998, -1 })
        window->handleSettingsMenuResult (id);
    EXPECT_EQ (tarneltest::parameterValues (*processor), before);
    EXPECT_FALSE (window->about.isVisible());
    EXPECT_EQ (processor->uiScale, 1.0f);
    EXPECT_TRUE (processor->drawSpectrum);
}

TEST_F (SettingsMenuTest, AboutShowsTheOverlay)
{
    window->handleSettingsMenuResult (Id::aboutId);
    EXPECT_TRUE (window->about.isVisible());
}

TEST_F (SettingsMenuTest, DrawSpectrumIsInvertedAndSaved)
{
    window->handleSettingsMenuResult (Id::drawSpectrumId);
    EXPECT_FALSE (processor->drawSpectrum);
    // The choice is saved at once under the name "drawWaveform" with "0" for off.
    auto settings = juce::parseXML (tarneltest::settingsFile (config));
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getChildByAttribute ("name", "drawWaveform")->getStringAttribute ("val"), "0");
    window->handleSettingsMenuResult (Id::drawSpectrumId);
    EXPECT_TRUE (processor->drawSpectrum);
}

TEST_F (SettingsMenuTest, AScaleChoiceIsSavedAndApplied)
{
    REQUIRE_DISPLAY();
    // SetUp opened the window off screen, so it is reopened on screen.
    window.reset();
    openOnScreen();
    // The window's size on the screen, in the display's pixels.
    const auto sizeOnScreen = [this] { return window->getPeer()->getBounds().withZeroOrigin(); };
    // At 100 % the peer is 790 by 360 display pixels.
    EXPECT_EQ (sizeOnScreen(), juce::Rectangle<int> (790, 360));

    // Id 52 is 150 %; the resize reaches the screen later, so the next check waits.
    window->handleSettingsMenuResult (52);
    EXPECT_TRUE (editortest::waitUntil ([&] { return sizeOnScreen() == juce::Rectangle<int> (1185, 540); }));
    EXPECT_EQ (processor->uiScale, 1.5f);
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    EXPECT_EQ (sizeOnScreen(), juce::Rectangle<int> (1185, 540)) << "790 x 360 at 150 %";
    // The scale is the desktop's global factor, so the window's own layout bounds stay at 790 x
    // 360.
    EXPECT_EQ (window->getBounds().withZeroOrigin(), juce::Rectangle<int> (790, 360)) << "the layout is unchanged";

    auto settings = juce::parseXML (tarneltest::settingsFile (config));
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getChildByAttribute ("name", "scale")->getDoubleAttribute ("val"), 1.5);

    // Id 50 (100 %) brings the peer back to 790 x 360.
    window->handleSettingsMenuResult (50);
    EXPECT_TRUE (editortest::waitUntil ([&] { return sizeOnScreen() == juce::Rectangle<int> (790, 360); }));
}

//============================================================================== right panel and tabs
TEST_F (SettingsMenuTest, RightPanelMenu)
{
    EXPECT_EQ (linesOf (window->buildRightTabMenu()), texts ({ "Equalizer", "Saturation", "Tape", "LoFi", "Phaser" }));
    for (int tab = 0; tab < 5; ++tab)
    {
        processor->rightTab = tab;
        const auto menuNow = window->buildRightTabMenu();
        for (int id = 1; id <= 5; ++id)
            EXPECT_EQ (findItem (menuNow, id)->isTicked, id == tab + 1) << tab << " " << id;
    }

    // "Equalizer" is ticked whichever EQ page is stored, and shows that page.
    processor->eqPage = 1;
    // Menu id 1 stores tab 0 and, with eqPage 1, shows the feedback EQ rather than the input EQ.
    window->selectRightTab (1);
    EXPECT_EQ (processor->rightTab, 0);
    EXPECT_TRUE (findItem (window->buildRightTabMenu(), 1)->isTicked);
    EXPECT_TRUE (window->feedbackEqWidget.isVisible());
    EXPECT_FALSE (window->inputEqWidget.isVisible());

    // Menu id 4 stores tab 3, the LoFi page.
    window->selectRightTab (4);
    EXPECT_EQ (processor->rightTab, 3);
    EXPECT_TRUE (window->lofiWidget.isVisible());
    // Ids outside 1..5 leave the stored tab unchanged.
    for (const auto id : { 0, 6, -1 })
    {
        window->selectRightTab (id);
        EXPECT_EQ (processor->rightTab, 3) << id;
    }
}

// The right panel's painted title, in the accent, font height 16, centred-left in
// (550, 49, 75, 25): each page's own word, and the last page's for any number past the pages.
// The window's pixels there are compared with the word drawn alone on the window's background.
TEST_F (SettingsMenuTest, TheRightPanelTitleNamesItsPage)
{
    const std::pair<int, const char*> cases[] = { { 0, "EQ" },    { 1, "SAT" },    { 2, "TAPE" },  { 3, "LOFI" },
                                                  { 4, "PHASER" }, { 5, "PHASER" }, { -1, "PHASER" } };
    for (const auto& [tab, word] : cases)
    {
        processor->rightTab = tab;
        const auto shown = accentPixels (editortest::snapshot (*window).getClippedImage (rightPanelTitleArea));
        const auto expected = titlePixels (word);
        // At least 20 lit pixels, so an empty area could not pass as a match.
        EXPECT_GT (std::count (expected.begin(), expected.end(), true), 20) << word;
        EXPECT_TRUE (shown == expected) << tab << " should read " << word;
        // The title must also differ from every other page's word.
        for (const auto* other : { "EQ", "SAT", "TAPE", "LOFI", "PHASER" })
            if (juce::String (other) != word)
                EXPECT_FALSE (shown == titlePixels (other)) << tab << " reads " << other;
    }
}

TEST_F (SettingsMenuTest, EqualizerPageChoiceShowsThatPage)
{
    // The page choice is stored in the processor and picks which EQ widget is visible.
    window->setEqualizerPage (1);
    EXPECT_EQ (processor->eqPage, 1);
    EXPECT_TRUE (window->feedbackEqWidget.isVisible());
    window->setEqualizerPage (0);
    EXPECT_TRUE (window->inputEqWidget.isVisible());
    EXPECT_FALSE (window->feedbackEqWidget.isVisible());
}

TEST_F (SettingsMenuTest, TabsAndPanelSurviveReopening)
{
    // Left tab 2 and right menu id 5 (tab 4, Phaser) are stored in the processor, so a new window
    // shows them again.
    window->selectLeftTab (2);
    window->selectRightTab (5);
    window.reset();
    open();
    EXPECT_TRUE (window->patternTabButton.getToggleState());
    EXPECT_TRUE (window->phaserWidget.isVisible());
    // The pattern tab's first visible knob is swing.
    EXPECT_EQ (visibleKnobs (*window)[0], "swing");
}

TEST_F (SettingsMenuTest, TheSettingsGlyphOpensTheMenu)
{
    REQUIRE_DISPLAY();
    window.reset();
    openOnScreen();
    // The settings glyph's position in the window.
    mouse->click ({ 122, 17 });
    ASSERT_TRUE (editortest::waitForModalComponents (1));
    // Returns true only if a menu was open to dismiss.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE (editortest::waitForModalComponents (0));
    editortest::pumpMessages();
    EXPECT_FALSE (window->about.isVisible()) << "dismissed: nothing chosen";
}

} // namespace
