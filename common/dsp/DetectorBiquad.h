#pragma once

// Direct form I biquad for the detection paths (trigger band limits, envelope followers).
// The designs put the gain at exactly 1 at the pass end. A new design keeps the states.
class DetectorBiquad
{
public:
    static constexpr double maxFrequencyRatio = 0.49;

    void setHighPass (float sampleRate, float frequency, float q);
    void setLowPass (float sampleRate, float frequency, float q);

    float process (float x)
    {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // The resting state under a constant input x.
    void resetTo (float x);

private:
    void setPoles (float sampleRate, float frequency, float q);

    float a1 = 0.0f, a2 = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};
