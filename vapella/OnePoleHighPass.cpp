/*
 * Produces the input minus a one-pole low-pass of it, using the low-pass coefficient formula. Each
 * setter recomputes the coefficient at once, and the low-pass state carries over from one process
 * call to the next until reset.
 */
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
    // Locals, not members: stores into output could otherwise alias them.
    auto low = state;
    const auto a = coefficient;
    const auto g = gainFactor;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = input[i];
        double y = 0.0;

        // While this skip holds, low keeps its tiny value unchanged, so every following zero
        // sample is skipped too.
        if (! (x == 0.0 && std::abs (low) < silenceThreshold))
        {
            low = x * g + a * low;
            y = x - low;
        }

        output[i] = y;
    }

    state = low;
}

} // namespace vapella
