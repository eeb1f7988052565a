#pragma once

namespace vapella
{

// One-pole high-pass: the input minus a one-pole low-pass of it with -3 dB at the cut-off.
// On digital silence with a decayed state it outputs exact zeros.
class OnePoleHighPass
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
    double cutoff = 20.0;
};

} // namespace vapella
