#include "velmor/engine/ConvolverBackgroundThread.h"

#include "velmor/engine/Convolver.h"

namespace
{
constexpr int stopTimeoutMs = 1000;
} // namespace

ConvolverBackgroundThread::ConvolverBackgroundThread (Convolver& ownerToServe, size_t stackSizeBytes)
    : juce::Thread ("ConvolverBackgroundThread", stackSizeBytes), owner (ownerToServe)
{
}

ConvolverBackgroundThread::~ConvolverBackgroundThread()
{
    signalThreadShouldExit();
    notify();
    stopThread (stopTimeoutMs);
}

void ConvolverBackgroundThread::run()
{
    while (! threadShouldExit())
    {
        wait (-1);
        if (threadShouldExit())
            return;
        owner.doBackgroundProcessing();
        owner.doneEvent.signal();
    }
}
