#include "vapella/OnePoleHighPass.h"

#include "vapella/OnePoleLowPass.h"

#include <cmath>

namespace vapella
{

namespace
{

constexpr double silenceThreshold = 1e-12;

} // namespace

void OnePoleHighPass::setCutoff (double hz)
{
    cutoff = hz;
    update();
}

void OnePoleHighPass::setSampleRate (double hz)
{
    sampleRate = hz;
    update();
}

void OnePoleHighPass::update()
{
    coefficient = onePoleCoefficient (cutoff, sampleRate);
    gainFactor = 1.0 - coefficient;
}

void OnePoleHighPass::process (const double* input, double* output, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = input[i];
        double y = 0.0;

        if (! (x == 0.0 && std::abs (state) < silenceThreshold))
        {
            state = x * gainFactor + coefficient * state;
            y = x - state;
        }

        output[i] = y;
    }
}

} // namespace vapella
