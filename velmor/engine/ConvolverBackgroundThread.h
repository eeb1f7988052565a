#pragma once

#include "velmor/engine/WakeSignal.h"

#include <juce_core/juce_core.h>

class Convolver;

// Computes the tail of one Convolver: sleeps until the audio thread hands over a tail block
// (wake), runs the step and posts the owner's stepDone.
class ConvolverBackgroundThread : public juce::Thread
{
public:
    ConvolverBackgroundThread (Convolver& ownerToServe, size_t stackSizeBytes = 0);
    ~ConvolverBackgroundThread() override;

    // Any thread; takes no lock.
    void wake() noexcept { wakeSignal.post(); }

    void run() override;

private:
    Convolver& owner;
    WakeSignal wakeSignal;
};
