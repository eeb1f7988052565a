#include "velmor/engine/ConvolverBackgroundThread.h"

#include "velmor/engine/Convolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

ConvolverBackgroundThread::ConvolverBackgroundThread (Convolver& ownerToServe, size_t stackSizeBytes)
    : juce::Thread ("ConvolverBackgroundThread", stackSizeBytes), owner (ownerToServe)
{
}

ConvolverBackgroundThread::~ConvolverBackgroundThread()
{
    // Joined, never killed: a thread stopped by force could leave the convolver it serves
    // half-written. A busy machine may keep it from running for a while, but its step is short.
    signalThreadShouldExit();
    wake();
    waitForThreadToExit (-1);
}

void ConvolverBackgroundThread::run()
{
    // Responses fading into silence would otherwise slow the step down with denormals.
    juce::ScopedNoDenormals noDenormals;
    while (! threadShouldExit())
    {
        wakeSignal.wait();
        if (threadShouldExit())
            return;
        owner.doBackgroundProcessing();
        owner.stepDone.post();
    }
}
