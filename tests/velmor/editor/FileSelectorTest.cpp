#include "EditorTestSupport.h"

#include "velmor/editor/FileSelector.h"
#include "velmor/engine/ImpulseResponseFixtures.h"

#include "tests/common/ScopedConfigHome.h"

#include <set>

namespace
{

using editortest::pumpUntil;

// A folder of responses:
//   hall.wav, plate.FLAC, notes.txt, rooms/ (with room.wav), empty/
class FileSelectorTest : public ::testing::Test
{
protected:
    FileSelectorTest()
    {
        hall = folder.writeWav ("hall.wav", { irtest::constant (32, 0.1f) }, 44100.0);
        plate = folder.file ("plate.FLAC");
        plate.replaceWithText ("only its name matters here");
        folder.file ("notes.txt").replaceWithText ("not audio");
        rooms = folder.file ("rooms");
        rooms.createDirectory();
        room = rooms.getChildFile ("room.wav");
        room.replaceWithText ("only its name matters here");
        folder.file ("empty").createDirectory();
        link.setResponseFolder (folder.get().getFullPathName());
        processor.prepareToPlay (sampleRate, blockSize);
        silence.clear();
    }

    // Whether the processor starts a reload of the response, seen from outside: a block takes
    // the request, the job runs here, and the next block ends the crossfade and the hold-off
    // after a reload start (both shorter than a block at this rate).
    bool reloadStarts()
    {
        const auto started = velmortest::blockStartsAReload (processor, blockSize);
        velmortest::render (processor, silence, blockSize);
        return started;
    }

    std::unique_ptr<FileSelector> open()
    {
        auto selector = std::make_unique<FileSelector> (link, [this] { ++closes; });
        selector->setBounds (0, 0, 690, 225);
        selector->setVisible (true);
        return selector;
    }

    static std::set<juce::String> namesOf (const juce::TreeViewItem& item)
    {
        std::set<juce::String> names;
        for (int i = 0; i < item.getNumSubItems(); ++i)
            names.insert (juce::File (item.getSubItem (i)->getUniqueName()).getFileName());
        return names;
    }

    static bool listed (FileSelector& selector, int count)
    {
        if (selector.getContentsList().isStillLoading())
            return false;
        // The list's last change may still be on its way to the tree, which would then rebuild
        // its items and forget their selection: it is delivered now, before the test selects.
        auto& tree = selector.getFileTree();
        tree.directoryContentsList.dispatchPendingMessages();
        const auto* root = tree.getRootItem();
        return root != nullptr && root->getNumSubItems() == count;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    // Test processes run side by side and every one of them saves the settings file.
    testsupport::ScopedConfigHome configHome { "Velmor" };
    irtest::ResponseFolder folder;
    VelmorAudioProcessor processor;
    EditorLink& link = processor.editorLink();
    static constexpr double sampleRate = 8000.0;
    static constexpr int blockSize = 2048;
    juce::AudioBuffer<float> silence { 2, blockSize };
    juce::String hall;
    juce::File plate, rooms, room;
    int closes = 0;
};

TEST_F (FileSelectorTest, ListsFoldersAndAudioFilesOfTheFolder)
{
    auto selector = open();
    const std::set<juce::String> expected { "hall.wav", "plate.FLAC", "rooms", "empty" };
    pumpUntil ([&] { return listed (*selector, 4) && namesOf (*selector->getFileTree().getRootItem()) == expected; });
    ASSERT_TRUE (listed (*selector, 4));
    EXPECT_EQ (namesOf (*selector->getFileTree().getRootItem()), expected);
}

// One selection loads once: choosing the file again, or losing the selection, asks for
// nothing more.
TEST_F (FileSelectorTest, SelectingAFileLoadsItOnce)
{
    auto selector = open();
    ASSERT_TRUE (pumpUntil ([&] { return listed (*selector, 4); }));
    auto& tree = selector->getFileTree();

    tree.setSelectedFile (juce::File (hall));
    EXPECT_EQ (processor.getIRFile(), hall);
    EXPECT_TRUE (reloadStarts());

    tree.clearSelectedItems();
    tree.setSelectedFile (juce::File (hall));
    selector->selectionChanged();
    EXPECT_EQ (processor.getIRFile(), hall);
    EXPECT_FALSE (reloadStarts());

    tree.setSelectedFile (plate);
    EXPECT_EQ (processor.getIRFile(), plate.getFullPathName());
    EXPECT_TRUE (reloadStarts());
}

// A folder is opened, and the loaded response stays; its files can then be chosen.
TEST_F (FileSelectorTest, SelectingAFolderOpensItAndKeepsTheResponse)
{
    auto selector = open();
    ASSERT_TRUE (pumpUntil ([&] { return listed (*selector, 4); }));
    auto& tree = selector->getFileTree();
    processor.setIRFile (hall);
    reloadStarts();

    tree.setSelectedFile (rooms);
    auto* item = tree.getSelectedItem (0);
    ASSERT_NE (item, nullptr);
    EXPECT_TRUE (item->isOpen());
    EXPECT_EQ (processor.getIRFile(), hall);
    EXPECT_FALSE (reloadStarts());

    ASSERT_TRUE (pumpUntil ([&] {
        const auto* selected = tree.getSelectedItem (0);
        return selected != nullptr && selected->getNumSubItems() == 1;
    }));
    tree.setSelectedFile (room);
    EXPECT_EQ (processor.getIRFile(), room.getFullPathName());
}

TEST_F (FileSelectorTest, HiddenPanelIgnoresSelections)
{
    auto selector = open();
    ASSERT_TRUE (pumpUntil ([&] { return listed (*selector, 4); }));
    selector->setVisible (false);
    selector->getFileTree().setSelectedFile (juce::File (hall));
    EXPECT_EQ (processor.getIRFile(), "");
    EXPECT_FALSE (reloadStarts());
}

// A folder the settings name by a relative path, or none at all, shows an empty tree.
TEST_F (FileSelectorTest, UnusableFolderShowsNothing)
{
    for (const auto* stored : { "", "impulses", "../irs" })
    {
        link.setResponseFolder (stored);
        auto selector = open();
        ASSERT_TRUE (pumpUntil ([&] { return ! selector->getContentsList().isStillLoading(); })) << stored;
        EXPECT_EQ (selector->getContentsList().getNumFiles(), 0) << stored;
        EXPECT_EQ (selector->getContentsList().getDirectory(), juce::File()) << stored;
    }
}

// "Change Dir": a cancelled dialog (no result) or a result that is not a folder changes
// nothing; a folder becomes the response folder, goes to the settings file and is listed.
TEST_F (FileSelectorTest, ChangingTheFolderKeepsItInTheSettings)
{
    const auto settingsFile = configHome.productFolder.getChildFile ("Velmor.settings");
    ASSERT_TRUE (editortest::writeSettingsFile (settingsFile, { { "irdir", "/before" } }));
    const auto before = link.responseFolder();
    auto selector = open();

    for (const auto& result : { juce::File(), juce::File (hall), folder.file ("missing") })
    {
        selector->directoryChosen (result);
        EXPECT_EQ (link.responseFolder(), before) << result.getFullPathName();
    }
    EXPECT_EQ (editortest::readSettingsFile (settingsFile, "irdir"), "/before");

    selector->directoryChosen (rooms);
    EXPECT_EQ (link.responseFolder(), rooms.getFullPathName());
    EXPECT_EQ (editortest::readSettingsFile (settingsFile, "irdir"), rooms.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return listed (*selector, 1); }));
    EXPECT_EQ (namesOf (*selector->getFileTree().getRootItem()), (std::set<juce::String> { "room.wav" }));
}

TEST_F (FileSelectorTest, CloseButtonRunsTheCallback)
{
    auto selector = open();
    for (auto* child : selector->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Close")
            button->triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return closes == 1; }));
}

// Closing the panel while its thread still scans a large folder joins the thread before
// the list and the tree it works for are gone (the address sanitizer sees any late access).
TEST_F (FileSelectorTest, ClosingDuringAScanJoinsTheScanner)
{
    const auto many = folder.file ("many");
    many.createDirectory();
    for (int i = 0; i < 600; ++i)
        many.getChildFile ("take" + juce::String (i) + ".wav").create();
    link.setResponseFolder (many.getFullPathName());

    for (int round = 0; round < 3; ++round)
    {
        auto selector = open();
        juce::Thread::sleep (round);
        selector.reset();
    }
    auto selector = open();
    EXPECT_TRUE (pumpUntil ([&] { return listed (*selector, 600); }));
}

} // namespace
