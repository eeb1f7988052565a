#include "tarnel/engine/Diffusor.h"

#include "tarnel/engine/Primes.h"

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
constexpr int minimumOutputLine = 32768;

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
    for (auto& line : lines)
        line.prepare();

    // The longest tap, at size 1, with room for the interpolation.
    const float longestTap = *std::max_element (tapDistances.begin(), tapDistances.end()) * 3.0f * rateRatio;
    const int outputLength = std::max (minimumOutputLine, (int) std::ceil (longestTap) + 2);
    for (auto& line : outputLines)
    {
        line.reserve (outputLength);
        line.resize (outputLength);
    }
    clear();
}

void Diffusor::setSize (float size, bool smooth)
{
    const float root = std::pow (size, 0.25f);
    if (root == sizeRoot && smooth)
        return;
    sizeRoot = root;
    feedback = maxFeedback * root;
    allpassGain = allpassGainSpan * root + allpassGainBase;
    const float base = std::floor ((0.75f * root + 0.25f + 1.0f) * 100.0f);
    for (int k = 0; k < numLines; ++k)
    {
        const float length = std::pow (1.5f, 3.2f - 0.2f * (float) k) * base * rateRatio;
        lines[(size_t) k].setTarget ((float) nextPrime ((int) length), ! smooth);
    }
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
    const float tapScale = (0.5f * sizeRoot + 0.5f) * 3.0f * rateRatio;
    std::array<float, numLines> y {};
    for (int i = 0; i < numSamples; ++i)
    {
        const float inLeft = left[i], inRight = right[i];
        for (int k = 0; k < numLines; ++k)
        {
            float& p = phase[(size_t) k];
            const float triangle = 1.0f - std::abs (2.0f * (p - std::floor (p)) - 1.0f);
            p += rate[(size_t) k];
            if (p >= 1.0f)
                p -= 1.0f;

            const float input = (k % 2 == 0) ? inLeft : inRight;
            const float x = inputSigns[(size_t) k] * input + feedback * taps[(size_t) (numLines - 1 - k)];
            auto& line = lines[(size_t) k];
            const float r = line.stepAndRead (modulationSamples * triangle);
            const float out = r - allpassGain * x;
            line.push (x + allpassGain * out);
            y[(size_t) k] = out;
        }

        hadamard (y);
        for (auto& h : y)
            h *= hadamardScale;
        const float outLeft = outputScale * (y[0] + y[2] + y[4] + y[6]);
        const float outRight = outputScale * (y[1] + y[3] + y[5] + y[7]);

        for (int k = 0; k < numLines; ++k)
        {
            auto& line = outputLines[(size_t) k];
            line.push (y[(size_t) k]);
            taps[(size_t) k] = line.readLinear (tapScale * tapDistances[(size_t) k]);
        }

        left[i] = dryGain * inLeft + wetGain * outLeft;
        right[i] = dryGain * inRight + wetGain * outRight;
    }
}
