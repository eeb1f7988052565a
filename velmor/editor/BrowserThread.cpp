/*
 * Stops the scanner thread by signalling, waking and joining it, never by killing it.
 */
#include "velmor/editor/BrowserThread.h"

BrowserThread::BrowserThread (const juce::String& name)
    : juce::TimeSliceThread (name)
{
}

BrowserThread::~BrowserThread()
{
    stopAndJoin();
}

bool BrowserThread::stopAndJoin (int timeoutMs)
{
    signalThreadShouldExit();
    // Wakes the thread from its wait between slices.
    notify();
    if (waitForThreadToExit (timeoutMs))
        return true;
    waitForThreadToExit (-1);
    return false;
}
