#pragma once

#include "velmor/engine/fftconvolver/TwoStageFFTConvolver.h"

#include <juce_core/juce_core.h>

#include <memory>

class ConvolverBackgroundThread;

// One path of the convolution engine: the two-stage convolver with its tail computed on a
// thread of its own. The audio thread hands a tail block over from inside process() and
// waits only when the previous one is still being computed.
class Convolver : public fftconvolver::TwoStageFFTConvolver
{
public:
    // backgroundThreadStackBytes: 0 for the system's default stack size.
    explicit Convolver (size_t backgroundThreadStackBytes = 0);
    ~Convolver() override;

    // False when the thread could not be started and the tail runs inside process().
    bool runsTailInBackground() const { return backgroundThreadRunning; }

protected:
    void startBackgroundProcessing() override;
    void waitForBackgroundProcessing() override;

private:
    friend class ConvolverBackgroundThread;

    std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
    // Signalled while no background step is pending.
    juce::WaitableEvent doneEvent { true };
    // A thread that could not be started would never finish a step: the tail then runs
    // synchronously inside process() instead.
    bool backgroundThreadRunning = false;
};
