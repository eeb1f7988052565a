#pragma once

#include "tarnel/engine/Delay.h"
#include "tarnel/engine/RawParameter.h"

// The delay's parameters as the processor hands them over once per block. A parameter missing
// from the tree reads as its default.
class DelayParameters
{
public:
    explicit DelayParameters (const juce::AudioProcessorValueTreeState& tree);

    DelaySettings read (double secondsPerBeat) const;

private:
    struct Side
    {
        RawParameter sync, rate, rateSync;
    };

    Side left, right;
    RawParameter mode, reverse, disableClipping, feedback, pipoWidth, haasWidth, swing, feel, accent, modDepth, modRate;
};
