#pragma once

#include <juce_core/juce_core.h>

// Runs one long-lived job (one that returns only when asked to exit) on a thread of its own.
// stop, and the destructor, ask the job to exit and wait for it and the thread to end, however
// long that takes: a thread stopped by force could leave what the job was writing half-written.
// (juce::ThreadPool waits for its jobs but kills its threads when they are slow to end, as they
// are on a busy machine.)
//
// Threads: start, stop and destruction on one thread (the owner's); the job runs on this one.
class JobThread : private juce::Thread
{
public:
    JobThread (const juce::String& name, juce::ThreadPoolJob& job);
    ~JobThread() override;

    // False when the system gives no thread: the job then never runs here.
    bool start();
    void stop();

private:
    void run() override;

    juce::ThreadPoolJob& job;

    JUCE_DECLARE_NON_COPYABLE (JobThread)
};
