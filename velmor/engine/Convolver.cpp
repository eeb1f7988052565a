#include "velmor/engine/Convolver.h"

#include "velmor/engine/ConvolverBackgroundThread.h"

Convolver::Convolver (size_t backgroundThreadStackBytes)
{
    backgroundThread = std::make_unique<ConvolverBackgroundThread> (*this, backgroundThreadStackBytes);
    backgroundThreadRunning = backgroundThread->startThread (juce::Thread::Priority::high);
    doneEvent.signal();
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
    doneEvent.reset();
    backgroundThread->notify();
}

void Convolver::waitForBackgroundProcessing()
{
    doneEvent.wait (-1);
}
