#pragma once

// One trapezoidal two-integrator stage, the building block of the band splitter. It hands
// out its low, band and high outputs together; callers take the one they need.
class TptStage
{
public:
    struct Outputs
    {
        float low, band, high;
    };

    // Recomputes the coefficients only when sample rate, frequency or Q changed, so
    // parameter refreshes cost no tan(); the states are left alone.
    void setCutoff (float sampleRate, float frequency, float q);

    // Takes another stage's coefficients (not its states).
    void copyCoefficientsFrom (const TptStage& other);

    Outputs process (float x)
    {
        const float v = a1 * s1 + a2 * (x - s2);
        const float low = s2 + g * v;
        s1 = 2.0f * v - s1;
        s2 = 2.0f * low - s2;
        return { low, v, x - k * v - low };
    }

    float low (float x) { return process (x).low; }
    float band (float x) { return process (x).band; }
    float high (float x) { return process (x).high; }

private:
    float g = 0.0f;
    float k = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    // What the coefficients were computed for. Kept apart rather than summed: frequency + Q
    // alone would take 100.2071 Hz at Q 0.5 for 100 Hz at Q 0.7071.
    float keySampleRate = 0.0f, keyFrequency = 0.0f, keyQ = 0.0f;
};
