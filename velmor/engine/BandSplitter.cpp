#include "velmor/engine/BandSplitter.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double pi = 3.14159265358979323846;
// Q of the 12 dB stages (two coincident real poles, damping 2) and of the 24 dB ones
// (Butterworth, squared into Linkwitz-Riley).
constexpr float q12dB = 0.5f;
constexpr float q24dB = 0.70710677f;
constexpr float sqrt2 = 1.4142135f;

struct Frame
{
    float low, mid, high;
};

} // namespace

void BandSplitter::setup (float sampleRate, float splitLow, float splitHigh, int slope)
{
    const float maxF = std::min (maxFrequencyRatio * sampleRate, maxFrequencyHz);
    highFrequency = std::clamp (splitHigh, minFrequencyHz, maxF);
    lowFrequency = std::clamp (splitLow, minFrequencyHz, maxF);
    active = lowFrequency > minFrequencyHz || highFrequency < maxF;

    if (slope == slope6dB)
    {
        highCoefficient = (float) std::exp (-2.0 * pi * highFrequency / sampleRate);
        lowCoefficient = (float) std::exp (-2.0 * pi * lowFrequency / sampleRate);
        return;
    }

    const float q = slope == slope12dB ? q12dB : q24dB;
    left.lowLP1.setCutoff (sampleRate, lowFrequency, q);
    left.highLP1.setCutoff (sampleRate, highFrequency, q);
    left.lowHP1.setCutoff (sampleRate, lowFrequency, q);
    left.highLP3.setCutoff (sampleRate, highFrequency, q);
    left.lowLP2.copyCoefficientsFrom (left.lowLP1);
    left.highLP2.copyCoefficientsFrom (left.highLP1);
    left.lowHP2.copyCoefficientsFrom (left.lowHP1);
    left.highLP4.copyCoefficientsFrom (left.highLP3);

    auto& allpass = left.allpass;
    if (lowFrequency != allpass.keyFrequency || sampleRate != allpass.keySampleRate)
    {
        allpass.coefficient = (float) (0.5 * std::tan (pi * ((double) lowFrequency / sampleRate - 0.25)) + 0.5);
        allpass.keyFrequency = lowFrequency;
        allpass.keySampleRate = sampleRate;
    }

    left.lowAP.setCutoff (sampleRate, lowFrequency, q24dB);
    left.highHP1.setCutoff (sampleRate, highFrequency, q);
    left.highHP2.copyCoefficientsFrom (left.highHP1);

    TptStage Channel::*const stages[] { &Channel::lowLP1, &Channel::lowLP2, &Channel::highLP1, &Channel::highLP2,
                                        &Channel::lowHP1, &Channel::lowHP2, &Channel::highLP3, &Channel::highLP4,
                                        &Channel::lowAP, &Channel::highHP1, &Channel::highHP2 };
    for (auto stage : stages)
        (right.*stage).copyCoefficientsFrom (left.*stage);
    right.allpass.coefficient = allpass.coefficient;
    right.allpass.keyFrequency = allpass.keyFrequency;
    right.allpass.keySampleRate = allpass.keySampleRate;
}

void BandSplitter::process6dB (Channel& channel, const float* in, float* low, float* mid, float* high, int numSamples)
{
    // Local states: they cannot alias the output arrays, so they stay in registers.
    const float cL = lowCoefficient, cH = highCoefficient;
    float lowState = channel.lowState, highState = channel.highState;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = in[i];
        lowState = (1.0f - cL) * x + cL * lowState;
        highState = (1.0f - cH) * x + cH * highState;
        const float h = x - highState;
        low[i] = lowState;
        high[i] = h;
        mid[i] = x - lowState - h;
    }
    channel.lowState = lowState;
    channel.highState = highState;
}

namespace
{

// Low: two low-passes; mid: minus the low split's high-pass through the high split's
// low-pass; high: the high split's high-pass of minus the first-order allpass. With damping
// 2, LP^2 - HP^2 is that allpass, so the three add up to AP(low) * AP(high).
template <typename Channel>
inline Frame split12dB (Channel& c, float x)
{
    const float low = c.highLP1.low (c.lowLP1.low (x));
    const float mid = c.highLP3.low (c.lowHP1.high (-x));
    auto& ap = c.allpass;
    const float lp = ap.state + ap.coefficient * (-x - ap.state);
    ap.state = 2.0f * lp - ap.state;
    const float high = c.highHP1.high (x + 2.0f * lp);
    return { low, mid, high };
}

// Linkwitz-Riley 4th order: squared Butterworth stages, and the second-order allpass
// 1 - 2 sqrt2 * band that LP^4 + HP^4 equals at the low split, applied to the high band.
template <typename Channel>
inline Frame split24dB (Channel& c, float x)
{
    const float low = c.highLP2.low (c.highLP1.low (c.lowLP2.low (c.lowLP1.low (x))));
    const float mid = c.highLP4.low (c.highLP3.low (c.lowHP2.high (c.lowHP1.high (x))));
    const float w = x - 2.0f * sqrt2 * c.lowAP.band (x);
    const float high = c.highHP2.high (c.highHP1.high (w));
    return { low, mid, high };
}

} // namespace

template <typename Split>
void BandSplitter::processStages (Split split, const float* inL, const float* inR, float* lowL, float* lowR,
                                  float* midL, float* midR, float* highL, float* highR, int numSamples)
{
    // Local copies: the states cannot alias the output arrays, so they stay in registers.
    Channel l = left, r = right;
    for (int i = 0; i < numSamples; ++i)
    {
        const Frame fl = split (l, inL[i]);
        const Frame fr = split (r, inR[i]);
        lowL[i] = fl.low;
        midL[i] = fl.mid;
        highL[i] = fl.high;
        lowR[i] = fr.low;
        midR[i] = fr.mid;
        highR[i] = fr.high;
    }
    left = l;
    right = r;
}

void BandSplitter::process (int slope, const float* inL, const float* inR,
                            float* lowL, float* lowR, float* midL, float* midR, float* highL, float* highR,
                            int numSamples)
{
    switch (slope)
    {
        case slope6dB:
            process6dB (left, inL, lowL, midL, highL, numSamples);
            process6dB (right, inR, lowR, midR, highR, numSamples);
            break;
        case slope12dB:
            processStages (split12dB<Channel>, inL, inR, lowL, lowR, midL, midR, highL, highR, numSamples);
            break;
        default:
            processStages (split24dB<Channel>, inL, inR, lowL, lowR, midL, midR, highL, highR, numSamples);
            break;
    }
}
