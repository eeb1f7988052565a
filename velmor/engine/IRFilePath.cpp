#include "velmor/engine/IRFilePath.h"

juce::String IRFilePath::get() const
{
    const juce::SpinLock::ScopedLockType scoped (lock);
    return path;
}

void IRFilePath::set (const juce::String& newPath)
{
    // The old text is released after the lock, never inside it.
    auto replaced = newPath;
    {
        const juce::SpinLock::ScopedLockType scoped (lock);
        std::swap (path, replaced);
    }
}
