#include "common/controls/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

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
    for (juce::uint64 i = 0; i < (juce::uint64) fftSize; ++i)
        fftData[(size_t) i] = ring[(size_t) ((start + i) % size)].load (std::memory_order_relaxed);
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);

    window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    for (size_t k = 0; k < (size_t) numBins; ++k)
        smoothedSpectrum[k] = newWeight * fftData[k] / (float) fftSize + (1.0f - newWeight) * smoothedSpectrum[k];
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
