#pragma once

// Low, band or high-pass with 6, 12 or 24 dB per octave: a one-pole filter, one or two
// trapezoidal two-integrator stages. The owner picks slope and response directly and then
// calls setup(); set-up keeps the states, so moving the cutoff does not click.
class CutFilter
{
public:
    enum Slope : int
    {
        slope6dB = 0,
        slope12dB = 1,
        slope24dB = 2
    };

    enum Response : int
    {
        lowPass = 0,
        bandPass = 1,
        highPass = 2
    };

    static constexpr float minCutoffHz = 20.0f;
    static constexpr float maxCutoffRatio = 0.48f;

    int slope = slope6dB;
    int response = lowPass;

    // Stage dampings are 2 - 2 * resonance: 0.2929 gives the 12 dB Butterworth, 0.0765 and
    // 0.6173 the two stages of the 24 dB one.
    void setup (float sampleRate, float cutoff, float resonance1, float resonance2);
    float process (float x);
    void reset (float value);

private:
    struct Stage
    {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        void design (float prewarped);
        float process (float x, int response);
    };

    Stage stage1, stage2;
    float g = 0.0f;
    float onePoleState = 0.0f;
};
