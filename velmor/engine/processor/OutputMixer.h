#pragma once

#include "velmor/engine/BandSplitter.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The output side of a block: the copy of the dry input, the band split, the wet signal at
// the per-sample reverb level and the width, and the equal-power mix of dry and wet (or of the
// dry bands around the split middle band).
//
// Threads: audio side only (processBlock, or prepare and the set-ups while no block runs).
// Every buffer is sized in prepare.
class OutputMixer
{
public:
    // Allocates.
    void prepare (int blockSize);

    // Equal-power gains of dry and wet, recomputed only when the mix moved.
    void setDryWet (float dryWet);
    float dryGain() const noexcept { return dryGainValue; }
    float wetGain() const noexcept { return wetGainValue; }

    void setUpSplitter (float sampleRate, float lowHz, float highHz, int slope);
    // The splitter's filters fall silent; its set-up stays.
    void clearSplitter (float sampleRate, float lowHz, float highHz, int slope);
    bool isSplitterActive() const noexcept { return bandSplitter.isActive(); }

    // The input's first two channels (a mono input twice), before anything changes them.
    void copyDry (const juce::AudioBuffer<float>& buffer, int mainIn, int numSamples);
    const juce::AudioBuffer<float>& dry() const noexcept { return dryBuffer; }

    // Splits the input in place: it keeps the middle band, the low and high bands go aside.
    void split (juce::AudioBuffer<float>& buffer, int mainIn, int slope, int numSamples);

    void clearWet() { wetBuffer.clear(); }
    juce::AudioBuffer<float>& wet() noexcept { return wetBuffer; }

    // The wet signal at the per-sample reverb levels, at the stereo width (0 mono, 1 as it is,
    // 2 sides doubled), scaled by 1 / (width + 1).
    void applyLevelAndWidth (const float* reverbLevels, float width, int numSamples);

    // Dry and wet at their gains (the caller skips this and the mix while the output carries a
    // monitored signal).
    void applyGains (juce::AudioBuffer<float>& buffer, int numOutputs, int numSamples);

    // Adds the wet signal, and the bands put aside by the split, to the output.
    void addToOutput (juce::AudioBuffer<float>& buffer, int mainIn, int numOutputs, int numSamples, bool splitting);

private:
    juce::AudioBuffer<float> dryBuffer, lowBandBuffer, highBandBuffer, wetBuffer;
    BandSplitter bandSplitter;
    float lastDryWet = -1.0f, dryGainValue = 1.0f, wetGainValue = 1.0f;
};
