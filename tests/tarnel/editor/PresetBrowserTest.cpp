/*
 * Tests the editor's preset menu, loading, stepping and saving against the fixture's preset
 * folder. Each menu is built from the preset manager's listing of user files, and ids 1 to 26
 * choose the initial and factory presets while ids from 1000 index that listing. So
 * loadPresetFromMenu must get the same file list the menu was built from. writeUserPreset sets mix
 * before saving through the window, so each user file carries its own mix value that later loads
 * are checked against. Tests that click or wait for dialogs need a display and skip without one.
 */
#include "TarnelEditorTestSupport.h"

#include "tarnel/engine/FactoryPreset.h"

namespace
{

using namespace tarneleditortest;

// The names of the items of a menu, "+" in front of a ticked one.
std::vector<juce::String> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<juce::String> items;
    // Walks only the menu's top level, so a submenu is one entry; the tick becomes a leading "+"
    // so that order and ticks are compared in one go.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back ((it.getItem().isTicked ? "+" : "") + it.getItem().text);
    return items;
}

// Ids in menu order, top level only; a separator, if present, shows as id 0.
std::vector<int> idsOf (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ids.push_back (it.getItem().itemID);
    return ids;
}

// Fixture on WindowTest; presetFolder() and the window come from the test support.
class PresetBrowserTest : public WindowTest
{
protected:
    // A user preset file holding the current state under name, written as the window writes it.
    juce::File writeUserPreset (const juce::String& name, float mix)
    {
        // Mix is set first so that each saved file holds a value that tells it apart when it is
        // loaded again.
        setParameter (*processor, "mix", mix);
        window->savePresetFile (presetFolder().getChildFile (name));
        // savePresetFile is given the name without an extension and writes name plus ".xml" (see
        // presetFileFor below), so that is the file returned.
        return presetFolder().getChildFile (name + ".xml");
    }

    // The menu's user ids 1000, 1001, … follow the order of this listing.
    juce::PopupMenu menu() { return window->buildPresetsMenu (processor->presetManager->getUserPresetFiles()); }
};

//============================================================================== the menu
TEST_F (PresetBrowserTest, FactoryPresetsByCategoryAndAnEmptyUserMenu)
{
    open();
    presetFolder().deleteRecursively(); // a missing folder lists nothing
    const auto root = menu();
    // A trailing ">" marks a submenu: the initial preset, three category submenus and the User
    // submenu, in that order.
    EXPECT_EQ (linesOf (root), texts ({ "-- Init --", "Basic>", "Drums>", "FX>", "User>" }));
    EXPECT_EQ (findItem (root, 1)->isTicked, true) << "the initial preset is current";

    // Entry i has id i + 1: Basic holds entries 1..11, Drums 12..18, FX 19..25.
    struct Case
    {
        const char* category;
        int firstID, count;
    };
    // Worked example: Basic's 11 ids run from 2 to 12, Drums' 7 from 13 to 19 and FX's 7 from 20
    // to 26.
    const Case cases[] = { { "Basic", 2, 11 }, { "Drums", 13, 7 }, { "FX", 20, 7 } };
    for (const auto& c : cases)
    {
        const auto* category = findSubMenu (root, c.category);
        ASSERT_NE (category, nullptr) << c.category;
        std::vector<int> expected;
        for (int i = 0; i < c.count; ++i)
            expected.push_back (c.firstID + i);
        EXPECT_EQ (idsOf (*category), expected) << c.category;
        for (const auto id : expected)
            EXPECT_EQ (findItem (*category, id)->text, getFactoryPresets()[(size_t) id - 1].name);
    }
    // Id 26 lies inside FX (20..26), so findItem looks into submenus; it is the last factory
    // entry.
    EXPECT_EQ (findItem (root, 26)->text, "Octaver");

    const auto* user = findSubMenu (root, "User");
    ASSERT_NE (user, nullptr);
    // The User submenu is present even with no files.
    EXPECT_TRUE (linesOf (*user).empty());
    // Only top-level items are walked here, the empty User submenu among them.
    for (juce::PopupMenu::MenuItemIterator it (root); it.next();)
        EXPECT_TRUE (it.getItem().isEnabled) << it.getItem().text << ": enabled, also when empty";
}

TEST_F (PresetBrowserTest, UserFilesInListingOrderTickedWithTheirFactoryNamesake)
{
    open();
    writeUserPreset ("My Echo", 0.3f);
    writeUserPreset ("Dub Like", 0.4f); // a factory preset's name
    presetFolder().getChildFile ("notes.txt").replaceWithText ("not a preset");
    presetFolder().getChildFile ("sub").createDirectory();
    // Neither the .txt file nor the .xml inside a subfolder may be listed, which the next
    // assertion checks.
    presetFolder().getChildFile ("sub").getChildFile ("Nested.xml").replaceWithText ("<PluginState/>");

    const auto files = processor->presetManager->getUserPresetFiles();
    ASSERT_EQ (files.size(), 2);
    const auto root = window->buildPresetsMenu (files);
    const auto* user = findSubMenu (root, "User");
    ASSERT_NE (user, nullptr);
    // Two files give ids 1000 and 1001, one per listed file in listing order.
    EXPECT_EQ (idsOf (*user), (std::vector<int> { 1000, 1001 }));
    for (int j = 0; j < files.size(); ++j)
        EXPECT_EQ (findItem (*user, 1000 + j)->text, files[j].getFileNameWithoutExtension());

    // The last save made "Dub Like" current: its user file and the factory entry are both ticked.
    EXPECT_EQ (processor->currentPresetName, "Dub Like");
    // Factory id 4, in Basic, is the entry named "Dub Like".
    EXPECT_TRUE (findItem (*findSubMenu (root, "Basic"), 4)->isTicked);
    // The listing's order is not fixed by the test, so both orders are accepted as long as only
    // "Dub Like" is ticked.
    EXPECT_EQ (itemsOf (*user), files[0].getFileNameWithoutExtension() == "Dub Like" ? texts ({ "+Dub Like", "My Echo" })
                                                                                      : texts ({ "My Echo", "+Dub Like" }));
}

//============================================================================== choosing
TEST_F (PresetBrowserTest, ChoicesLoadTheirPreset)
{
    open();
    writeUserPreset ("Mine", 0.25f);
    // A user preset under a factory name loads the user file: user files are looked up first.
    writeUserPreset ("Quarters", 0.75f);
    const auto files = processor->presetManager->getUserPresetFiles();
    // Maps a file name to its menu id, 1000 plus its index in the listing, or -1 when not listed.
    const auto userID = [&files] (const juce::String& name)
    {
        for (int j = 0; j < files.size(); ++j)
            if (files[j].getFileNameWithoutExtension() == name)
                return 1000 + j;
        return -1;
    };

    struct Case
    {
        const char* what;
        int id;
        const char* name;
        float mix; // < 0: not checked
    };
    // The cases run in order, each loading over the one before; the initial preset at the end must
    // bring mix back to 0.5.
    const Case cases[] = {
        { "factory Dub Like", 4, "Dub Like", -1.0f },
        { "last factory entry", 26, "Octaver", -1.0f },
        { "user file", userID ("Mine"), "Mine", 0.25f },
        { "user file named as a factory preset", userID ("Quarters"), "Quarters", 0.75f },
        { "initial preset", 1, "-- Init --", 0.5f },
    };
    for (const auto& c : cases)
    {
        // The files passed here are the list the ids were computed from.
        window->loadPresetFromMenu (c.id, files);
        EXPECT_EQ (processor->currentPresetName, c.name) << c.what;
        if (c.mix >= 0.0f)
            EXPECT_NEAR (getParameter (*processor, "mix"), c.mix, 1.0e-6f) << c.what;
    }

    // Dismissed, or ids no menu item has: nothing loads.
    window->loadPresetFromMenu (userID ("Mine"), files);
    // 0 is a dismissed menu, 27 is one past the last factory id, 999 lies between the ranges, 1000
    // + files.size() is one past the last user id (1002 with two files), and -5 is negative.
    for (const auto id : { 0, 27, 999, 1000 + files.size(), -5 })
    {
        window->loadPresetFromMenu (id, files);
        EXPECT_EQ (processor->currentPresetName, "Mine") << id;
    }
}

TEST_F (PresetBrowserTest, AFileGoneOrUnreadableSinceTheMenuOpenedLoadsWhatItsNameFinds)
{
    open();
    writeUserPreset ("Gone", 0.1f);
    writeUserPreset ("Snare Dub", 0.2f);
    writeUserPreset ("Hostile", 0.3f);
    writeUserPreset ("Huge", 0.4f);
    const auto files = processor->presetManager->getUserPresetFiles();
    const auto idOf = [&files] (const juce::String& name)
    {
        for (int j = 0; j < files.size(); ++j)
            if (files[j].getFileNameWithoutExtension() == name)
                return 1000 + j;
        return -1;
    };

    // The files go after the listing was taken, so their ids still resolve to paths that no longer
    // exist.
    presetFolder().getChildFile ("Gone.xml").deleteFile();
    presetFolder().getChildFile ("Snare Dub.xml").deleteFile();
    // Preset files travel between people: one with an entity declaration and one past the
    // reader's 1 MiB cap are refused, whatever they hold.
    presetFolder().getChildFile ("Hostile.xml").replaceWithText (
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><PluginState preset=\"&a;\"><PARAMETERS>"
        "<PARAM id=\"mix\" value=\"0.9\"/></PARAMETERS></PluginState>");
    const auto huge = presetFolder().getChildFile ("Huge.xml");
    const auto text = huge.loadFileAsString();
    // Inserting 1100 KiB of spaces keeps the XML valid but puts the file past the 1 MiB (1024 KiB)
    // cap.
    huge.replaceWithText (text.replace ("<PARAMETERS>", "<PARAMETERS>" + juce::String::repeatedString (" ", 1100 * 1024)));

    struct Case
    {
        const char* chosen;
        const char* loaded;
    };
    const Case cases[] = {
        { "Gone", "-- Init --" },         // neither a file nor a factory name any more
        { "Snare Dub", "Snare Dub" },     // the factory preset of that name
        { "Hostile", "-- Init --" },
        { "Huge", "-- Init --" },
    };
    for (const auto& c : cases)
    {
        // Starting from the initial preset with mix at 0.66 means a load that changed nothing
        // would leave 0.66 behind.
        window->loadPresetFromMenu (1, files);
        setParameter (*processor, "mix", 0.66f);
        window->loadPresetFromMenu (idOf (c.chosen), files);
        EXPECT_EQ (processor->currentPresetName, c.loaded) << c.chosen;
        EXPECT_NE (getParameter (*processor, "mix"), 0.66f) << c.chosen;
        // 0.9 is the value inside the refused file, so it must never appear.
        EXPECT_NE (getParameter (*processor, "mix"), 0.9f) << c.chosen;
    }
}

//============================================================================== saving
TEST_F (PresetBrowserTest, SaveThenStepToIt)
{
    open();
    // Alpha holds mix 0.2 and Beta 0.8.
    const auto alpha = writeUserPreset ("Alpha", 0.2f);
    const auto beta = writeUserPreset ("Beta", 0.8f);
    ASSERT_TRUE (alpha.existsAsFile());
    ASSERT_TRUE (beta.existsAsFile());
    EXPECT_EQ (processor->currentPresetName, "Beta");

    // The menu lists and ticks the saved preset.
    const auto root = menu();
    const auto* user = findSubMenu (root, "User");
    ASSERT_NE (user, nullptr);
    const auto items = itemsOf (*user);
    EXPECT_EQ (items.size(), 2u);
    EXPECT_NE (std::find (items.begin(), items.end(), "+Beta"), items.end());

    // Stepping follows the folder's listing and wraps: from Beta, either way, the other one.
    const auto files = processor->presetManager->getUserPresetFiles();
    // A factory preset in between checks that the later steps follow the chosen user file and not
    // the last save.
    window->loadPresetFromMenu (5, files); // a factory preset between the saves and the steps
    // Beta's id depends on whether the listing puts it first (1000) or second (1001).
    window->loadPresetFromMenu (files[0] == beta ? 1000 : 1001, files);
    EXPECT_EQ (processor->currentPresetName, "Beta");
    // With two user files, stepping either way from one reaches the other and wraps.
    window->nextPreset();
    EXPECT_EQ (processor->currentPresetName, "Alpha");
    EXPECT_NEAR (getParameter (*processor, "mix"), 0.2f, 1.0e-6f);
    window->nextPreset();
    EXPECT_EQ (processor->currentPresetName, "Beta");
    EXPECT_NEAR (getParameter (*processor, "mix"), 0.8f, 1.0e-6f);
    window->previousPreset();
    EXPECT_EQ (processor->currentPresetName, "Alpha");
}

TEST_F (PresetBrowserTest, ArrowsWrapBetweenTheInitialAndTheLastFactoryPreset)
{
    REQUIRE_DISPLAY();
    openOnScreen();
    // From the initial preset, the previous arrow wraps to the last factory preset; next from
    // there wraps back, and next again gives factory id 2.
    mouse->click (window->prevPresetButton.getBounds().getCentre());
    EXPECT_EQ (processor->currentPresetName, "Octaver");
    mouse->click (window->nextPresetButton.getBounds().getCentre());
    EXPECT_EQ (processor->currentPresetName, "-- Init --");
    mouse->click (window->nextPresetButton.getBounds().getCentre());
    EXPECT_EQ (processor->currentPresetName, "16 Zone");
}

TEST_F (PresetBrowserTest, ASavedFileIsTheStateAsCrLfXmlText)
{
    open();
    const auto file = writeUserPreset ("My Echo", 0.3f);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor->currentPresetName, "My Echo");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << "no byte-order mark, the declaration first";
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line break is CR LF";
    // The saved bytes equal the manager's state text exactly, so saving adds no conversion of its
    // own.
    EXPECT_EQ (text, processor->presetManager->getStateAsXmlText());

    const auto document = juce::parseXML (text);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "PluginState");
    EXPECT_EQ (document->getStringAttribute ("preset"), "My Echo") << "the name is set before the state is taken";
    // Only the preset itself is in the folder, non-recursively.
    EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file left";
}

// A save cut short between writing and renaming leaves its temporary file, named so that the
// listing cannot match it. A preset named like the temporary files of earlier versions
// ("<name>_temp<hex>.xml") cannot be told from one they left: it is listed, as the user's.
TEST_F (PresetBrowserTest, OnlyTheTemporaryFileOfASaveCutShortIsLeftOutOfTheList)
{
    open();
    const auto folder = presetFolder();
    // Every one of the four names ends in ".xml", so all four are listed, the "_temp" ones as user
    // presets.
    for (const auto* name : { "My Echo.xml", "Vox_temp20240115.xml", "My Echo_temp1a2b3c4d.xml", "Kick_temp2.xml" })
        folder.getChildFile (name).replaceWithText (processor->presetManager->getStateAsXmlText());

    juce::StringArray listed;
    for (const auto& file : processor->presetManager->getUserPresetFiles())
        listed.add (file.getFileName());
    // A case-sensitive sort gives a fixed order to compare against.
    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ({ "Kick_temp2.xml", "My Echo.xml", "My Echo_temp1a2b3c4d.xml", "Vox_temp20240115.xml" }));
    const auto root = menu();
    const auto* user = findSubMenu (root, "User");
    ASSERT_NE (user, nullptr);
    EXPECT_EQ (linesOf (*user).size(), 4u);

    const auto target = folder.getChildFile ("Next.xml");
    const auto temporary = TarnelAudioProcessorEditor::temporaryFileFor (target);
    EXPECT_EQ (temporary.getParentDirectory(), folder) << "beside the target, so that the move is a rename";
    // The temporary name never matches "*.xml" under the file system's case rule, which keeps it
    // out of the listing.
    EXPECT_FALSE (temporary.getFileName().matchesWildcard ("*.xml", ! juce::File::areFileNamesCaseSensitive()));
    EXPECT_FALSE (temporary.exists());
    temporary.replaceWithText ("cut short");
    // Still four: the temporary file written just now is not listed.
    EXPECT_EQ (processor->presetManager->getUserPresetFiles().size(), 4);
    EXPECT_NE (TarnelAudioProcessorEditor::temporaryFileFor (target), temporary) << "never one that exists";
}

TEST_F (PresetBrowserTest, TheFileNameGainsXmlWhereTheListingWouldMissIt)
{
    // presetFileFor only computes a path, so the folder need not exist and the window is not
    // opened.
    const auto folder = juce::File ("/presets");
    struct Case
    {
        const char* chosen;
        const char* written;
        const char* name;
    };
    const Case cases[] = {
        { "My Echo", "My Echo.xml", "My Echo" },
        { "My Echo.xml", "My Echo.xml", "My Echo" },
        { "My.Echo", "My.Echo.xml", "My.Echo" },
        // The listing matches "*.xml" as the file system compares names: case-sensitively here.
        { "Loud.XML", "Loud.XML.xml", "Loud.XML" },
        { "Echo.xml.bak", "Echo.xml.bak.xml", "Echo.xml.bak" },
    };
    for (const auto& c : cases)
    {
        // ".xml" is added unless the name already ends in it exactly, so "Loud.XML" becomes
        // "Loud.XML.xml".
        const auto written = TarnelAudioProcessorEditor::presetFileFor (folder.getChildFile (c.chosen));
        EXPECT_EQ (written, folder.getChildFile (c.written)) << c.chosen;
        EXPECT_EQ (written.getFileNameWithoutExtension(), c.name) << c.chosen;
    }
}

TEST_F (PresetBrowserTest, NothingIsWrittenForACancelledDialogOrAFolder)
{
    open();
    const auto before = processor->currentPresetName;
    // An empty File is what a cancelled dialog passes.
    window->savePresetFile ({});
    window->savePresetFile (presetFolder());
    // Lets any queued work run before checking that nothing was written.
    settle();
    EXPECT_EQ (processor->currentPresetName, before);
    // Searched recursively, so no file under a subfolder either.
    EXPECT_TRUE (presetFolder().findChildFiles (juce::File::findFiles, true).isEmpty());
}

TEST_F (PresetBrowserTest, AnExistingFileUnderTheAddedExtensionIsNotReplacedUnasked)
{
    REQUIRE_DISPLAY();
    open();
    const auto existing = presetFolder().getChildFile ("Echo.xml");
    existing.replaceWithText ("kept");
    processor->currentPresetName = "Before";

    // "Echo" would be written as Echo.xml, which exists, so the save dialog opens again instead of
    // overwriting it.
    window->savePresetFile (presetFolder().getChildFile ("Echo"));
    ASSERT_TRUE (editortest::waitForModalComponents (1)) << "the save dialog again, on Echo.xml";
    EXPECT_EQ (existing.loadFileAsString(), "kept");
    EXPECT_EQ (processor->currentPresetName, "Before");
    // Cancelling that dialog must still leave the file as it was.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    ASSERT_TRUE (editortest::waitForModalComponents (0));
    settle();
    EXPECT_EQ (existing.loadFileAsString(), "kept");

    // Chosen with its extension, as the dialog's own warning covered it, the file is replaced.
    window->savePresetFile (existing);
    EXPECT_NE (existing.loadFileAsString(), "kept");
    EXPECT_EQ (processor->currentPresetName, "Echo");
}

TEST_F (PresetBrowserTest, TheSaveButtonOpensTheSaveDialog)
{
    REQUIRE_DISPLAY();
    openOnScreen();
    mouse->click (window->savePresetButton.getBounds().getCentre());
    ASSERT_TRUE (editortest::waitForModalComponents (1));
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    ASSERT_TRUE (editortest::waitForModalComponents (0));
    settle();
    EXPECT_TRUE (presetFolder().findChildFiles (juce::File::findFiles, true).isEmpty()) << "cancelled";
}

TEST_F (PresetBrowserTest, ThePresetBoxShowsTheNameWithAnEllipsisWhenLong)
{
    open();
    processor->currentPresetName = "";
    const auto empty = editortest::snapshot (*window);
    processor->currentPresetName = "A very long preset name that cannot fit in the box at all";
    const auto longName = editortest::snapshot (*window);
    // Text inside the box, none spilling over its arrows: the box spans 290..500.
    auto whiteIn = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += editortest::isNear (image.getPixelAt (x, y), 0xffffffff, 60) ? 1 : 0;
        return count;
    };
    // With an empty name, the inside of the box from x 292 to 497 has no white text.
    EXPECT_EQ (whiteIn (empty, { 292, 8, 206, 21 }), 0);
    EXPECT_GT (whiteIn (longName, { 292, 8, 30, 21 }), 0);
    // A long name reaches both ends of the box, its right end being the ellipsis.
    EXPECT_GT (whiteIn (longName, { 460, 8, 38, 21 }), 0);
    EXPECT_EQ (whiteIn (longName, { 500, 8, 8, 21 }), 0) << "between the box and the next arrow";
}

} // namespace
