#pragma once

#include "velmor/engine/TptStage.h"

// Splits a stereo signal into low, mid and high bands at two frequencies. The 6 dB split
// is complementary (the bands add up to the input); the 12 and 24 dB splits are
// Linkwitz-Riley crossovers whose bands add up to the input through one allpass at each
// split frequency, so their sum is flat in magnitude.
//
// Audio thread only; setup() keeps every state, so moving a split frequency does not click.
class BandSplitter
{
public:
    enum Slope : int
    {
        slope6dB = 0,
        slope12dB = 1,
        slope24dB = 2
    };

    static constexpr float minFrequencyHz = 20.0f;
    static constexpr float maxFrequencyHz = 20000.0f;
    static constexpr float maxFrequencyRatio = 0.49f;

    BandSplitter() = default;

    // Clamps the split frequencies to 20 Hz .. min(0.49 fs, 20 kHz) and decides whether the
    // split is active: only when a band other than the mid one can hold anything.
    void setup (float sampleRate, float splitLow, float splitHigh, int slope);

    bool isActive() const { return active; }
    float getLowFrequency() const { return lowFrequency; }
    float getHighFrequency() const { return highFrequency; }

    // The mid outputs may be the input arrays: each input sample is read before that
    // sample's outputs are written. The other outputs must not overlap the inputs.
    void process (int slope, const float* inL, const float* inR,
                  float* lowL, float* lowR, float* midL, float* midR, float* highL, float* highR,
                  int numSamples);

private:
    // First-order allpass built as 2 * lowpass - input around a trapezoidal one-pole.
    struct OnePoleAllpass
    {
        float state = 0.0f;
        float coefficient = 0.0f;
        float keySampleRate = 0.0f, keyFrequency = 0.0f;
    };

    struct Channel
    {
        TptStage lowLP1, lowLP2, highLP1, highLP2, lowHP1, lowHP2, highLP3, highLP4;
        OnePoleAllpass allpass;
        TptStage lowAP, highHP1, highHP2;
        float lowState = 0.0f, highState = 0.0f;
    };

    void process6dB (Channel& channel, const float* in, float* low, float* mid, float* high, int numSamples);
    // Runs both channels through one of the stage chains (12 or 24 dB) sample by sample.
    template <typename Split>
    void processStages (Split split, const float* inL, const float* inR, float* lowL, float* lowR,
                        float* midL, float* midR, float* highL, float* highR, int numSamples);

    float lowFrequency = minFrequencyHz;
    float highFrequency = maxFrequencyHz;
    bool active = false;
    Channel left, right;
    float highCoefficient = 0.0f, lowCoefficient = 0.0f;
};
