#include "tarnel/engine/BitCrusher.h"

#include "tarnel/engine/TailLength.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
}

void BitCrusher::HoldStage::clear()
{
    count = 0;
    held[0] = held[1] = prevHeld[0] = prevHeld[1] = 0.0f;
}

void BitCrusher::HoldStage::process (float (&frame)[2], int holdFactor)
{
    const int before = count++;
    if (before != 0 && before + 1 <= holdFactor)
    {
        const float t = (float) (before + 1) / (float) holdFactor;
        for (int c = 0; c < 2; ++c)
            frame[c] = (1.0f - t) * prevHeld[c] + t * held[c];
        return;
    }
    for (int c = 0; c < 2; ++c)
    {
        prevHeld[c] = held[c];
        held[c] = frame[c];
    }
    count = 1;
}

int BitCrusher::factorFor (float rateAmount)
{
    // Halves away from zero, as the rate knob's steps are meant.
    return (int) std::round (rateAmount * (float) (maxFactor - 1)) + 1;
}

float BitCrusher::bitsFor (float bitsAmount)
{
    return fullBits - (fullBits - 1.0f) * bitsAmount;
}

float BitCrusher::dcCoefficient (double sampleRate)
{
    return (float) std::exp (-twoPi / sampleRate);
}

double BitCrusher::tailSamples (bool withUpsample, float rateAmount, float bitsAmount, double rate, double level)
{
    const int holdFactor = factorFor (rateAmount);
    if (holdFactor <= 1 && bitsFor (bitsAmount) >= fullBits)
        return 0.0;
    // The DC blocker gives back what it has taken out below its 1 Hz corner, at 1 Hz: of a
    // full-scale signal without an offset, at most 2 sqrt(1 - c) (unit white noise holds an
    // rms of sqrt((1 - c) / 2) there; three of those, rounded up). A held offset rings longer.
    const double c = dcCoefficient (rate);
    double samples = taillength::stepsToFloor (c, 2.0 * std::sqrt (1.0 - c) * level);
    if (holdFactor > 1)
    {
        // Each hold stage keeps a value for up to `factor` frames, after its filter.
        const double stage = ButterworthLowpass::tailSamples ((float) rate / (float) holdFactor * 0.5f, (float) rate) + holdFactor;
        samples += withUpsample ? 2.0 * stage : stage;
    }
    return samples;
}

double BitCrusher::longestLag (bool withUpsample, float rateAmount, double rate)
{
    const int holdFactor = factorFor (rateAmount);
    if (holdFactor <= 1)
        return 0.0;
    // Each hold stage keeps a value for up to `factor` frames, after its filter; the DC
    // blocker holds back only what lies near its corner, which its ring-down covers.
    const double stage = ButterworthLowpass::longestLag ((float) rate / (float) holdFactor * 0.5f, (float) rate) + holdFactor;
    return withUpsample ? 2.0 * stage : stage;
}

double BitCrusher::gateLevel (float bitsAmount)
{
    const float gateBits = bitsFor (bitsAmount);
    return gateBits < fullBits ? 1.0 / std::pow (2.0, (double) gateBits) : 0.0;
}

void BitCrusher::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    dcCoeff = dcCoefficient (newSampleRate);
    reset();
    designFilters();
}

void BitCrusher::setParameters (bool newUpsample, float rateAmount, float bitsAmount)
{
    upsample = newUpsample;

    const int newFactor = factorFor (rateAmount);
    if (newFactor != factor)
        hold.clear();
    factor = newFactor;

    bits = bitsFor (bitsAmount);
    threshold = 1.0f / std::pow (2.0f, bits);
    designFilters();
}

void BitCrusher::designFilters()
{
    const float cutoff = sampleRate / (float) factor * 0.5f;
    for (int c = 0; c < 2; ++c)
    {
        antiAlias[c].setCutoff (cutoff, sampleRate);
        reconstruct[c].setCutoff (cutoff, sampleRate);
    }
}

void BitCrusher::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        antiAlias[c].reset();
        reconstruct[c].reset();
        dcPrevIn[c] = dcState[c] = 0.0f;
    }
    hold.clear();
}

void BitCrusher::process (float* left, float* right, int numSamples)
{
    if (isBypassed())
        return;
    for (int i = 0; i < numSamples; ++i)
        processSample (left[i], right[i]);
}

void BitCrusher::processSample (float& left, float& right)
{
    float frame[2] { left, right };
    if (factor > 1)
    {
        for (int c = 0; c < 2; ++c)
            frame[c] = antiAlias[c].processSample (frame[c]);
        hold.process (frame, factor);
        if (upsample)
        {
            hold2.process (frame, factor);
            for (int c = 0; c < 2; ++c)
                frame[c] = reconstruct[c].processSample (frame[c]);
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        float x = frame[c];
        if (bits < fullBits && std::abs (x) < threshold)
            x = 0.0f;
        const float y = x - dcPrevIn[c] + dcCoeff * dcState[c];
        dcPrevIn[c] = x;
        dcState[c] = y;
        frame[c] = y;
    }
    left = frame[0];
    right = frame[1];
}
