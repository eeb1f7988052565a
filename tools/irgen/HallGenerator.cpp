/*
 * Synthesises a repeatable four-path hall response and measures responses. generateHall draws
 * every random number from one splitmix64 stream in channel order: first a noise tail for each
 * path (makeTail), then sparse early clicks (addReflections), so the seed fixes every sample. The
 * bands table sets each tail band's level and decay, and through octaveCentresHz it also sets the
 * bands that reverbTimeSeconds analyses with its own BandPass Q. After the path gain and an end
 * fade, all four channels share one scale, so their relative levels survive normalisation.
 */
#include "HallGenerator.h"

#include <algorithm>
#include <cmath>

namespace irgen
{
namespace
{

constexpr double pi = 3.14159265358979323846;

// splitmix64: small, fast and identical on every platform.
class Random
{
public:
    explicit Random (uint64_t seed) : state (seed) {}

    uint64_t next()
    {
        // The state only ever steps by this fixed increment and the rest is mixing, so the whole
        // sequence follows from the seed alone.
        auto z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }

    // Box-Muller: u1 is 1 minus a value in [0, 1), so it lies in (0, 1] and the logarithm never
    // sees zero; u2 only sets the angle.
    double gaussian()
    {
        const auto u1 = 1.0 - uniform();
        const auto u2 = uniform();
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * pi * u2);
    }

private:
    uint64_t state;
};

// Band-pass biquad with 0 dB at its centre (direct form I, double precision).
class BandPass
{
public:
    BandPass (double centreHz, double q, double sampleRateHz)
    {
        // A band-pass with 0 dB at its peak, whose b1 is zero and so is left out of process; at
        // 1000 Hz and 44100 Hz, w0 is about 0.1425 rad.
        const auto w0 = 2.0 * pi * centreHz / sampleRateHz;
        const auto alpha = std::sin (w0) / (2.0 * q);
        const auto a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos (w0) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        const auto y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

constexpr double generatorQ = 0.9;
constexpr double octaveQ = 1.41;

struct Band
{
    double centreHz;
    double gainDb;      // level at the start of the tail, relative to equal power per octave
    double rt60Seconds; // decay time of this band
};

// Warm, dark-ending hall: the lows and low mids ring longest, the air band dies first.
const Band bands[] = {
    { 31.25, -9.0, 2.5 },
    { 62.5, -3.5, 2.85 },
    { 125.0, 0.0, 2.95 },
    { 250.0, 0.0, 2.55 },
    { 500.0, 0.0, 2.0 },
    { 1000.0, -0.5, 1.85 },
    { 2000.0, -1.5, 1.6 },
    { 4000.0, -3.0, 1.3 },
    { 8000.0, -5.5, 1.0 },
    { 16000.0, -9.0, 0.65 },
};

struct PathLayout
{
    double firstReflectionMs;
    double levelDb; // cross paths sit a few dB below the direct paths
};

// Channel order of the file: L->L, L->R, R->L, R->R.
const PathLayout paths[HallResponse::numChannels] = {
    { 7.1, 0.0 },
    { 10.4, -4.0 },
    { 11.2, -4.0 },
    { 7.9, 0.0 },
};

constexpr int reflectionsPerPath = 22;
constexpr double lastReflectionMs = 85.0;
constexpr double tailStartMs = 14.0;
constexpr double tailBuildUpMs = 32.0;
constexpr double tailRmsAtOnset = 0.42;   // relative to a first reflection of 1
constexpr double onsetWindowStartMs = 45.0;
constexpr double onsetWindowEndMs = 85.0;
constexpr double endFadeMs = 20.0;
constexpr double peakLevel = 0.89;        // -1 dBFS

double decibelsToGain (double db) { return std::pow (10.0, db / 20.0); }

std::vector<double> makeTail (Random& random, int numSamples)
{
    const auto fs = HallResponse::sampleRateHz;
    std::vector<double> tail ((size_t) numSamples, 0.0);
    // 617 samples (14 ms). The filters still run and draw numbers from sample 0, so they have
    // settled when the tail begins and the random sequence is the same whatever the start.
    const auto start = (int) std::lround (tailStartMs * 0.001 * fs);

    for (const auto& band : bands)
    {
        // Two sections in series: steep enough skirts that each band keeps its own decay.
        BandPass first (band.centreHz, generatorQ, fs);
        BandPass second (band.centreHz, generatorQ, fs);
        // Equal power per octave: white noise carries power in proportion to bandwidth.
        const auto level = decibelsToGain (band.gainDb) * std::sqrt (1000.0 / band.centreHz);
        // The amplitude rate that gives a 60 dB drop (a factor of 1000) after rt60Seconds; for the
        // 500 Hz band's 2.0 s it is about 3.45 per second.
        const auto decayPerSecond = 3.0 * std::log (10.0) / band.rt60Seconds;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = second.process (first.process (random.gaussian()));
            if (i < start)
                continue;
            const auto t = (i - start) / fs;
            // Rises from 0 at the tail's start to 63% after 32 ms, so the tail swells in under the
            // early reflections.
            const auto buildUp = 1.0 - std::exp (-t / (tailBuildUpMs * 0.001));
            tail[(size_t) i] += level * buildUp * std::exp (-decayPerSecond * t) * y;
        }
    }

    // Samples 1984 to 3748 (45 to 85 ms). Scaling sets the tail's RMS there to 0.42 of a unit
    // first reflection, whatever the bands summed to.
    const auto from = (size_t) (onsetWindowStartMs * 0.001 * fs);
    const auto to = (size_t) (onsetWindowEndMs * 0.001 * fs);
    double sum = 0;
    for (auto i = from; i < to; ++i)
        sum += tail[i] * tail[i];
    const auto scale = tailRmsAtOnset / std::sqrt (sum / (double) (to - from));
    for (auto& x : tail)
        x *= scale;
    return tail;
}

void addReflections (Random& random, const PathLayout& path, std::vector<double>& out)
{
    const auto fs = HallResponse::sampleRateHz;
    // The first reflection sits at the path's delay and the other 21 fall uniformly between it and
    // 85 ms, so sorting keeps it first.
    std::vector<double> times { path.firstReflectionMs };
    for (int k = 1; k < reflectionsPerPath; ++k)
        times.push_back (path.firstReflectionMs + random.uniform() * (lastReflectionMs - path.firstReflectionMs));
    std::sort (times.begin(), times.end());

    for (size_t k = 0; k < times.size(); ++k)
    {
        const auto spread = k == 0 ? 1.0 : 0.55 + 0.45 * random.uniform();
        const auto sign = (k == 0 || random.uniform() < 0.5) ? 1.0 : -1.0;
        // Falls with delay: on a 7.1 ms path, a reflection at 71 ms gets about 0.126 before its
        // random spread of 0.55 to 1.
        const auto amplitude = sign * spread * std::pow (path.firstReflectionMs / times[k], 0.9);
        // Later reflections have met more surfaces: a wider, duller click.
        const auto width = 1 + (int) (3.0 * (times[k] - path.firstReflectionMs) / lastReflectionMs);
        // For that 71 ms reflection, width is 1 + (int) 2.26 = 3, a seven-tap click.
        const auto centre = (int) std::lround (times[k] * 0.001 * fs);
        double weightSum = 0;
        // weightSum comes to 2 (width + 1), so each tap is amplitude times (1 + cos) / 2: the
        // centre tap equals amplitude, and width 1 gives 0.5, 1, 0.5.
        for (int j = -width; j <= width; ++j)
            weightSum += 1.0 + std::cos (pi * j / (width + 1));
        for (int j = -width; j <= width; ++j)
            out[(size_t) (centre + j)] += amplitude * (1.0 + std::cos (pi * j / (width + 1))) / weightSum * (width + 1);
    }
}

} // namespace

const std::vector<double>& octaveCentresHz()
{
    // Built once, on the first call, in table order from 31.25 Hz to 16 kHz.
    static const std::vector<double> centres = [] {
        std::vector<double> c;
        for (const auto& band : bands)
            c.push_back (band.centreHz);
        return c;
    }();
    return centres;
}

HallResponse generateHall (uint64_t seed)
{
    Random random (seed);
    const auto fs = HallResponse::sampleRateHz;
    const auto numSamples = (int) std::lround (HallResponse::lengthSeconds * fs);

    std::array<std::vector<double>, HallResponse::numChannels> work;
    // Every channel takes its numbers from the one generator in file order, so reordering the
    // channels changes the samples of all of them.
    for (int c = 0; c < HallResponse::numChannels; ++c)
    {
        work[(size_t) c] = makeTail (random, numSamples);
        addReflections (random, paths[c], work[(size_t) c]);
        for (auto& x : work[(size_t) c])
            x *= decibelsToGain (paths[c].levelDb);
    }

    // 882 samples; the first is scaled by just under 1 and the last by exactly 0.
    const auto fadeLength = (int) std::lround (endFadeMs * 0.001 * fs);
    for (auto& channel : work)
        for (int j = 0; j < fadeLength; ++j)
            channel[(size_t) (numSamples - fadeLength + j)] *= 0.5 * (1.0 + std::cos (pi * (j + 1) / fadeLength));

    // One peak over all four channels sets a common scale, so the cross paths stay 4 dB under the
    // direct ones and the loudest sample lands at 0.89.
    double peak = 0;
    for (const auto& channel : work)
        for (auto x : channel)
            peak = std::max (peak, std::abs (x));

    HallResponse response;
    for (int c = 0; c < HallResponse::numChannels; ++c)
    {
        auto& out = response.channels[(size_t) c];
        out.resize ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            out[(size_t) i] = (float) (work[(size_t) c][(size_t) i] * peakLevel / peak);
    }
    return response;
}

double reverbTimeSeconds (const std::vector<float>& samples, double sampleRateHz, double bandCentreHz)
{
    std::vector<double> energy (samples.size());
    if (bandCentreHz > 0)
    {
        // Three sections in series, so the slower low bands do not leak into a high band.
        BandPass first (bandCentreHz, octaveQ, sampleRateHz);
        BandPass second (bandCentreHz, octaveQ, sampleRateHz);
        BandPass third (bandCentreHz, octaveQ, sampleRateHz);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto y = third.process (second.process (first.process (samples[i])));
            energy[i] = y * y;
        }
    }
    else
    {
        for (size_t i = 0; i < samples.size(); ++i)
            energy[i] = (double) samples[i] * samples[i];
    }

    // Schroeder: energy remaining after each sample, in dB below the total.
    std::vector<double> remaining (energy.size());
    double sum = 0;
    // Backward running sum: remaining[i] is the energy from i to the end, so remaining.front() is
    // the total.
    for (auto i = energy.size(); i-- > 0;)
        remaining[i] = (sum += energy[i]);
    const auto total = remaining.front();

    double t5 = -1, t25 = -1;
    for (size_t i = 0; i < remaining.size(); ++i)
    {
        const auto db = 10.0 * std::log10 (remaining[i] / total);
        if (t5 < 0 && db <= -5.0)
            t5 = (double) i / sampleRateHz;
        if (t25 < 0 && db <= -25.0)
        {
            t25 = (double) i / sampleRateHz;
            break;
        }
    }
    if (t5 < 0 || t25 < 0)
        return 0.0;
    // The 20 dB span is tripled to 60 dB: -5 dB at 0.10 s and -25 dB at 0.80 s give 2.1 s. If -25
    // dB is never reached, the result is 0.
    return (t25 - t5) * 3.0;
}

double rmsDecibels (const std::vector<float>& samples)
{
    double sum = 0;
    for (auto x : samples)
        sum += (double) x * x;
    return 10.0 * std::log10 (sum / (double) samples.size());
}

double peakOf (const std::vector<float>& samples)
{
    double peak = 0;
    for (auto x : samples)
        peak = std::max (peak, (double) std::abs (x));
    return peak;
}

long lastIndexAtLeast (const std::vector<float>& samples, double threshold)
{
    // Counts down from the end, so the first hit is the last such sample.
    for (auto i = (long) samples.size(); i-- > 0;)
        if (std::abs ((double) samples[(size_t) i]) >= threshold)
            return i;
    return -1;
}

} // namespace irgen
