#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

// The spectrum analyser of the EQ and band-split displays. Each update takes the newest 4096
// samples of a processor's analyser ring, applies a Blackman-Harris window (normalised so its
// values sum to 4096), transforms them and blends the magnitudes of bins 0..2047 into a
// running spectrum: 0.8 of the new magnitude / 4096 plus 0.2 of the old value. A sample that is
// not a finite number counts as silence, so that it never sticks in the running spectrum.
//
// The audio thread writes the ring while an update reads it: the samples are atomics read
// relaxed, so one analysis may mix two blocks, which a display tolerates; the audio thread
// never waits. Message thread only.
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr float newWeight = 0.8f;
    static constexpr float floorDecibels = -90.0f;
    static constexpr float lowestHertz = 20.0f;
    static constexpr float decadesShown = 3.0f; // 20 Hz .. 20 kHz
    // Bin k stands for k x sample rate / 4094 Hz, two bins short of the transform size, so the
    // top bin lands on half the sample rate.
    static constexpr double binFrequencyDivisor = 4094.0;

    // The rate a display computes with when the processor's is unusable: a processor that was
    // never prepared reports 0, and the curve and the bin positions would be NaN.
    static constexpr double fallbackSampleRate = 44100.0;

    SpectrumAnalyser();

    // The processor's sample rate, or the fallback when it is not a positive finite number.
    static double usableSampleRate (double processorSampleRate);

    // One analysis of the fftSize samples before writePosition in a ring of ringSize samples
    // (at least fftSize; a smaller ring is not analysed); writePosition may be a running count,
    // it is taken modulo ringSize.
    void update (const std::atomic<float>* ring, int ringSize, juce::uint64 writePosition);

    // The running magnitude of bin k (0..numBins - 1).
    float getBin (int k) const { return smoothedSpectrum[(size_t) k]; }

    // The spectrum as a shape over area: from its bottom-left corner through one point per bin
    // (a log axis from 20 Hz at the left edge to 20 kHz at the right, 0 dB at the top, -90 dB
    // and below at the bottom), ending at its bottom-right corner.
    juce::Path createShape (juce::Rectangle<float> area, double sampleRate) const;

private:
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::blackmanHarris,
                                                 true };
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, numBins> smoothedSpectrum {};

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyser)
};
