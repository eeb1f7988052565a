#include "tarnel/engine/PitchShifter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = 3.14159265f;
constexpr int largestWindow = 2048;

// Ratio deltas follow the caller's value by this much per sample.
constexpr float ratioSmoothing = 0.001f;
// Smaller moves of the smoothed ratio leave a running fade as it is.
constexpr float ratioRetimeThreshold = 1e-4f;
// Fades are timed for at most this speed, so that an octave up still fades over W/2.2.
constexpr float slowestFadeRatio = 1.1f;
// A fade re-timed by a ratio change is shortened by this many samples.
constexpr float retimedFadeShortening = 16.0f;
// The correlation peak search prefers earlier lags: a later one must exceed it by 5 %.
constexpr float laterPeakMargin = 1.05f;
constexpr float maxRefinement = 4.0f;
} // namespace

PitchShifter::PitchShifter()
{
    for (int m = 0; m < numModes; ++m)
        fft[(size_t) m].init ((size_t) windowSizes[(size_t) m]);
    ringLeft.reserve (2 * largestWindow);
    ringRight.reserve (2 * largestWindow);
    fftBufferA.reserve (2 * largestWindow);
    fftBufferB.reserve (2 * largestWindow);
    setMode (drums);
}

void PitchShifter::setMode (int newMode)
{
    mode = std::clamp (newMode, 0, numModes - 1);
    const int window = windowSizes[(size_t) mode];
    size = 2 * window;
    ringLeft.resize (size);
    ringRight.resize (size);

    alignEnabled = alignFlags[(size_t) mode];
    halfWindow = window / 2;

    fftBufferA.resize ((size_t) size, 0.0f);
    fftBufferB.resize ((size_t) size, 0.0f);

    newHeadDelay = -1.0f;
    headDelay = (float) window;
}

void PitchShifter::setRatio (float x)
{
    smoothedRatio = ratioSmoothing * x + (1.0f - ratioSmoothing) * smoothedRatio;
    if (std::abs (smoothedRatio - lastRatio) <= ratioRetimeThreshold || fadeRemaining <= 0.0f)
    {
        lastRatio = smoothedRatio;
        return;
    }

    const float length = (float) halfWindow / std::max (std::abs (smoothedRatio), slowestFadeRatio) - retimedFadeShortening;
    fadeCoeff = 2.0f * std::cos (pi / (length - 1.0f));
    fadeRemaining = fadeRemaining * length / fadeLength;
    fadeLength = length;
    lastRatio = smoothedRatio;
}

void PitchShifter::copyMonoSpan (float* destination, int count, int delay) const
{
    // Whole delays read single samples; the span runs from the oldest towards the newest, one
    // sample closer at a time, as a block read does.
    float right[largestWindow / 2];
    ringLeft.readLinearBlock ((float) delay, destination, count);
    ringRight.readLinearBlock ((float) delay, right, count);
    for (int n = 0; n < count; ++n)
        destination[n] = (destination[n] + right[n]) * 0.5f;
}

void PitchShifter::process (float left, float right)
{
    const float delta = smoothedRatio;
    headDelay -= delta;
    if (fadeRemaining <= 0.0f)
    {
        headDelay = newHeadDelay;
        crossfading = false;
        fadeRemaining = 1.0f;
    }

    ringLeft.push (left);
    ringRight.push (right);
    // Both rings move together: one position serves both reads.
    float oldLeft, oldRight;
    RingBuffer::readCubicPair (ringLeft, ringRight, headDelay, oldLeft, oldRight);

    if (crossfading)
    {
        float newLeft, newRight;
        RingBuffer::readCubicPair (ringLeft, ringRight, newHeadDelay, newLeft, newRight);
        newHeadDelay -= delta;

        const float v = fadeCoeff * fadePrev - fadePrev2;
        fadePrev2 = fadePrev;
        fadePrev = v;
        fadeValue = v;
        const float g = std::clamp ((v + 1.0f) * 0.5f, 0.0f, 1.0f);
        fadeGain = g;
        fadeRemaining -= 1.0f;

        outLeft = g * oldLeft + (1.0f - g) * newLeft;
        outRight = g * oldRight + (1.0f - g) * newRight;
        return;
    }

    outLeft = oldLeft;
    outRight = oldRight;
    const bool outOfRoom = delta > 0.0f ? headDelay <= (float) halfWindow : headDelay > (float) (size - halfWindow);
    if (outOfRoom)
        startFade (delta);
}

void PitchShifter::startFade (float delta)
{
    const int target = delta > 0.0f ? size - halfWindow : 2 * halfWindow;
    float offset = 0.0f;
    if (alignEnabled)
    {
        std::fill (fftBufferA.begin(), fftBufferA.end(), 0.0f);
        std::fill (fftBufferB.begin(), fftBufferB.end(), 0.0f);
        copyMonoSpan (fftBufferA.data(), halfWindow, delta > 0.0f ? halfWindow : size - halfWindow);
        copyMonoSpan (fftBufferB.data(), halfWindow, target);
        offset = findBestOffset();
    }

    const float length = std::floor ((float) halfWindow / std::max (std::abs (delta), slowestFadeRatio));
    const float w = pi / (length - 1.0f);
    fadeLength = fadeRemaining = length;
    fadeCoeff = 2.0f * std::cos (w);
    // Seeded so that the first step of the resonator gives exactly 1.
    fadePrev = std::cos (w);
    fadePrev2 = std::cos (2.0f * w);

    crossfading = true;
    newHeadDelay = (float) target - offset;
}

float PitchShifter::findBestOffset()
{
    const int window = windowSizes[(size_t) mode];
    auto& engine = fft[(size_t) mode];
    // Each spectrum goes where its signal was (the transform copies its input first): the
    // real parts first, the imaginary parts after them.
    const int bins = (int) fftconvolver::RealFFT::complexSize ((size_t) window);
    float* realA = fftBufferA.data();
    float* imagA = realA + bins;
    float* realB = fftBufferB.data();
    float* imagB = realB + bins;
    engine.forward (fftBufferA.data(), realA, imagA);
    engine.forward (fftBufferB.data(), realB, imagB);

    // B times the conjugate of A, bin by bin: the circular cross-correlation's spectrum, whose
    // negative frequencies mirror these for real signals.
    for (int k = 0; k < bins; ++k)
    {
        const float ar = realA[k];
        const float ai = -imagA[k];
        const float br = realB[k];
        const float bi = imagB[k];
        realB[k] = br * ar - bi * ai;
        imagB[k] = br * ai + bi * ar;
    }
    engine.inverse (realB, imagB, fftBufferB.data());
    const float* correlation = fftBufferB.data();

    const int lastLag = window / 4 - 2;
    int best = 0;
    float level = -1e7f;
    for (int j = 0; j <= lastLag; ++j)
    {
        if (correlation[j] > level)
        {
            best = j;
            level = laterPeakMargin * correlation[j];
        }
    }

    const float below = correlation[std::max (best - 1, 0)];
    const float peak = correlation[best];
    const float above = correlation[std::min (best + 1, lastLag)];
    const float curvature = below - 2.0f * peak + above;
    const float shift = curvature != 0.0f ? (below - above) / curvature : 0.0f;
    const float result = std::abs (shift) < maxRefinement ? (float) best + shift : (float) best;
    return std::max (result, 0.0f);
}
