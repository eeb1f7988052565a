#pragma once

#include <juce_core/juce_core.h>

class Convolver;

// Computes the tail of one Convolver: sleeps on its wake event until the audio thread
// hands over a tail block, runs the step and signals the owner's doneEvent.
class ConvolverBackgroundThread : public juce::Thread
{
public:
    ConvolverBackgroundThread (Convolver& ownerToServe, size_t stackSizeBytes = 0);
    ~ConvolverBackgroundThread() override;

    void run() override;

private:
    Convolver& owner;
};
