#pragma once

namespace vapella
{

// Audio EQ Cookbook biquad in direct form I. The cookbook's A is the stored linear gain
// itself (not 10^(dB/40)), so a shelf or peak moves its band by gain squared. A frequency
// at or above half the sample rate acts as 0.499 of it: beyond Nyquist the shelves'
// coefficients turn unstable.
class Biquad
{
public:
    enum class Type
    {
        lowPass = 0,
        highPass,
        bandPass,
        notch,
        peaking,
        lowShelf,
        highShelf
    };

    Biquad (Type filterType, double sampleRate);

    // Linear gain (the cookbook's A); exactly 0 acts as 0.001.
    void setGain (double linearGain);
    void setGainDecibels (double decibels);
    void setFrequency (double hz);
    void setQ (double newQ);
    void setSlope (double shelfSlope);
    void setSampleRate (double hz);

    // In place allowed.
    void process (const double* input, double* output, int numSamples);
    void reset();

private:
    static constexpr double zeroGainReplacement = 0.001;

    void updateCoefficients();

    Type type;
    double sampleRate;
    double gain = 1.0;
    double q = 0.5;
    double frequency;
    double slope = 1.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

} // namespace vapella
