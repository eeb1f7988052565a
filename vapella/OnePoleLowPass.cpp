#include "vapella/OnePoleLowPass.h"

#include <cmath>

namespace vapella
{

namespace
{

constexpr double highestCutoffRatio = 0.499;

} // namespace

double onePoleCoefficient (double cutoffHz, double sampleRate)
{
    // Held on a local: the stored cut-off must survive a later, higher sample rate.
    const auto frequency = cutoffHz >= 0.5 * sampleRate ? highestCutoffRatio * sampleRate : cutoffHz;
    const auto b = 2.0 - std::cos (2.0 * M_PI * frequency / sampleRate);
    return b - std::sqrt (b * b - 1.0);
}

void OnePoleLowPass::setCutoff (double hz)
{
    cutoff = hz;
    update();
}

void OnePoleLowPass::setSampleRate (double hz)
{
    sampleRate = hz;
    update();
}

void OnePoleLowPass::update()
{
    coefficient = onePoleCoefficient (cutoff, sampleRate);
    gainFactor = 1.0 - coefficient;
}

void OnePoleLowPass::process (const double* input, double* output, int numSamples)
{
    OnePoleLowPass* const self[] = { this };
    processGroup<1> (self, &input, &output, numSamples);
}

} // namespace vapella
