/*
 * Configures and runs one state-variable filter for every EQ mode. Each setter stores its settings
 * and prewarps the cutoff into g. It then derives the damping k and the solver coefficients
 * a1..a3, and picks the mix weights m0..m2 for the low, band and high outputs. The one-pole modes
 * use g alone. processBlock() snapshots the running coefficients, reapplies the current type's
 * setter when the settings changed, and ramps from the old set to the new one. getMagnitude()
 * evaluates the same mix as an analogue response at the prewarped frequency.
 */
#include "common/dsp/SVF.h"

#include "common/dsp/EQBand.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr double pi = 3.14159265358979323846;

float prewarp (float frequency, float sampleRate)
{
    // tan(pi * f / fs): 1000 Hz at 48000 Hz gives tan(0.06545) = 0.06554.
    return (float) std::tan (pi * std::min (frequency / sampleRate, SVF::maxFrequencyRatio));
}

} // namespace

void SVF::setCoefficients (float newSampleRate, float newFrequency, float newQ, float kScale)
{
    sampleRate = newSampleRate;
    frequency = newFrequency;
    q = newQ;
    g = prewarp (frequency, sampleRate);
    // With kScale 1, q 0.707 gives damping k = 1.414.
    k = kScale / q;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void SVF::setMix (float low, float band, float high)
{
    m0 = low;
    m1 = band;
    m2 = high;
}

void SVF::setLowPass (float newSampleRate, float newFrequency, float newQ)
{
    type = LowPass;
    gain = 1.0f;
    setCoefficients (newSampleRate, newFrequency, newQ, 1.0f);
    setMix (1.0f, 0.0f, 0.0f);
}

void SVF::setBandPass (float newSampleRate, float newFrequency, float newQ)
{
    type = BandPass;
    gain = 1.0f;
    setCoefficients (newSampleRate, newFrequency, newQ, 1.0f);
    // The band output peaks at 1 / k, so weighting it by 1 / q (which equals k here) puts the gain
    // at the centre at exactly 1.
    setMix (0.0f, 1.0f / q, 0.0f);
}

void SVF::setHighPass (float newSampleRate, float newFrequency, float newQ)
{
    type = HighPass;
    gain = 1.0f;
    setCoefficients (newSampleRate, newFrequency, newQ, 1.0f);
    setMix (0.0f, 0.0f, 1.0f);
}

void SVF::setNotch (float newSampleRate, float newFrequency, float newQ)
{
    type = Notch;
    gain = 1.0f;
    setCoefficients (newSampleRate, newFrequency, newQ, 1.0f);
    // Low plus high: at the centre they cancel, so the gain there is 0.
    setMix (1.0f, 0.0f, 1.0f);
}

void SVF::setLowShelf (float newSampleRate, float newFrequency, float newQ, float newGain)
{
    type = LowShelf;
    gain = newGain;
    // Gain 4 tunes a 1000 Hz shelf to 1000 * 4^-0.25 = 707 Hz. The mix then gives gain 4 at 0 Hz
    // (m0) and 1 far above (m2).
    setCoefficients (newSampleRate, newFrequency * std::pow (newGain, -0.25f), newQ, 1.0f);
    frequency = newFrequency;
    setMix (newGain, std::sqrt (newGain) * k, 1.0f);
}

void SVF::setHighShelf (float newSampleRate, float newFrequency, float newQ, float newGain)
{
    type = HighShelf;
    gain = newGain;
    setCoefficients (newSampleRate, newFrequency * std::pow (newGain, 0.25f), newQ, 1.0f);
    frequency = newFrequency;
    setMix (1.0f, std::sqrt (newGain) * k, newGain);
}

void SVF::setPeak (float newSampleRate, float newFrequency, float newQ, float newGain)
{
    type = Peak;
    gain = newGain;
    // At the centre the gain is m1 / k = newGain for either damping scale. A cut with kScale 7.5
    // only widens the bell around that point.
    setCoefficients (newSampleRate, newFrequency, newQ, newGain < 1.0f ? peakCutDampingScale : 1.0f);
    setMix (1.0f, k * newGain, 1.0f);
}

void SVF::setOnePole (EQType onePoleType, float newSampleRate, float newFrequency)
{
    type = onePoleType;
    sampleRate = newSampleRate;
    frequency = newFrequency;
    const float w = prewarp (frequency, sampleRate);
    // The one-pole coefficient is w / (1 + w), so it stays below 1 for any w >= 0.
    g = w / (1.0f + w);
}

void SVF::setOnePoleHighPass (float newSampleRate, float newFrequency)
{
    setOnePole (OnePoleHighPass, newSampleRate, newFrequency);
}

void SVF::setOnePoleLowPass (float newSampleRate, float newFrequency)
{
    setOnePole (OnePoleLowPass, newSampleRate, newFrequency);
}

void SVF::setFromBand (const EQBand& band, float newSampleRate)
{
    *this = SVF();
    applyBand (band, newSampleRate);
}

void SVF::copySettingsFrom (const SVF& other)
{
    // The states are saved first because assigning the other filter overwrites them.
    const float s1 = ic1eq, s2 = ic2eq;
    *this = other;
    ic1eq = s1;
    ic2eq = s2;
}

void SVF::applyBand (const EQBand& band, float newSampleRate)
{
    switch (band.type)
    {
        case LowPass:         setLowPass (newSampleRate, band.frequency, band.q); break;
        case BandPass:        setBandPass (newSampleRate, band.frequency, band.q); break;
        case HighPass:        setHighPass (newSampleRate, band.frequency, band.q); break;
        case LowShelf:        setLowShelf (newSampleRate, band.frequency, band.q, band.gain); break;
        case HighShelf:       setHighShelf (newSampleRate, band.frequency, band.q, band.gain); break;
        case Peak:            setPeak (newSampleRate, band.frequency, band.q, band.gain); break;
        case Notch:           setNotch (newSampleRate, band.frequency, band.q); break;
        case OnePoleHighPass: setOnePoleHighPass (newSampleRate, band.frequency); break;
        case OnePoleLowPass:  setOnePoleLowPass (newSampleRate, band.frequency); break;
        case Off:
        default:              type = Off; break;
    }
}

void SVF::applySetter (float newSampleRate, float newFrequency, float newQ, float newGain)
{
    // Notch and the one-pole modes fall through without a call, so processBlock() leaves their
    // two-integrator coefficients as they were.
    switch (type)
    {
        case LowPass:   setLowPass (newSampleRate, newFrequency, newQ); break;
        case BandPass:  setBandPass (newSampleRate, newFrequency, newQ); break;
        case HighPass:  setHighPass (newSampleRate, newFrequency, newQ); break;
        case LowShelf:  setLowShelf (newSampleRate, newFrequency, newQ, newGain); break;
        case HighShelf: setHighShelf (newSampleRate, newFrequency, newQ, newGain); break;
        case Peak:      setPeak (newSampleRate, newFrequency, newQ, newGain); break;
        case Notch:
        case OnePoleHighPass:
        case OnePoleLowPass:
        case Off:
        default:        break;
    }
}

void SVF::processBlock (float* samples, int numSamples, int rampLength, float newFrequency, float newQ, float newGain)
{
    if (type == Off || numSamples <= 0)
        return;

    if (type == OnePoleHighPass || type == OnePoleLowPass)
    {
        processOnePole (samples, numSamples, newFrequency);
        return;
    }

    // The snapshot is taken before applySetter(), because the setter overwrites the very fields it
    // records.
    const Running start { a1, a2, a3, k, m0, m1, m2 };
    // A NaN setting compares unequal and so counts as a change, like any other.
    if (newFrequency != frequency || newQ != q || newGain != gain)
        applySetter (sampleRate, newFrequency, newQ, newGain);
    const Running target { a1, a2, a3, k, m0, m1, m2 };

    float s1 = ic1eq;
    float s2 = ic2eq;
    int i = 0;

    if (! (start == target))
    {
        // The ramp never runs past the block: extrapolated coefficients could overshoot the
        // target, and a ramp left half-way would never be finished by a later call.
        const int rampSamples = std::clamp (rampLength, 1, numSamples);
        const float steps = (float) rampSamples;
        const Running step { (target.a1 - start.a1) / steps, (target.a2 - start.a2) / steps,
                             (target.a3 - start.a3) / steps, (target.k - start.k) / steps,
                             (target.m0 - start.m0) / steps, (target.m1 - start.m1) / steps,
                             (target.m2 - start.m2) / steps };
        Running c = start;
        for (; i < rampSamples; ++i)
        {
            // The increment comes after tick(), so the first sample runs on the start values and
            // the last ramped sample on start plus (n - 1) / n of the difference. After the ramp,
            // the loop below runs on target exactly, with no float drift.
            samples[i] = tick (samples[i], s1, s2, c);
            c.a1 += step.a1;
            c.a2 += step.a2;
            c.a3 += step.a3;
            c.k += step.k;
            c.m0 += step.m0;
            c.m1 += step.m1;
            c.m2 += step.m2;
        }
    }

    for (; i < numSamples; ++i)
        samples[i] = tick (samples[i], s1, s2, target);

    // The states live in locals during the loops and are written back only here.
    ic1eq = s1;
    ic2eq = s2;
}

void SVF::processOnePole (float* samples, int numSamples, float newFrequency)
{
    if (numSamples <= 0)
        return;

    // The old g is kept in c so that the coefficient can slide from it to the new g over the whole
    // block.
    float c = g;
    if (newFrequency != frequency)
        setOnePole (type, sampleRate, newFrequency);
    const float step = (g - c) / (float) numSamples;

    float s = ic1eq;
    if (type == OnePoleLowPass)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            s += c * (samples[i] - s);
            samples[i] = s;
            c += step;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            s += c * (samples[i] - s);
            // The high-pass is the input minus the one-pole low-pass.
            samples[i] -= s;
            c += step;
        }
    }
    ic1eq = s;
}

float SVF::getMagnitude (float frequencyHz) const
{
    if (type == Off)
        return 1.0f;

    const double fs = sampleRate;
    const double f = std::min ((double) frequencyHz, (double) maxFrequencyRatio * fs);

    if (type == OnePoleHighPass || type == OnePoleLowPass)
    {
        const double w = 2.0 * pi * f / fs;
        const double c = 1.0 - (double) g;
        // For a low-pass the response is g / (1 - c e^-jw), with c = 1 - g. The floor keeps g = 0
        // at 0 Hz from dividing by zero.
        const double d = std::max (1e-12, 1.0 + c * c - 2.0 * c * std::cos (w));
        if (type == OnePoleLowPass)
            return (float) std::sqrt ((double) g * (double) g / d);
        // 1 - H = c (1 - e^-jw) / (1 - c e^-jw), and |1 - e^-jw|^2 = 2 - 2 cos w.
        return (float) std::sqrt (c * c * (2.0 - 2.0 * std::cos (w)) / d);
    }

    // Measured against the prewarped cutoff, the response is (m0 - m2 r^2 + j m1 r) / (1 - r^2 + j
    // k r). A never-set g of 0 makes r infinite or NaN, which gives the NaN below.
    const double r = std::tan (pi * std::min (f / fs, (double) maxFrequencyRatio)) / (double) g;
    const double r2 = r * r;
    const double numRe = (double) m0 - (double) m2 * r2;
    const double numIm = (double) m1 * r;
    const double denRe = 1.0 - r2;
    const double denIm = (double) k * r;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (! std::isfinite (denRe) || ! std::isfinite (denIm))
        return (float) nan;

    // Scaled division: divide through by the larger part of the divisor, so neither r^2
    // nor k * r overflows the intermediate products.
    double re, im;
    // Near the cutoff (r close to 1), denRe approaches 0 and the second branch takes over.
    if (std::abs (denRe) >= std::abs (denIm))
    {
        const double ratio = denIm / denRe;
        const double scaled = denRe + denIm * ratio;
        if (scaled == 0.0 || ! std::isfinite (scaled))
            return (float) nan;
        re = (numRe + numIm * ratio) / scaled;
        im = (numIm - numRe * ratio) / scaled;
    }
    else
    {
        const double ratio = denRe / denIm;
        const double scaled = denIm + denRe * ratio;
        if (scaled == 0.0 || ! std::isfinite (scaled))
            return (float) nan;
        re = (numRe * ratio + numIm) / scaled;
        im = (numIm * ratio - numRe) / scaled;
    }
    return (float) std::hypot (re, im);
}

void SVF::reset (float value)
{
    // With a constant input x = value, this is a fixed point: v = 0, band = 0 and low = value, so
    // the low output is value and the high output is 0.
    ic1eq = 0.0f;
    ic2eq = value;
}
