/*
 * Carries out the Weaver shifter's per-sample work and keeps its two carriers in step with their
 * phase accumulators. prepare and setParameters store the rate and the shift and call
 * updateOscillator, which folds the accumulators and re-seeds the carriers. process advances each
 * accumulator and carrier by one step, then shifts each channel through its own guard and low-pass
 * pair.
 */
#include "tarnel/engine/FrequencyShifter.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
// The accumulators are folded back by a hundred turns at a time, keeping them small enough
// that re-seeding stays exact in double precision.
constexpr double phaseFoldRadians = 100.0 * twoPi;
} // namespace

// Sets the recursion to sin(phase) and sin(phase - increment), so the next advance gives sin(phase
// + increment); the negated cosine is seeded the same way.
void FrequencyShifter::Carrier::seed (double phase, double increment)
{
    coefficient = 2.0 * std::cos (increment);
    sine = std::sin (phase);
    previousSine = std::sin (phase - increment);
    negCosine = -std::cos (phase);
    previousNegCosine = -std::cos (phase - increment);
}

void FrequencyShifter::Carrier::advance()
{
    const double nextSine = coefficient * sine - previousSine;
    previousSine = sine;
    sine = nextSine;
    const double nextNegCosine = coefficient * negCosine - previousNegCosine;
    previousNegCosine = negCosine;
    negCosine = nextNegCosine;
}

void FrequencyShifter::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    reset();
    updateOscillator();
}

void FrequencyShifter::setParameters (float newShiftHz, float newDryGain, float newWetGain)
{
    shiftHz = newShiftHz;
    // Filters are cleared only on switching from off to on, so no state left from before the
    // switch rings out, while shift changes during play keep them running.
    if (! on && shiftHz != 0.0f)
        reset();
    on = shiftHz != 0.0f;
    dryGain = newDryGain;
    wetGain = newWetGain;
    updateOscillator();
}

void FrequencyShifter::updateOscillator()
{
    increment1 = carrierRadiansPerSample;
    // For example, a 100 Hz shift at 48 kHz adds about 0.0131 rad a sample to the first carrier's
    // step.
    increment2 = twoPi * shiftHz / sampleRate + carrierRadiansPerSample;
    if (phase1 > phaseFoldRadians)
        phase1 -= phaseFoldRadians;
    if (phase2 > phaseFoldRadians)
        phase2 -= phaseFoldRadians;
    carrier1.seed (phase1, increment1);
    carrier2.seed (phase2, increment2);
}

void FrequencyShifter::reset()
{
    guardLeft.reset();
    guardRight.reset();
    lowpassSinLeft.reset();
    lowpassCosLeft.reset();
    lowpassSinRight.reset();
    lowpassCosRight.reset();
}

void FrequencyShifter::process (float& left, float& right)
{
    // The accumulators advance together with the carriers, so a later re-seed starts each carrier
    // where it already is.
    phase1 += increment1;
    phase2 += increment2;
    carrier1.advance();
    carrier2.advance();

    const auto shift = [this] (float x, ShifterGuard& guard, WeaverLowpass& lowpassSin, WeaverLowpass& lowpassCos)
    {
        const double in = inputBand == InputBand::guarded ? guard.processSample (x) : x;
        const double p = lowpassSin.processSample (in * carrier1.sine);
        const double q = lowpassCos.processSample (in * carrier1.negCosine);
        // The factor 2 makes up the half lost in the first mixing, so a tone leaves the wet path
        // at its entering level times wetGain.
        return (float) (2.0 * wetGain * (p * carrier2.sine + q * carrier2.negCosine) + dryGain * x);
    };
    left = shift (left, guardLeft, lowpassSinLeft, lowpassCosLeft);
    right = shift (right, guardRight, lowpassSinRight, lowpassCosRight);
}
