#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace irgen
{

// A synthetic true-stereo hall response: channels L->L, L->R, R->L, R->R. Early
// reflections over a diffuse tail of decorrelated noise that decays per octave band,
// high bands faster than low ones, so the tail darkens as it dies away.
struct HallResponse
{
    static constexpr double sampleRateHz = 44100.0;
    static constexpr double lengthSeconds = 2.53;
    static constexpr int numChannels = 4;

    std::array<std::vector<float>, numChannels> channels;
};

// Same seed, same response, sample for sample.
HallResponse generateHall (uint64_t seed);

// Octave-band centres the generator shapes, for the analysis below.
const std::vector<double>& octaveCentresHz();

// Reverberation time from the Schroeder backward integral, fitted between -5 and -25 dB
// and extrapolated to 60 dB. bandCentreHz 0 analyses the whole band.
double reverbTimeSeconds (const std::vector<float>& samples, double sampleRateHz, double bandCentreHz);

double rmsDecibels (const std::vector<float>& samples);
double peakOf (const std::vector<float>& samples);

// Index of the last sample whose magnitude is at least threshold, or -1.
long lastIndexAtLeast (const std::vector<float>& samples, double threshold);

} // namespace irgen
