#pragma once

namespace vapella
{

// One-pole low-pass, -3 dB at the cut-off. On digital silence it stops recursing once its
// state has decayed below 1e-12 and then outputs exact zeros.
class OnePoleLowPass
{
public:
    void setCutoff (double hz);
    void setSampleRate (double hz);

    // Recomputes the coefficient; a cut-off at or above half the sample rate acts as 0.499
    // of it.
    void update();

    // In place allowed.
    void process (const double* input, double* output, int numSamples);
    void reset() { state = 0.0; }

private:
    double state = 0.0;
    double sampleRate = 48000.0;
    double gainFactor = 1.0;
    double coefficient = 0.0;
    double cutoff = 1000.0;
};

// The pole of a one-pole filter with -3 dB at cutoffHz, the cut-off held below Nyquist.
double onePoleCoefficient (double cutoffHz, double sampleRate);

} // namespace vapella
