#pragma once

#include "tarnel/engine/ShifterGuard.h"
#include "tarnel/engine/TailLength.h"
#include "tarnel/engine/WeaverLowpass.h"

// Single-sideband frequency shifter by the Weaver method: each channel is mixed with a
// quadrature carrier just above a quarter of the sample rate, low-passed at a quarter to keep
// one sideband, and mixed back with a second carrier moved by the shift. A tone at f comes out
// at f + shift; the other sideband is held down by the low-pass's stop band (about 50 dB).
// Tones below about 0.001 of the sample rate fall into the filter's transition band and are
// lost, and near 0.001 they meet its last ripple, +0.5 dB; tones within about 0.001 of the rate
// of Nyquist come out twice, once on either side. One pass of that is inaudible; a shifter
// inside a feedback loop, which would lift such a tone again on every repeat, takes what it
// shifts through a ShifterGuard instead.
//
// The carriers run by a two-multiply recursion instead of sin and cos per sample; their phase
// accumulators re-seed them on every parameter change and prepare, which also cancels the
// slow amplitude drift of the recursion.
//
// Mixes internally with the equal-power gains its owner passes. Audio thread only.
class FrequencyShifter
{
public:
    // pi/2 + 2 pi/1000: the first carrier at 0.251 of the sample rate.
    static constexpr double carrierRadiansPerSample = 1.5770795121020762;

    // What the shifter shifts: the whole band (after the delay, one pass), or what its guard
    // passes (inside a feedback loop). The dry share is never filtered.
    enum class InputBand
    {
        full,
        guarded
    };

    explicit FrequencyShifter (InputBand band = InputBand::full) noexcept : inputBand (band) {}

    // Samples the shifter may ring for while it is on, at any rate (see TailLength.h): as long
    // as its low-passes' slowest poles take, and the guard's after them.
    static double tailSamples (InputBand band = InputBand::full) noexcept
    {
        const double weaver = taillength::stepsToFloor (WeaverLowpass::slowestPoleRadius);
        return band == InputBand::guarded ? weaver + taillength::stepsToFloor (ShifterGuard::slowestPoleRadius) : weaver;
    }
    // Samples the shifter holds a signal back by, at any rate: its low-passes' delay, and the
    // guard's before them.
    static double longestLag (InputBand band = InputBand::full) noexcept
    {
        return band == InputBand::guarded ? WeaverLowpass::bandDelay + ShifterGuard::longestLag : WeaverLowpass::bandDelay;
    }

    // The most the shifted half gives a tone out by, at any frequency and rate: the low-passes'
    // last ripple, or, behind the guard, next to nothing.
    static double largestGain (InputBand band = InputBand::full) noexcept
    {
        return band == InputBand::guarded ? ShifterGuard::shiftedGain : WeaverLowpass::largestGain;
    }

    // Sets the rate, clears the filters and re-seeds the carriers.
    void prepare (double sampleRate);

    // shiftHz 0 switches the shifter off; switching it on clears the filters first.
    void setParameters (float shiftHz, float dryGain, float wetGain);

    bool isOn() const noexcept { return on; }

    // Re-seeds both carriers from their phase accumulators.
    void updateOscillator();

    // Clears the four low-pass filters and the guards.
    void reset();

    // Shifts and mixes one pair in place.
    void process (float& left, float& right);

private:
    struct Carrier
    {
        double coefficient = 0.0; // 2 cos w
        double sine = 0.0, previousSine = 0.0;
        double negCosine = 0.0, previousNegCosine = 0.0;

        void seed (double phase, double increment);
        void advance();
    };

    InputBand inputBand;
    bool on = false;
    float sampleRate = 44100.0f;
    float dryGain = 1.0f, wetGain = 0.0f;
    float shiftHz = 0.0f;
    ShifterGuard guardLeft, guardRight;
    WeaverLowpass lowpassSinLeft, lowpassCosLeft, lowpassSinRight, lowpassCosRight;
    Carrier carrier1, carrier2;
    double phase1 = 0.0, phase2 = 0.0;
    double increment1 = 0.0, increment2 = 0.0;
};
