#pragma once

#include "tests/common/ScopedEnvironment.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace testsupport
{

// A fresh folder of its own for one test, with XDG_CONFIG_HOME pointing into it, so that
// every processor the test builds reads and writes its own settings and preset files.
class ScopedConfigHome
{
public:
    explicit ScopedConfigHome (const juce::String& productName)
        : folder (uniqueFolder (productName)),
          productFolder (folder.getChildFile (productName)),
          environment ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8())
    {
        folder.createDirectory();
    }

    ~ScopedConfigHome() { folder.deleteRecursively(); }

    ScopedConfigHome (const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator= (const ScopedConfigHome&) = delete;

    const juce::File folder;
    // Where the product keeps its settings file and whatever lives beside it.
    const juce::File productFolder;

private:
    // Test processes run side by side: the name carries the process id besides a count.
    static juce::File uniqueFolder (const juce::String& productName)
    {
        static int count = 0;
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile (productName.toLowerCase() + "-config-" + juce::String ((int) getpid()) + "-" + juce::String (++count));
    }

    ScopedEnvironment environment;
};

} // namespace testsupport
