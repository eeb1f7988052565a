#include "tarnel/engine/Distortion.h"

#include "tarnel/engine/TailLength.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float decibelsToNepers = 0.115129255f;

constexpr float tapeDriveScale = 0.8f, tubeDriveScale = 2.0f;
constexpr float tapeTrimScale = 0.7f, tubeTrimScale = 1.0f;
constexpr float colourLowHz = 2100.0f, colourSpanHz = 2900.0f;
// The colour filter's state update has poles inside the unit circle only while its frequency
// coefficient stays below 1.0413 (with the feedback scale and q below); past it the filter
// rings up without bound. A corner above a sixth of the rate (only at host rates below about
// 15 kHz) is held there, well inside.
constexpr float colourCoefficientLimit = 1.0f;
constexpr float filterQ = 0.71428573f; // 1 / 1.4
constexpr float feedbackScale = -1.4f;
// The high band is lifted more once the unit runs oversampled.
constexpr float oversampledRate = 88200.0f;
constexpr float highLiftBase = 1.4f, highLiftOversampled = 2.0f;

constexpr double dcSeconds = 0.00456, levelSeconds = 0.025;
constexpr double envelopeAttackSeconds = 0.001, envelopeReleaseSeconds = 0.05;
} // namespace

void Distortion::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    dcCoeff = (float) std::exp (-1.0 / (dcSeconds * newSampleRate));
    levelCoeff = (float) std::exp (-1.0 / (levelSeconds * newSampleRate));
    clearLevelDetector();
    for (auto& channel : channels)
        channel.envelope.setCoefficients ((float) (2.0 / (envelopeAttackSeconds * newSampleRate)),
                                          (float) (2.0 / (envelopeReleaseSeconds * newSampleRate)));
    updateGains();
}

void Distortion::setParameters (const Settings& newSettings)
{
    settings = newSettings;
    settings.mode = std::clamp (settings.mode, (int) tape, (int) tube);
    updateGains();
}

Distortion::Gains Distortion::gainsFor (const Settings& settings, float sampleRate)
{
    const bool isTube = settings.mode == tube;
    Gains g;
    g.drive = std::pow (10.0f, settings.drive) * (isTube ? tubeDriveScale : tapeDriveScale);
    g.trim = std::exp (decibelsToNepers * settings.trimDb) * (isTube ? tubeTrimScale : tapeTrimScale);

    // The angle stops at Nyquist, where the sine peaks, so the coefficient never turns negative.
    const double angle = std::min (0.5 * pi, pi * (colourLowHz + colourSpanHz * settings.colour) / sampleRate);
    g.f = std::min (colourCoefficientLimit, 2.0f * (float) std::sin (angle));
    g.fb = feedbackScale * g.f;
    const float lift = sampleRate < oversampledRate ? highLiftBase : highLiftOversampled;
    g.high = -std::pow (10.0f, 3.0f * lift / 20.0f) * filterQ;
    return g;
}

double Distortion::largestGain (const Settings& unitSettings, double rate)
{
    auto s = unitSettings;
    s.mode = std::clamp (s.mode, (int) tape, (int) tube);
    const auto g = gainsFor (s, (float) rate);
    // Near the origin the cubic rises at 1.5 and tanh at 1.
    const double slope = (s.mode == tube ? 1.0 : 1.5) * g.drive;
    // The colour filter with u = 1/z and w = 1 - u: high = -x w^2 / D, band = fb high / w and
    // low = f u band / w, with D = w^2 - fb u (q f + w). The response
    // trim (highGain high + slope (low + band)) / x is looked at across the band.
    constexpr int steps = 512;
    double largest = 0.0;
    for (int i = 0; i <= steps; ++i)
    {
        const auto u = std::polar (1.0, -pi * i / steps);
        const auto w = 1.0 - u;
        const auto d = w * w - (double) g.fb * u * ((double) filterQ * g.f + w);
        const auto response = -(double) g.trim * ((double) g.high * w * w + slope * g.fb * (w + (double) g.f * u)) / d;
        largest = std::max (largest, std::abs (response));
    }
    return largest;
}

void Distortion::updateGains()
{
    const auto g = gainsFor (settings, sampleRate);
    driveGain = g.drive;
    trimGain = g.trim;
    q = filterQ;
    f = g.f;
    fb = g.fb;
    highGain = g.high;
}

double Distortion::longestLag (const Settings& unitSettings, double rate)
{
    auto s = unitSettings;
    s.mode = std::clamp (s.mode, (int) tape, (int) tube);
    const auto g = gainsFor (s, (float) rate);
    // Without input the colour filter's states run on by [[1, f], [fb q, 1 + fb + fb q f]];
    // what they ring reaches the output through the high lift and both shapers.
    const double reach = (std::abs (g.high) + 2.0 * 1.5 * g.drive) * g.trim;
    return taillength::twoPoleStepsToFloor (2.0 + g.fb + g.fb * filterQ * g.f, 1.0 + g.fb, std::max (1.0, reach));
}

double Distortion::tailSamples (const Settings& unitSettings, double rate)
{
    double samples = longestLag (unitSettings, rate);
    if (unitSettings.bias > 0.0f)
    {
        // The bias follows the level of both inputs (up to 2), which falls at its own pace
        // after the input stops; the shapers turn it into an offset (slope up to 1.5 each)
        // that the DC removers take out at theirs.
        auto s = unitSettings;
        s.mode = std::clamp (s.mode, (int) tape, (int) tube);
        const auto g = gainsFor (s, (float) rate);
        const double offset = 2.0 * s.bias * 2.0 * 1.5 * g.drive * g.trim;
        samples += taillength::stepsToFloor (std::exp (-1.0 / (levelSeconds * rate)), std::max (1.0, offset))
                 + taillength::stepsToFloor (std::exp (-1.0 / (dcSeconds * rate)));
    }
    return samples;
}

float Distortion::shape (float x, float& dcState) const noexcept
{
    const float u = (settings.bias * level + x) * driveGain;
    float y;
    if (settings.mode == tube)
        y = std::tanh (u);
    else
        y = u < -1.0f ? -1.0f : (u > 1.0f ? 1.0f : 1.5f * u - 0.5f * u * u * u);

    if (settings.bias <= 0.0f)
        return y;
    dcState = (1.0f - dcCoeff) * y + dcCoeff * dcState;
    return y - dcState;
}

void Distortion::clearLevelDetector() noexcept
{
    for (auto& channel : channels)
        channel.low = channel.band = channel.high = channel.dcLow = channel.dcBand = 0.0f;
}

void Distortion::followLevel (float left, float right) noexcept
{
    level = (std::abs (left) + std::abs (right)) * (1.0f - levelCoeff) + levelCoeff * level;
}

float Distortion::processChannel (Channel& channel, float x) noexcept
{
    const float envelope = channel.envelope.process (x);
    channel.low += f * channel.band;
    channel.high = q * channel.low + channel.band - x;
    channel.band += fb * channel.high;
    const float shaped = highGain * channel.high + shape (channel.low, channel.dcLow) + shape (channel.band, channel.dcBand);
    return shaped * trimGain * ((envelope - 1.0f) * settings.dynamics + 1.0f);
}

void Distortion::process (float* left, float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        followLevel (left[i], right[i]);
        left[i] = processChannel (channels[0], left[i]);
        right[i] = processChannel (channels[1], right[i]);
    }
}

void Distortion::processSample (float& left, float& right, float dryGain, float wetGain)
{
    followLevel (left, right);
    left = wetGain * processChannel (channels[0], left) + dryGain * left;
    right = wetGain * processChannel (channels[1], right) + dryGain * right;
}
