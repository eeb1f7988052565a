/*
 * Decides per sample whether the input holds a hit, from how fast one of two level measures rises:
 * a one-pole peak envelope with separate attack and release coefficients, or a running RMS kept in
 * a ring of squared samples. prepare() derives the coefficients and window length from the sample
 * rate and clears all state. process() updates the chosen measure, scales its change since the
 * last sample, and compares it with the sensitivity. startHoldOff() arms a countdown that
 * suppresses hits.
 */
#include "velmor/engine/TransientDetector.h"

#include <algorithm>
#include <cmath>

TransientDetector::TransientDetector()
{
    // sampleRate is still its 44100 initialiser here, giving an 882-sample RMS window.
    prepare (sampleRate);
}

void TransientDetector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 44.1 kHz attack is exp(-1/4.41) ≈ 0.80 and release exp(-1/4410) ≈ 0.9998; closer to 1
    // follows more slowly.
    attackCoeff = std::exp (-1.0 / (sampleRate * attackSeconds));
    releaseCoeff = std::exp (-1.0 / (sampleRate * releaseSeconds));
    peakEnvelope = previousPeak = 0.0;
    holdOff = 0;
    // At least one slot, so the modulo in process() never divides by zero at very low rates.
    rmsWindow.assign ((size_t) std::max (1, (int) (sampleRate * rmsWindowMs / 1000.0)), 0.0);
    rmsIndex = 0;
    rmsSum = 0.0;
    previousRms = 0.0;
}

bool TransientDetector::process (int algorithm, float x, float threshold, float sensitivity)
{
    double rise;
    if (algorithm == simple)
    {
        const double a = std::abs ((double) x);
        const double coeff = a > peakEnvelope ? attackCoeff : releaseCoeff;
        peakEnvelope = (1.0 - coeff) * a + coeff * peakEnvelope;
        rise = (peakEnvelope - previousPeak) * simpleRiseScale;
        previousPeak = peakEnvelope;
    }
    else
    {
        const double square = (double) x * (double) x;
        const double length = (double) rmsWindow.size();
        // Rounding in the running sum can leave it just below zero once a loud sample has
        // left the window, and the square root of that would stick at NaN.
        rmsSum = std::max (0.0, rmsSum + square - rmsWindow[(size_t) rmsIndex]);
        rmsWindow[(size_t) rmsIndex] = square;
        rmsIndex = (rmsIndex + 1) % (int) rmsWindow.size();
        const double rms = std::sqrt (rmsSum / length);
        rise = (rms - previousRms) * drumsRiseScale;
        previousRms = rms;
    }

    // The measures above keep updating during hold-off, so the rise is current when it ends; a
    // count of N blocks N-1 samples.
    if (holdOff > 0 && --holdOff > 0)
    {
        triggered = false;
        return false;
    }

    triggered = rise > (double) sensitivity && std::abs (x) > threshold;
    return triggered;
}

void TransientDetector::startHoldOff()
{
    // At 44.1 kHz: 44100 * 50 / 1000 = 2205.
    holdOff = (int) (sampleRate * holdOffMs / 1000.0);
}
