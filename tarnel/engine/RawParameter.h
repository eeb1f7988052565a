#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

// One parameter's plain value, looked up in the tree by ID once and then read with a single
// relaxed load, so the audio thread reads it without locking or allocating. A parameter the
// tree lacks, or a value that is not a number, reads as the fallback.
class RawParameter
{
public:
    RawParameter (const juce::AudioProcessorValueTreeState& tree, const char* id, float fallbackValue = 0.0f)
        : raw (tree.getRawParameterValue (id)), fallback (fallbackValue)
    {
    }

    float get() const noexcept
    {
        const float v = raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
        return std::isfinite (v) ? v : fallback;
    }

    // The nearest choice index within 0 .. count - 1.
    int choice (int count) const noexcept { return (int) std::lround (juce::jlimit (0.0f, (float) (count - 1), get())); }

    bool isOn() const noexcept { return get() >= 0.5f; }

private:
    const std::atomic<float>* raw;
    float fallback;
};
