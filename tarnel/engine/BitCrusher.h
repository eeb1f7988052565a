#pragma once

#include "tarnel/engine/ButterworthLowpass.h"

// Sample-rate and resolution reducer. Above a rate divisor of 1 each channel is band-limited
// by an 8th-order Butterworth at half the reduced rate, then held: a new value is captured
// once every `factor` frames and the output ramps from the previous held value to it. With
// "upsample" on, a second hold stage and a reconstruction filter smooth the steps. Below
// 24 bits, samples smaller than 2^-bits are gated to silence; a 1 Hz DC blocker follows.
//
// Left and right share one hold counter that steps once per frame, so both channels capture
// on the same frame. Runs at whatever rate it is prepared for (the owner's oversampled rate).
// No allocation; audio thread only.
class BitCrusher
{
public:
    static constexpr int maxFactor = 32;
    static constexpr float fullBits = 24.0f;

    // Rate, DC-blocker coefficient and filters for the current settings; clears all state
    // except the second hold stage.
    void prepare (double sampleRate);

    // upsample: the second hold stage and reconstruction filter. rateAmount 0..1 gives a
    // rate divisor of 1..32; bitsAmount 0..1 gives 24..1 bits. A new divisor restarts the
    // first hold stage from zero.
    void setParameters (bool upsample, float rateAmount, float bitsAmount);

    // Samples a crusher with these settings, running at this rate, may ring for (see
    // TailLength.h), its ring reaching the output at `level` times what it gives; 0 when it is
    // bypassed.
    static double tailSamples (bool upsample, float rateAmount, float bitsAmount, double sampleRate, double level = 1.0);
    // The most a crusher with these settings, running at this rate, holds a signal back, in
    // samples: its filters and holds (none at a rate divisor of 1).
    static double longestLag (bool upsample, float rateAmount, double sampleRate);
    // The most a crusher running at this rate lifts any frequency: its filters and holds never
    // do, its DC blocker by 2 / (1 + its coefficient) at the top of the band.
    static double largestGain (double sampleRate) { return 2.0 / (1.0 + dcCoefficient (sampleRate)); }
    // The level below which a crusher at this bits amount silences a sample; 0 at full bits.
    static double gateLevel (float bitsAmount);

    // Factor 1 at 24 bits: process() leaves the block untouched.
    bool isBypassed() const noexcept { return factor <= 1 && bits >= fullBits; }

    void process (float* left, float* right, int numSamples);
    void processSample (float& left, float& right);

    // Clears the filters, the first hold stage and the DC blocker; the second hold stage
    // keeps its values.
    void reset();

    int getFactor() const noexcept { return factor; }
    float getBits() const noexcept { return bits; }
    float getThreshold() const noexcept { return threshold; }

private:
    struct HoldStage
    {
        int count = 1;
        float held[2] {}, prevHeld[2] {};

        void clear();
        void process (float (&frame)[2], int factor);
    };

    void designFilters();
    static int factorFor (float rateAmount);
    static float bitsFor (float bitsAmount);
    static float dcCoefficient (double sampleRate);

    bool upsample = true;
    float bits = fullBits;
    int factor = 1;
    ButterworthLowpass antiAlias[2], reconstruct[2];
    float sampleRate = 88200.0f;
    float threshold = 1.0f;
    HoldStage hold, hold2;
    float dcCoeff = 0.0f;
    float dcPrevIn[2] {}, dcState[2] {};
};
