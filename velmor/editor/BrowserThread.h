#pragma once

#include <juce_core/juce_core.h>

// The browser's folder scanner. It is stopped by asking and joining, never by force: the
// framework's own stop kills a thread that misses its time-out, and a thread killed inside a
// scan can leave a lock of the contents list or the file system held.
class BrowserThread : public juce::TimeSliceThread
{
public:
    static constexpr int stopTimeoutMs = 2000;

    explicit BrowserThread (const juce::String& name);
    ~BrowserThread() override;

    // Asks the thread to stop and waits until it has. Returns whether it ended within the
    // time-out; past it the wait goes on, since a scan always returns in the end.
    bool stopAndJoin (int timeoutMs = stopTimeoutMs);
};
