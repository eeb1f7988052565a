#pragma once

#include "velmor/engine/WakeSignal.h"
#include "velmor/engine/fftconvolver/TwoStageFFTConvolver.h"

#include <memory>

class ConvolverBackgroundThread;

// One path of the convolution engine: the two-stage convolver with its tail computed on a
// thread of its own. The audio thread hands a tail block over from inside process() and
// waits only when the previous one is still being computed. Neither the hand-over nor a wait
// for a step that is already done takes a lock.
//
// Threads: the thread that drives the convolver (the audio thread; the reload job or
// prepareToPlay while the engine is theirs) calls everything; the background thread runs the
// steps it is handed.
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
    // Posted by the background thread when it has finished a step.
    WakeSignal stepDone;
    // The driving thread's: a step was handed over and its end not yet taken.
    bool stepPending = false;
    // A thread that could not be started would never finish a step: the tail then runs
    // synchronously inside process() instead.
    bool backgroundThreadRunning = false;
};
