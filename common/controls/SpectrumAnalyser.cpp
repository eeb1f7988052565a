#include "common/controls/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <limits>

SpectrumAnalyser::SpectrumAnalyser() = default;

double SpectrumAnalyser::usableSampleRate (double processorSampleRate)
{
    return processorSampleRate > 0.0 && std::isfinite (processorSampleRate) ? processorSampleRate : fallbackSampleRate;
}

void SpectrumAnalyser::update (const std::atomic<float>* ring, int ringSize, juce::uint64 writePosition)
{
    if (ring == nullptr || ringSize < fftSize)
        return;
    const auto size = (juce::uint64) ringSize;
    const auto start = (writePosition % size + size - (juce::uint64) fftSize) % size;
    // A NaN or infinity would spread to every bin and, through the smoothing, stay there for
    // good: such a sample counts as silence.
    for (juce::uint64 i = 0; i < (juce::uint64) fftSize; ++i)
    {
        const auto sample = ring[(size_t) ((start + i) % size)].load (std::memory_order_relaxed);
        fftData[(size_t) i] = std::isfinite (sample) ? sample : 0.0f;
    }
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);

    window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    // Finite samples near the float limit can still overflow the transform; such a bin counts
    // as the loudest a float holds, which the smoothing lets fall again.
    constexpr auto loudest = std::numeric_limits<float>::max();
    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        const auto magnitude = std::isfinite (fftData[k]) ? fftData[k] / (float) fftSize : loudest;
        smoothedSpectrum[k] = newWeight * magnitude + (1.0f - newWeight) * smoothedSpectrum[k];
    }
}

juce::Path SpectrumAnalyser::createShape (juce::Rectangle<float> area, double sampleRate) const
{
    const auto left = area.getX(), bottom = area.getBottom();
    const auto width = area.getWidth(), height = area.getHeight();

    sampleRate = usableSampleRate (sampleRate);
    juce::Path shape;
    shape.startNewSubPath (left, bottom);
    for (int k = 0; k < numBins; ++k)
    {
        const auto hertz = std::max ((double) lowestHertz, k * sampleRate / binFrequencyDivisor);
        const auto x = left + width * (float) (std::log10 (hertz / lowestHertz) / decadesShown);
        const auto magnitude = smoothedSpectrum[(size_t) k];
        const auto level = magnitude > 0.0f ? std::max (floorDecibels, 20.0f * std::log10 (magnitude)) : floorDecibels;
        shape.lineTo (x, bottom - (level - floorDecibels) / -floorDecibels * height);
    }
    shape.lineTo (area.getRight(), bottom);
    return shape;
}
