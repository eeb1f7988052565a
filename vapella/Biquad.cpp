/*
 * Implements the cookbook biquad. Each setter stores one setting and then recomputes all five
 * coefficients, normalised by d0, so they always match the latest settings. The filter history
 * x1..y2 is cleared only by reset(), so a setting change keeps the running signal state. process
 * hands a single filter to processGroup. magnitude evaluates the transfer function from the
 * current coefficients.
 */
#include "vapella/Biquad.h"

#include <cmath>
#include <complex>

namespace vapella
{

namespace
{

constexpr double highestFrequencyRatio = 0.499;

} // namespace

Biquad::Biquad (Type filterType, double newSampleRate)
    : type (filterType),
      sampleRate (newSampleRate),
      frequency (newSampleRate / 4.0)
{
    updateCoefficients();
}

void Biquad::setGain (double linearGain)
{
    // Zero is replaced because the shelves divide by A through 1 / a, and peaking divides by a.
    gain = linearGain == 0.0 ? zeroGainReplacement : linearGain;
    updateCoefficients();
}

void Biquad::setGainDecibels (double decibels)
{
    // Decibels become a linear amplitude, for example -6 dB gives about 0.501. That value is
    // stored as the cookbook's A itself.
    setGain (std::pow (10.0, decibels / 20.0));
}

void Biquad::setFrequency (double hz)
{
    frequency = hz;
    updateCoefficients();
}

void Biquad::setQ (double newQ)
{
    q = newQ;
    updateCoefficients();
}

void Biquad::setSlope (double shelfSlope)
{
    slope = shelfSlope;
    updateCoefficients();
}

void Biquad::setSampleRate (double hz)
{
    sampleRate = hz;
    updateCoefficients();
}

void Biquad::reset()
{
    x1 = x2 = y1 = y2 = 0.0;
}

void Biquad::updateCoefficients()
{
    // Held on a local: the stored frequency must survive a later, higher sample rate.
    const auto f = frequency >= 0.5 * sampleRate ? highestFrequencyRatio * sampleRate : frequency;
    const auto w = 2.0 * M_PI * f / sampleRate;
    const auto c = std::cos (w);
    const auto s = std::sin (w);
    const auto a = gain;
    const auto isShelf = type == Type::lowShelf || type == Type::highShelf;
    // For shelves the slope term vanishes at slope 1, leaving alpha = s / 2 * sqrt (2).
    const auto alpha = isShelf ? s / 2.0 * std::sqrt ((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0)
                               : s / (2.0 * q);
    const auto k = 2.0 * std::sqrt (a) * alpha;

    // Numerator n and denominator d before the division by d0.
    double n0 = 1.0, n1 = 0.0, n2 = 0.0;
    // Defaults shared by lowPass, highPass, bandPass and notch. Peaking replaces d0 and d2, and
    // the shelves replace all three.
    double d0 = 1.0 + alpha, d1 = -2.0 * c, d2 = 1.0 - alpha;

    switch (type)
    {
        case Type::lowPass:
            n0 = n2 = (1.0 - c) / 2.0;
            n1 = 1.0 - c;
            break;

        case Type::highPass:
            n0 = n2 = (1.0 + c) / 2.0;
            n1 = -(1.0 + c);
            break;

        case Type::bandPass:
            n0 = alpha;
            n1 = 0.0;
            n2 = -alpha;
            break;

        case Type::notch:
            n0 = n2 = 1.0;
            n1 = -2.0 * c;
            break;

        case Type::peaking:
            n0 = 1.0 + alpha * a;
            n1 = -2.0 * c;
            n2 = 1.0 - alpha * a;
            d0 = 1.0 + alpha / a;
            d2 = 1.0 - alpha / a;
            break;

        case Type::lowShelf:
            n0 = a * ((a + 1.0) - (a - 1.0) * c + k);
            n1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c);
            n2 = a * ((a + 1.0) - (a - 1.0) * c - k);
            d0 = (a + 1.0) + (a - 1.0) * c + k;
            d1 = -2.0 * ((a - 1.0) + (a + 1.0) * c);
            d2 = (a + 1.0) + (a - 1.0) * c - k;
            break;

        case Type::highShelf:
            n0 = a * ((a + 1.0) + (a - 1.0) * c + k);
            n1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c);
            n2 = a * ((a + 1.0) + (a - 1.0) * c - k);
            d0 = (a + 1.0) - (a - 1.0) * c + k;
            d1 = 2.0 * ((a - 1.0) - (a + 1.0) * c);
            d2 = (a + 1.0) - (a - 1.0) * c - k;
            break;
    }

    // Dividing by d0 makes the leading denominator term 1, which processGroup's recursion assumes.
    b0 = n0 / d0;
    b1 = n1 / d0;
    b2 = n2 / d0;
    a1 = d1 / d0;
    a2 = d2 / d0;
}

double Biquad::magnitude (double hz) const
{
    const auto w = 2.0 * M_PI * hz / sampleRate;
    // z1 is e^(-jw) on the unit circle. At 0 Hz it is 1, so the result is (b0 + b1 + b2) / (1 + a1
    // + a2).
    const std::complex<double> z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    return std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

void Biquad::process (const double* input, double* output, int numSamples)
{
    // A one-element array adapts this filter to processGroup's pointer-array interface.
    Biquad* const self[] = { this };
    processGroup<1> (self, &input, &output, numSamples);
}

} // namespace vapella
