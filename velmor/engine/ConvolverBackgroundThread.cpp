#include "velmor/engine/ConvolverBackgroundThread.h"

#include "velmor/engine/Convolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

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
    // Responses fading into silence would otherwise slow the step down with denormals.
    juce::ScopedNoDenormals noDenormals;
    while (! threadShouldExit())
    {
        wait (-1);
        if (threadShouldExit())
            return;
        owner.doBackgroundProcessing();
        owner.doneEvent.signal();
    }
}
