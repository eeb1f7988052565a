#include "velmor/engine/Convolver.h"

#include "velmor/engine/ConvolverBackgroundThread.h"

Convolver::Convolver (size_t backgroundThreadStackBytes)
{
    backgroundThread = std::make_unique<ConvolverBackgroundThread> (*this, backgroundThreadStackBytes);
    backgroundThreadRunning = backgroundThread->startThread (juce::Thread::Priority::high);
}

Convolver::~Convolver()
{
    // The thread may be inside a step that uses the base's buffers.
    backgroundThread.reset();
}

void Convolver::startBackgroundProcessing()
{
    if (! backgroundThreadRunning)
    {
        doBackgroundProcessing();
        return;
    }
    stepPending = true;
    backgroundThread->wake();
}

void Convolver::waitForBackgroundProcessing()
{
    if (! stepPending)
        return;
    // Sleeps only when the step is not done yet.
    if (! stepDone.tryWait())
        stepDone.wait();
    stepPending = false;
}
