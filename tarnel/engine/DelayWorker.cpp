#include "tarnel/engine/DelayWorker.h"

#include "tarnel/engine/Delay.h"

namespace
{
// How often each delay's requests are looked at: a longer line arrives within about this
// much (plus the time its allocation takes), while the delay plays the longest time it has.
constexpr int pollMs = 10;
} // namespace

DelayWorker::Thread::Thread() : juce::TimeSliceThread ("Tarnel delay memory")
{
    startThread();
}

DelayWorker::Thread::~Thread()
{
    // Joined, never killed: a thread stopped by force could leave a line it was filling
    // half-made. A busy machine may keep it from running for a while, but its jobs are short.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

DelayWorker::DelayWorker (Delay& delayToServe) : delay (delayToServe)
{
    thread->addTimeSliceClient (this);
}

DelayWorker::~DelayWorker()
{
    // Waits for a job of this delay that is running.
    thread->removeTimeSliceClient (this);
}

int DelayWorker::useTimeSlice()
{
    delay.serviceMemory();
    return pollMs;
}
