#include "tarnel/engine/PhaserCore.h"

#include "tarnel/engine/TailLength.h"

#include "common/dsp/TanTable.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace
{
constexpr float pi = 3.14159265f;
constexpr float lowestCornerHz = 20.0f;
constexpr float highestCornerRatio = 0.48f;
// The feedback band: a first low-pass at twenty times the coefficient (at most 0.9), minus
// a second one at a twentieth of it.
constexpr float feedbackLowScale = 20.0f, feedbackLowLimit = 0.9f, feedbackHighScale = 0.05f;
} // namespace

float PhaserCore::coefficientFor (float sampleRate, float frequency) noexcept
{
    const float f = std::clamp (frequency, lowestCornerHz, highestCornerRatio * sampleRate);
    const float x = std::clamp (f / sampleRate, 0.0f, 0.5f);
    // tan(pi x / (1 + pi x)), used directly as the integrator gain: a corner that bends
    // below the prewarped one as it rises, reaching only about 0.7 at half the rate.
    return TanTable::get().lookup (x / (1.0f + pi * x));
}

void PhaserCore::updateCoefficients (float sampleRate, float frequency, float newResonance) noexcept
{
    coefficient = coefficientFor (sampleRate, frequency);

    resonance = newResonance;
    feedbackLow.g = std::min (feedbackLowLimit, feedbackLowScale * coefficient);
    feedbackHigh.g = feedbackHighScale * coefficient;
    for (auto& stage : stages)
        stage.g = coefficient;
}

double PhaserCore::feedbackBandPeak (double g) noexcept
{
    // A stage of integrator gain G is the bilinear image of a one-pole at G / (1 - G). A
    // low-pass at c1 times the high-pass that is 1 minus the one at c2 peaks at c1 / (c1 + c2),
    // which is largest for the lowest corner.
    const auto corner = [] (double stageGain) { return stageGain / (1.0 - stageGain); };
    const double c1 = corner (std::min ((double) feedbackLowLimit, feedbackLowScale * g)), c2 = corner (feedbackHighScale * g);
    return c1 / (c1 + c2);
}

double PhaserCore::tailSamples (float sampleRate, float lowestCorner, float resonance, double level) noexcept
{
    // A lower corner rings longer. A stage of integrator gain g keeps 1 - 2 g of its state
    // each sample; the twelve allpasses ring one after the other.
    const double g = coefficientFor (sampleRate, lowestCorner);
    const auto pole = [] (double stageGain) { return 1.0 - 2.0 * stageGain; };
    double samples = numStages * taillength::stepsToFloor (pole (g), level);
    if (resonance > 0.0f)
    {
        // The feedback band passes at most its peak of the output back into the chain; each
        // round takes the sample of feedback and at most what the allpasses (1 / g each, at
        // the lowest frequencies) and the first low-pass hold back. The lower low-pass rings
        // on by itself.
        const double g1 = std::min ((double) feedbackLowLimit, feedbackLowScale * g), g2 = feedbackHighScale * g;
        const double round = 1.0 + numStages / g + 1.0 / g1;
        samples += taillength::stepsToFloor (resonance * feedbackBandPeak (g), level) * round + taillength::stepsToFloor (pole (g2), level);
    }
    return samples;
}

double PhaserCore::longestLag (float sampleRate, float lowestCorner, float resonance) noexcept
{
    // An allpass stage of pole p = 1 - 2 g delays by at most (1 + |p|) / (1 - |p|) (at 0 or at
    // half the rate), most at the lowest corner. The feedback takes a round through the chain,
    // a sample and its first low-pass (1 / (2 g1) at most); a loop of gain r around a round
    // of R samples delays by at most R / (1 - r).
    const double g = coefficientFor (sampleRate, lowestCorner);
    const double pole = std::abs (1.0 - 2.0 * g);
    double round = numStages * (1.0 + pole) / (1.0 - pole);
    if (resonance <= 0.0f)
        return round;
    const double loop = resonance * feedbackBandPeak (g);
    if (loop >= 1.0)
        return std::numeric_limits<double>::infinity();
    round += 1.0 + 1.0 / (2.0 * std::min ((double) feedbackLowLimit, feedbackLowScale * g));
    return round / (1.0 - loop);
}

double PhaserCore::largestGain (float sampleRate, float lowestCorner, float resonance) noexcept
{
    // The allpasses and their blend keep every level; the feedback raises it by at most
    // 1 / (1 - resonance times the band's peak), and the input is added at half of each.
    const double loop = resonance * feedbackBandPeak (coefficientFor (sampleRate, lowestCorner));
    if (loop >= 1.0)
        return std::numeric_limits<double>::infinity();
    return 0.5 * (1.0 + 1.0 / (1.0 - loop));
}

float PhaserCore::process (float x) noexcept
{
    const float weight4 = std::clamp (1.0f - 2.0f * morph, 0.0f, 1.0f);
    const float weight12 = std::clamp (2.0f * morph - 1.0f, 0.0f, 1.0f);
    const float weight8 = 1.0f - weight4 - weight12;

    const float y0 = feedbackLow.lowpass (lastOutput);
    const float y1 = feedbackHigh.lowpass (y0);
    float u = x + resonance * (y0 - y1);

    float after4 = 0.0f, after8 = 0.0f;
    for (int i = 0; i < numStages; ++i)
    {
        u = stages[(size_t) i].allpass (u);
        if (i == 3)
            after4 = u;
        else if (i == 7)
            after8 = u;
    }

    const float out = weight8 * after8 + weight4 * after4 + weight12 * u;
    lastOutput = out;
    return (out + x) * 0.5f;
}

void PhaserCore::reset (float value) noexcept
{
    for (Stage* stage : { &feedbackLow, &feedbackHigh })
        stage->state = stage->output = value;
    for (auto& stage : stages)
        stage.state = stage.output = value;
    lastOutput = value;
}
