/*
 * Lets the user browse the response folder kept by the link and load a file from it. A
 * DirectoryContentsList scans that folder on browserThread and feeds a FileTreeComponent.
 * Selecting a file in the tree hands its path to the link, and selecting a folder only expands it.
 * Change Dir opens an asynchronous folder dialog whose answer goes through directoryChosen, which
 * stores and saves the folder and then rescans through refreshDirectory. paint draws the current
 * folder path beside the buttons.
 */
#include "velmor/editor/FileSelector.h"

#include "velmor/engine/processor/EditorLink.h"

#include <algorithm>

namespace
{

const juce::Colour panelColour (0xff181818);
// The accent 0xff9ca7ff with red, green and blue each times 2/3, truncated.
const juce::Colour selectionColour (0xff686faa);
constexpr float titleFontHeight = 16.0f;

// A relative or empty path gives a default File, so the list shows nothing instead of resolving it
// against the current directory.
juce::File folderOf (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

} // namespace

FileSelector::FileSelector (EditorLink& editorLink, std::function<void()> closeCallback)
    : link (editorLink), onClose (std::move (closeCallback))
{
    closeButton.setComponentID ("button");
    closeButton.setBounds (15, 15, 60, 25);
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };

    changeDirButton.setComponentID ("button");
    changeDirButton.setBounds (85, 15, 90, 25);
    changeDirButton.setToggleState (true, juce::dontSendNotification);
    changeDirButton.onClick = [this] { chooseDirectory(); };

    // The thread must run before refreshDirectory asks the list to scan on it.
    browserThread.startThread();
    fileTree.addListener (this);
    fileTree.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, selectionColour);

    addAndMakeVisible (closeButton);
    addAndMakeVisible (changeDirButton);
    addAndMakeVisible (fileTree);
    refreshDirectory();
}

FileSelector::~FileSelector()
{
    fileTree.removeListener (this);
}

void FileSelector::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);

    const auto left = changeDirButton.getRight() + 10;
    // right is the tree's right edge. With width 400 the title spans from 185 to 385; when the
    // panel is too narrow its width clamps to 0.
    const auto right = std::max (0, getWidth() - 30) + 15;
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (titleFontHeight));
    g.drawFittedText (link.responseFolder(),
                      { std::min (right, left), changeDirButton.getY(), std::max (0, right - left), changeDirButton.getHeight() },
                      juce::Justification::centredLeft, 2, 1.0f);
}

void FileSelector::resized()
{
    // The tree sits below the buttons, with 15-pixel margins at the sides and bottom.
    fileTree.setBounds (15, 50, std::max (0, getWidth() - 30), std::max (0, getHeight() - 65));
}

void FileSelector::selectionChanged()
{
    // Selection changes while the panel is hidden load nothing.
    if (! isVisible())
        return;

    // A folder opens rather than loads: handing it to the engine would replace the loaded
    // response by the default one.
    const auto selected = fileTree.getSelectedFile();
    if (selected.isDirectory())
    {
        if (auto* item = fileTree.getSelectedItem (0))
            item->setOpen (true);
        return;
    }

    const auto path = selected.getFullPathName();
    // An empty path, the file already loaded or a file the filter rejects is ignored, so clicking
    // the current response again does not reload it.
    if (path.isNotEmpty() && path != link.responseFile() && AudioFileFilter::isLoadableFile (path))
        link.chooseResponseFile (path);
}

void FileSelector::refreshDirectory()
{
    contentsList.setDirectory (folderOf (link.responseFolder()), true, true);
    // The tree's root keeps the folder it was made for; a new root follows the new folder.
    fileTree.refresh();
}

void FileSelector::chooseDirectory()
{
    // Kept in a member so the chooser outlives this call while its dialog is open; a new click
    // replaces the previous chooser.
    directoryChooser = std::make_unique<juce::FileChooser> ("Select a directory", folderOf (link.responseFolder()), "*", true);
    directoryChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                   [safe = juce::Component::SafePointer<FileSelector> (this)] (const juce::FileChooser& chooser) {
                                       if (safe != nullptr)
                                           safe->directoryChosen (chooser.getResult());
                                   });
}

void FileSelector::directoryChosen (const juce::File& result)
{
    // A cancelled dialog yields no directory and changes nothing.
    if (! result.isDirectory())
        return;

    link.setResponseFolder (result.getFullPathName());
    link.saveSettings();
    refreshDirectory();
    repaint();
}
