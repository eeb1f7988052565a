#pragma once

#include "vapella/SimdLevel.h"

#include <cmath>
#include <cstddef>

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

    // Runs count filters side by side, each on its own signal (in place allowed), so that
    // their recursions overlap instead of each waiting on its own previous sample.
    template <std::size_t count>
    static void processGroup (OnePoleLowPass* const* filters, const double* const* inputs, double* const* outputs,
                              int numSamples);

    // The same for any number of filters, a filter to a vector lane: four samples of each of
    // four filters are turned into four steps across them, so that one recursion step of
    // the four is a few vector operations, and three such groups run interleaved. Each lane
    // computes exactly what process does, at every level.
    static void processLanes (SimdLevel level, OnePoleLowPass* const* filters, const double* const* inputs,
                              double* const* outputs, int count, int numSamples);

private:
    static constexpr double silenceThreshold = 1e-12;

    double state = 0.0;
    double sampleRate = 48000.0;
    double gainFactor = 1.0;
    double coefficient = 0.0;
    double cutoff = 1000.0;
};

template <std::size_t count>
void OnePoleLowPass::processGroup (OnePoleLowPass* const* filters, const double* const* inputs, double* const* outputs,
                                   int numSamples)
{
    // Locals, not members: stores into the outputs could otherwise alias them and tie every
    // sample's recursion to a memory round trip.
    double y[count], a[count], g[count];

    for (std::size_t f = 0; f < count; ++f)
    {
        y[f] = filters[f]->state;
        a[f] = filters[f]->coefficient;
        g[f] = filters[f]->gainFactor;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (std::size_t f = 0; f < count; ++f)
        {
            const auto x = inputs[f][i];
            y[f] = x == 0.0 && std::abs (y[f]) < silenceThreshold ? 0.0 : x * g[f] + a[f] * y[f];
            outputs[f][i] = y[f];
        }
    }

    for (std::size_t f = 0; f < count; ++f)
        filters[f]->state = y[f];
}

// The pole of a one-pole filter with -3 dB at cutoffHz, the cut-off held below Nyquist.
double onePoleCoefficient (double cutoffHz, double sampleRate);

} // namespace vapella
