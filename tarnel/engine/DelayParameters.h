#pragma once

#include "tarnel/engine/Delay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The delay's parameters as the processor hands them over once per block: the tree's raw
// values, looked up by ID once at construction and then read with one relaxed load each, so
// reading them on the audio thread neither locks nor allocates. A parameter missing from the
// tree reads as its default.
class DelayParameters
{
public:
    explicit DelayParameters (const juce::AudioProcessorValueTreeState& tree);

    DelaySettings read (double secondsPerBeat) const;

private:
    struct Side
    {
        const std::atomic<float>* sync;
        const std::atomic<float>* rate;
        const std::atomic<float>* rateSync;
    };

    Side left, right;
    const std::atomic<float>* mode;
    const std::atomic<float>* reverse;
    const std::atomic<float>* disableClipping;
    const std::atomic<float>* feedback;
    const std::atomic<float>* pipoWidth;
    const std::atomic<float>* haasWidth;
    const std::atomic<float>* swing;
    const std::atomic<float>* feel;
    const std::atomic<float>* accent;
    const std::atomic<float>* modDepth;
    const std::atomic<float>* modRate;
};
