#pragma once

#include "velmor/editor/AudioFileFilter.h"
#include "velmor/editor/BrowserThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EditorLink;

// The impulse-response browser: the folder the processor keeps for it as a tree of
// its subfolders and audio files. Selecting a file loads it once; selecting a folder opens it.
//
// Threads: the folder is scanned on the panel's own "IRBrowserThread"; everything else runs
// on the message thread. The thread is asked to stop and joined when the panel goes, after
// the tree and the list that hand it work.
class FileSelector : public juce::Component,
                     public juce::FileBrowserListener
{
public:
    FileSelector (EditorLink& link, std::function<void()> onClose);
    ~FileSelector() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}
    void browserRootChanged (const juce::File&) override {}

    // Shows the kept folder; one that is not an absolute path shows nothing.
    void refreshDirectory();

    // "Change Dir": the system's folder dialog, answered through directoryChosen.
    void chooseDirectory();
    void directoryChosen (const juce::File& result);

    juce::FileTreeComponent& getFileTree() noexcept { return fileTree; }
    const juce::DirectoryContentsList& getContentsList() const noexcept { return contentsList; }

private:
    EditorLink& link;
    std::function<void()> onClose;
    juce::TextButton closeButton { "Close" };
    juce::TextButton changeDirButton { "Change Dir" };
    // Declared before the list and the tree, so that it is joined after they are gone.
    BrowserThread browserThread { "IRBrowserThread" };
    AudioFileFilter fileFilter;
    juce::DirectoryContentsList contentsList { &fileFilter, browserThread };
    juce::FileTreeComponent fileTree { contentsList };
    std::unique_ptr<juce::FileChooser> directoryChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileSelector)
};
