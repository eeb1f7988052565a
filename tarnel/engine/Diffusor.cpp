#include "tarnel/engine/Diffusor.h"

#include "tarnel/engine/Primes.h"
#include "tarnel/engine/TailLength.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double referenceRate = 44100.0;
constexpr float maxFeedback = 0.95f;
constexpr float allpassGainBase = 0.3f, allpassGainSpan = 0.3f;
constexpr float modulationSamples = 2.0f;
constexpr float hadamardScale = 0.35355338f; // 1 / sqrt(8)
constexpr float outputScale = 0.25f;
// The most the lines hold of a long full-scale input, against full scale.
constexpr double gatheredLevel = 2.0;

// Line k of the allpasses takes the left input for even k and the right for odd k, with
// these signs.
constexpr std::array<float, Diffusor::numLines> inputSigns { 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f };

// In place, natural order: row k has the sign (-1)^popcount(j & k) at column j.
void hadamard (std::array<float, Diffusor::numLines>& h) noexcept
{
    for (int span = 1; span < Diffusor::numLines; span *= 2)
        for (int i = 0; i < Diffusor::numLines; i += 2 * span)
            for (int j = i; j < i + span; ++j)
            {
                const float a = h[(size_t) j], b = h[(size_t) (j + span)];
                h[(size_t) j] = a + b;
                h[(size_t) (j + span)] = a - b;
            }
}
} // namespace

Diffusor::Diffusor (uint32_t seed) : generator (seed)
{
    for (auto& p : phase)
        p = (float) generator.next() / (float) Random15::maxValue;
}

void Diffusor::prepare (double sampleRate)
{
    rateRatio = (float) (sampleRate / referenceRate);
    // A triangle of up to 2 * 44100 / fs Hz, drawn anew at every prepare.
    for (auto& r : rate)
        r = (float) generator.next() / (float) Random15::maxValue * 2.0f / rateRatio / (float) sampleRate;
    // Lines no longer than the reads reach (the first line is the longest, at size 1, plus
    // the modulation and the interpolation), so that all the lines stay in the cache.
    const int allpassLength = lineLength (0, 1.0f, rateRatio) + (int) std::ceil (modulationSamples) + 2;
    for (auto& line : lines)
        line.prepare (allpassLength);

    // The longest tap, at size 1, with room for the interpolation.
    const float longestTap = *std::max_element (tapDistances.begin(), tapDistances.end()) * 3.0f * rateRatio;
    const int outputLength = (int) std::ceil (longestTap) + 2;
    for (auto& line : outputLines)
    {
        line.fitStorage (outputLength);
    }
    clear();
}

int Diffusor::lineLength (int line, float root, float rateRatio)
{
    const float base = std::floor ((0.75f * root + 0.25f + 1.0f) * 100.0f);
    const float length = std::pow (1.5f, 3.2f - 0.2f * (float) line) * base * rateRatio;
    return nextPrime ((int) length);
}

double Diffusor::tailSamples (float size, double sampleRate, double level)
{
    const float rateRatio = (float) (sampleRate / referenceRate);
    const float root = std::pow (size, 0.25f);
    const double gain = allpassGainSpan * root + allpassGainBase;
    const double feedback = maxFeedback * root;
    // The first allpass line is the longest; its modulation lengthens it.
    const double line = lineLength (0, root, rateRatio) + modulationSamples;

    // An allpass passes its input at once and keeps ringing, its gain lower each time round
    // its line.
    double samples = (taillength::stepsToFloor (gain, level) + 1.0) * line;
    if (feedback > 0.0)
    {
        // Every round through an allpass line, the matrix and an output line loses the
        // feedback gain. The matrix shares what the lines hold evenly among them, so a round
        // takes the mean of their lengths: an output tap and an allpass line, which holds a
        // signal back by its length on average across the band. Counted from twice full
        // scale, for what the lines gather of a long loud input.
        const double tapScale = (0.5 * root + 0.5) * 3.0 * rateRatio;
        double lengths = 0.0;
        for (int k = 0; k < numLines; ++k)
            lengths += tapScale * tapDistances[(size_t) k] + lineLength (k, root, rateRatio) + modulationSamples;
        samples += taillength::stepsToFloor (feedback, gatheredLevel * level) * lengths / numLines;
    }
    return samples;
}

void Diffusor::setSize (float size, bool smooth)
{
    const float root = std::pow (size, 0.25f);
    if (root == sizeRoot && smooth)
        return;
    sizeRoot = root;
    feedback = maxFeedback * root;
    const float gain = allpassGainSpan * root + allpassGainBase;
    if (gain != allpassGain)
    {
        // A line stores x + g y = (1 - g^2) x + g read: k = sqrt(1 - g^2) times the lossless
        // (normalised) allpass's store. Rescaled to the new k, it keeps what it holds when the
        // gain moves; left as it was, a raised gain would lift it by k_old / k_new.
        const float rescale = std::sqrt ((1.0f - gain * gain) / (1.0f - allpassGain * allpassGain));
        for (auto& line : lines)
            line.scale (rescale);
        allpassGain = gain;
    }
    for (int k = 0; k < numLines; ++k)
        lines[(size_t) k].setTarget ((float) lineLength (k, root, rateRatio), ! smooth);
}

void Diffusor::clear()
{
    setSize (std::pow (sizeRoot, 4.0f), false);
    for (auto& line : lines)
        line.clear();
    for (auto& line : outputLines)
        line.clear();
    taps.fill (0.0f);
}

void Diffusor::process (float* left, float* right, int numSamples, float dryGain, float wetGain)
{
    // In runs shorter than the output taps and the allpass lines reach back: the taps a run
    // feeds back and the allpass reads are then all known before it, and each line takes its
    // whole run at once (the lines meet only in the mixing).
    const float tapScale = (0.5f * sizeRoot + 0.5f) * 3.0f * rateRatio;
    int longest = runLength;
    for (int k = 0; k < numLines; ++k)
        longest = std::min ({ longest, (int) (tapScale * tapDistances[(size_t) k]) - 1, lines[(size_t) k].shortestRead() });
    longest = std::max (1, longest);
    for (int start = 0; start < numSamples; start += longest)
        processRun (left + start, right + start, std::min (longest, numSamples - start), tapScale, dryGain, wetGain);
}

void Diffusor::processRun (float* left, float* right, int n, float tapScale, float dryGain, float wetGain)
{
    // The taps each sample feeds back, read after that sample's output is stored: they reach
    // back further than the run, so they are known before it.
    float tapRuns[numLines][runLength];
    for (int k = 0; k < numLines; ++k)
    {
        auto& line = outputLines[(size_t) k];
        // One sample later than the write position before the run's first store.
        line.readLinearBlock (tapScale * tapDistances[(size_t) k] - 1.0f, tapRuns[k], n);
    }

    // The modulation of every line for the run: the lines side by side, one sample at a time,
    // so that their phases step together.
    float extras[runLength][numLines];
    for (int i = 0; i < n; ++i)
    {
        for (int k = 0; k < numLines; ++k)
        {
            float& p = phase[(size_t) k];
            // The phase stays within [0, 1]: its fraction is itself, or 0 at exactly 1.
            const float fraction = p >= 1.0f ? p - 1.0f : p;
            extras[i][k] = modulationSamples * (1.0f - std::abs (2.0f * fraction - 1.0f));
            const float next = p + rate[(size_t) k];
            p = next >= 1.0f ? next - 1.0f : next;
        }
    }

    float y[numLines][runLength];
    for (int k = 0; k < numLines; ++k)
    {
        const float* input = (k % 2 == 0) ? left : right;
        const float sign = inputSigns[(size_t) k];
        const float* fedBack = tapRuns[numLines - 1 - k];
        const float previousTap = taps[(size_t) (numLines - 1 - k)];
        auto& line = lines[(size_t) k];
        float* out = y[k];
        float extra[runLength], read[runLength], pushed[runLength];
        for (int i = 0; i < n; ++i)
            extra[i] = extras[i][k];
        line.readBlock (extra, read, n);
        for (int i = 0; i < n; ++i)
        {
            const float x = sign * input[i] + feedback * (i == 0 ? previousTap : fedBack[i - 1]);
            const float o = read[i] - allpassGain * x;
            pushed[i] = x + allpassGain * o;
            out[i] = o;
        }
        line.pushBlock (pushed, n);
    }

    for (int i = 0; i < n; ++i)
    {
        std::array<float, numLines> h;
        for (int k = 0; k < numLines; ++k)
            h[(size_t) k] = y[k][i];
        hadamard (h);
        for (int k = 0; k < numLines; ++k)
            y[k][i] = h[(size_t) k] * hadamardScale;
        const float outLeft = outputScale * (y[0][i] + y[2][i] + y[4][i] + y[6][i]);
        const float outRight = outputScale * (y[1][i] + y[3][i] + y[5][i] + y[7][i]);
        left[i] = dryGain * left[i] + wetGain * outLeft;
        right[i] = dryGain * right[i] + wetGain * outRight;
    }

    for (int k = 0; k < numLines; ++k)
    {
        outputLines[(size_t) k].pushBlock (y[k], n);
        taps[(size_t) k] = tapRuns[k][n - 1];
    }
}
