#include "tarnel/engine/DelayWorker.h"

#include "tarnel/engine/Delay.h"

namespace
{
// How often each delay's requests are looked at: a longer line arrives within about this
// much (plus the time its allocation takes), while the delay plays the longest time it has.
constexpr int pollMs = 10;
constexpr int stopTimeoutMs = 4000;
} // namespace

DelayWorker::Thread::Thread() : juce::TimeSliceThread ("Tarnel delay memory")
{
    startThread();
}

DelayWorker::Thread::~Thread()
{
    stopThread (stopTimeoutMs);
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
