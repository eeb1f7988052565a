#pragma once

#include <juce_core/juce_core.h>

class Delay;

// Runs a delay's memory jobs (Delay::serviceMemory: allocating what its audio thread asked for,
// freeing what it gave back) on a thread of their own, shared by every instance in the
// process. Neither the message thread nor its loop takes part, so a host that renders offline
// without running a message loop still gets its longer lines.
//
// The delay must outlive the worker; once the destructor has returned no job of this delay
// runs or will run.
class DelayWorker : private juce::TimeSliceClient
{
public:
    explicit DelayWorker (Delay& delay);
    ~DelayWorker() override;

    DelayWorker (const DelayWorker&) = delete;
    DelayWorker& operator= (const DelayWorker&) = delete;

private:
    int useTimeSlice() override;

    class Thread : public juce::TimeSliceThread
    {
    public:
        Thread();
        ~Thread() override;
    };

    Delay& delay;
    juce::SharedResourcePointer<Thread> thread;
};
