#pragma once

#include <array>

// One channel of the phaser: twelve one-pole allpass stages sharing one coefficient, a
// band-limited feedback path from the previous output, and a morph that blends the outputs
// after four, eight and twelve stages. Returns the average of the input and the blend, so
// the notches are where the chain's phase is an odd multiple of pi.
class PhaserCore
{
public:
    static constexpr int numStages = 12;

    void setMorph (float newMorph) noexcept { morph = newMorph; }

    // Coefficient for a corner frequency, clamped to 20 Hz .. 0.48 of the sample rate.
    void updateCoefficients (float sampleRate, float frequency, float newResonance) noexcept;

    // The stages' coefficient (integrator gain) for a corner frequency, as updateCoefficients
    // sets it.
    static float coefficientFor (float sampleRate, float frequency) noexcept;

    // Samples a core may ring for (see TailLength.h) while its corner stays at or above
    // `lowestCorner`, with this resonance, its ring counted from `level` times full scale.
    static double tailSamples (float sampleRate, float lowestCorner, float resonance, double level = 1.0) noexcept;

    // The most a core holds any frequency back, in samples, while its corner stays at or above
    // `lowestCorner`; infinite where its feedback does not decay.
    static double longestLag (float sampleRate, float lowestCorner, float resonance) noexcept;

    // The most a core lifts any frequency while its corner stays at or above `lowestCorner`;
    // infinite where its feedback does not decay.
    static double largestGain (float sampleRate, float lowestCorner, float resonance) noexcept;

    float process (float x) noexcept;

    // Every stage state and output becomes value.
    void reset (float value) noexcept;

    float getCoefficient() const noexcept { return coefficient; }

private:
    static double feedbackBandPeak (double g) noexcept;

    // Topology-preserving one-pole; g is used directly as the integrator gain.
    struct Stage
    {
        float g = 0.0f, state = 0.0f, output = 0.0f;

        float lowpass (float u) noexcept
        {
            const float v = (u - state) * g;
            output = v + state;
            state = output + v;
            return output;
        }

        float allpass (float u) noexcept
        {
            const float lp = lowpass (u);
            output = u - 2.0f * lp;
            return output;
        }
    };

    float morph = 0.0f;
    float coefficient = 0.0f;
    float resonance = 0.0f;
    Stage feedbackLow, feedbackHigh;
    std::array<Stage, numStages> stages {};
    float lastOutput = 0.0f;
};
