#pragma once

#include "common/dsp/CutFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The signal fed to the convolution engines: the input at the send level through the low and
// high cuts, then the pre-delay ring, and the history of what the engines were fed (the last
// quarter second, from which a freshly loaded standby engine is primed).
//
// Threads: audio side only (processBlock, or prepare while no block runs). Every buffer is
// sized in prepare, so a block never allocates.
class SendPath
{
public:
    SendPath();

    // samplesPerSlowestBeat: one beat at the slowest host tempo taken, the longest synced
    // pre-delay. Allocates.
    void prepare (double sampleRate, int blockSize, int samplesPerSlowestBeat);

    // Both channels' cuts; slopes 0, 1, 2 for 6, 12 and 24 dB per octave.
    void setUpCutFilters (double sampleRate, int lowSlope, int highSlope, float lowFrequency, float highFrequency);

    // The delay in samples the settings ask for: preDelayMs milliseconds, or with useSync the
    // syncChoice's fraction of a beat. The blocks play it and the reported tail counts it.
    static int preDelayAsked (bool useSync, float preDelayMs, int syncChoice, int samplesPerBeat, double sampleRate);
    // The block's delay in samples, kept inside the ring prepared for it.
    int preDelaySamples (bool useSync, float preDelayMs, int syncChoice, int samplesPerBeat, double sampleRate,
                         int numSamples) const;
    static int syncedPreDelaySamples (int samplesPerBeat, int syncChoice);

    // The input at the per-sample send levels through the cuts (a cut at its end of the
    // range is off).
    void feed (const float* inL, const float* inR, const float* sendLevels, float lowCutHz, float highCutHz,
               int numSamples);
    void applyPreDelay (int delaySamples, int numSamples);
    void writeHistory (int numSamples);

    void clearHistory();
    // A transport start: the cuts and the pre-delay ring fall silent.
    void resetForPlayback();

    const juce::AudioBuffer<float>& preDelayed() const noexcept { return preDelayedBuffer; }
    const juce::AudioBuffer<float>& history() const noexcept { return historyBuffer; }
    int historyWritePosition() const noexcept { return historyWritePos; }
    int preDelayLength() const noexcept { return preDelayBuffer.getNumSamples(); }
    int preDelayWritePosition() const noexcept { return preDelayWritePos; }

private:
    std::array<CutFilter, 2> irLowCut, irHighCut;
    juce::AudioBuffer<float> convInputBuffer, preDelayBuffer, preDelayedBuffer, historyBuffer;
    int preDelayWritePos = 0, historyWritePos = 0;
};
