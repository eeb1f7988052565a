#pragma once

#include <cstddef>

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

    // The gain at a frequency: |H(e^jw)|.
    double magnitude (double hz) const;

    // Runs count filters side by side, each on its own signal (in place allowed), so that
    // their recursions overlap instead of each waiting on its own previous sample.
    template <std::size_t count>
    static void processGroup (Biquad* const* filters, const double* const* inputs, double* const* outputs,
                              int numSamples);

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

template <std::size_t count>
void Biquad::processGroup (Biquad* const* filters, const double* const* inputs, double* const* outputs, int numSamples)
{
    // Locals, not members: stores into the outputs could otherwise alias them.
    double x1[count], x2[count], y1[count], y2[count];
    double b0[count], b1[count], b2[count], a1[count], a2[count];

    for (std::size_t f = 0; f < count; ++f)
    {
        const auto& filter = *filters[f];
        x1[f] = filter.x1;
        x2[f] = filter.x2;
        y1[f] = filter.y1;
        y2[f] = filter.y2;
        b0[f] = filter.b0;
        b1[f] = filter.b1;
        b2[f] = filter.b2;
        a1[f] = filter.a1;
        a2[f] = filter.a2;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (std::size_t f = 0; f < count; ++f)
        {
            const auto x = inputs[f][i];
            const auto y = b0[f] * x + b1[f] * x1[f] + b2[f] * x2[f] - a1[f] * y1[f] - a2[f] * y2[f];
            x2[f] = x1[f];
            x1[f] = x;
            y2[f] = y1[f];
            y1[f] = y;
            outputs[f][i] = y;
        }
    }

    for (std::size_t f = 0; f < count; ++f)
    {
        auto& filter = *filters[f];
        filter.x1 = x1[f];
        filter.x2 = x2[f];
        filter.y1 = y1[f];
        filter.y2 = y2[f];
    }
}

} // namespace vapella
