#pragma once

#include <juce_core/juce_core.h>

// The impulse-response path the state stores and the editor chooses, shared with the
// reload job: replaced and read as one value under a short lock. Copying a juce::String
// only takes a reference, so neither side allocates or waits long.
class IRFilePath
{
public:
    juce::String get() const;
    void set (const juce::String& newPath);

private:
    mutable juce::SpinLock lock;
    juce::String path;
};
