#include "tarnel/engine/Distortion.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

Distortion makeDistortion (double sampleRate, const Distortion::Settings& settings)
{
    Distortion d;
    d.prepare (sampleRate);
    d.setParameters (settings);
    return d;
}

// The cubic soft clip of "Tape": -1 below -1, 1 above 1, 1.5 u - 0.5 u^3 between.
double tapeCurve (double u)
{
    return u < -1.0 ? -1.0 : (u > 1.0 ? 1.0 : 1.5 * u - 0.5 * u * u * u);
}
} // namespace

// With no bias the shaper is the curve of drive * x: 10^drive times 0.8 ("Tape") or 2
// ("Tube"). A drive of log10(1.25) makes the "Tape" gain exactly 1, so 2 maps to 1 and 0.5
// to 0.75 - 0.0625 = 0.6875.
TEST (Distortion, ShaperFollowsTheCurvesWithoutBias)
{
    struct Case
    {
        int mode;
        float drive, x;
        double expected;
    };
    const float unityTapeDrive = (float) std::log10 (1.25);
    const Case cases[] {
        { Distortion::tape, unityTapeDrive, 2.0f, 1.0 },
        { Distortion::tape, unityTapeDrive, 0.5f, 0.6875 },
        { Distortion::tape, unityTapeDrive, -0.5f, -0.6875 },
        { Distortion::tape, unityTapeDrive, -3.0f, -1.0 },
        { Distortion::tape, 0.5f, 0.2f, tapeCurve (0.2 * std::pow (10.0, 0.5) * 0.8) },
        { Distortion::tube, 0.0f, 0.3f, std::tanh (0.6) },
        { Distortion::tube, 1.0f, 0.05f, std::tanh (1.0) },
        { Distortion::tube, 0.5f, -0.1f, std::tanh (-0.1 * std::pow (10.0, 0.5) * 2.0) },
    };
    for (const auto& c : cases)
    {
        Distortion::Settings settings;
        settings.mode = c.mode;
        settings.drive = c.drive;
        const auto d = makeDistortion (88200.0, settings);
        float dc = 0.25f;
        EXPECT_NEAR (d.shape (c.x, dc), c.expected, 1e-5) << "mode " << c.mode << ", x " << c.x;
        EXPECT_EQ (dc, 0.25f); // no bias, no DC removal
    }
}

// A positive bias removes the DC it causes: dc follows the shaped value by a one-pole of
// coefficient exp(-1 / (0.00456 fs)) and the result is the shaped value minus dc.
TEST (Distortion, BiasRemovesItsDc)
{
    Distortion::Settings settings;
    settings.mode = Distortion::tube;
    settings.drive = 0.0f;
    settings.bias = 0.5f;
    const double sampleRate = 88200.0;
    const auto d = makeDistortion (sampleRate, settings);
    const double coefficient = std::exp (-1.0 / (0.00456 * sampleRate));
    float dc = 0.0f;
    // The level follower is 0 before any block: the bias adds nothing to the input yet.
    const double y = std::tanh (0.4 * 2.0);
    EXPECT_NEAR (d.shape (0.4f, dc), y - (1.0 - coefficient) * y, 1e-6);
    EXPECT_NEAR (dc, (1.0 - coefficient) * y, 1e-7);
}

// The first sample from rest, by the filter equations: low = 0, high = -x, band = -1.4 f * high,
// so y = (highGain * -x + shape(0) + shape(1.4 f x)) * trim, with f = 2 sin(pi * 2100 / fs)
// at colour 0 and highGain = -10^(3 g / 20) / 1.4, g = 2 from 88.2 kHz up and 1.4 below. A unit
// prepared again at the other rate takes that rate's constants without a new setParameters.
TEST (Distortion, FirstSampleFollowsTheColourFilter)
{
    Distortion::Settings settings;
    settings.mode = Distortion::tape;
    settings.drive = (float) std::log10 (1.25); // shaper gain 1
    settings.trimDb = 0.0f;
    Distortion d;
    for (const double sampleRate : { 88200.0, 44100.0, 96000.0 })
    {
        if (sampleRate == 88200.0)
        {
            d.prepare (sampleRate);
            d.setParameters (settings);
        }
        else
            d.prepare (sampleRate);
        const double x = 0.1;
        const double f = 2.0 * std::sin (pi * 2100.0 / sampleRate);
        const double lift = sampleRate < 88200.0 ? 1.4 : 2.0;
        const double highGain = -std::pow (10.0, 3.0 * lift / 20.0) / 1.4;
        const double expected = (highGain * -x + tapeCurve (0.0) + tapeCurve (1.4 * f * x)) * 0.7; // "Tape" trim 0.7
        float left = (float) x, right = (float) x;
        d.process (&left, &right, 1);
        EXPECT_NEAR (left, expected, 1e-5) << sampleRate;
        EXPECT_EQ (left, right);
        d.clearLevelDetector();
    }
}

// "dist_dyn" 1 multiplies the output by the RMS envelope. On the first sample the envelope is
// attack^2 * x^2 under the root, reached in eight steps: attack * |x| / 8, attack = 2 / (0.001 fs).
TEST (Distortion, DynamicsScaleTheOutputByTheEnvelope)
{
    const double sampleRate = 88200.0;
    Distortion::Settings settings;
    auto plain = makeDistortion (sampleRate, settings);
    settings.dynamics = 1.0f;
    auto dynamic = makeDistortion (sampleRate, settings);

    const float x = 0.3f;
    float l1 = x, r1 = x, l2 = x, r2 = x;
    plain.process (&l1, &r1, 1);
    dynamic.process (&l2, &r2, 1);
    const double attack = 2.0 / (0.001 * sampleRate);
    EXPECT_NEAR (l2 / l1, attack * x / 8.0, 1e-6);
}

TEST (Distortion, DryOnlyMixLeavesThePairUnchanged)
{
    Distortion::Settings settings;
    settings.drive = 1.0f;
    auto d = makeDistortion (44100.0, settings);
    for (const float x : { 0.7f, -0.2f, 0.0f, 1.5f })
    {
        float left = x, right = -x;
        d.processSample (left, right, 1.0f, 0.0f);
        EXPECT_EQ (left, x);
        EXPECT_EQ (right, -x);
    }
}

// The colour filter's corner (2100 Hz + 2900 Hz * colour) nears or passes Nyquist when the
// unit runs at twice a low host rate; its state update stays stable only while its frequency
// coefficient 2 sin(pi corner / fs) stays below 1.0413. An impulse must die away at every
// rate, even one where the corner lies above Nyquist.
TEST (Distortion, ColourFilterDiesAwayAtEveryRate)
{
    for (const double sampleRate : { 200.0, 16000.0, 22050.0, 44100.0, 96000.0 })
    {
        for (const float colour : { 0.0f, 1.0f })
        {
            Distortion::Settings settings;
            settings.colour = colour;
            auto d = makeDistortion (sampleRate, settings);
            std::vector<float> left (48000, 0.0f), right (48000, 0.0f);
            left[0] = right[0] = 0.5f;
            d.process (left.data(), right.data(), (int) left.size());
            for (size_t i = 0; i < left.size(); ++i)
                ASSERT_TRUE (std::isfinite (left[i])) << sampleRate << " Hz, colour " << colour << ", sample " << i;
            EXPECT_LT (std::abs (left.back()), 1e-6f) << sampleRate << " Hz, colour " << colour;
        }
    }
}

// The defaults ("Tape", drive 0.5, trim -6 dB, colour 0) at 96 kHz: f = 2 sin(pi 2100 / 96000)
// = 0.137337 and fb = -1.4 f; without input the colour filter's states keep
// sqrt(1 + fb) = 0.898737 a sample. What they ring reaches the output through the high lift
// (1.425187) and both shapers (1.5 times the drive, 2.529822, each), trimmed by 0.350831: from
// 3.162621 down to 1e-4, 97.05 samples. A bias adds the level follower (25 ms) falling from
// 2 (bias 1) * 2 * 1.5 * 2.529822 * 0.350831 = 5.325, 26118.72 samples, and the DC removers
// (4.56 ms) taking 4031.92 more.
TEST (Distortion, TailFigures)
{
    Distortion::Settings settings;
    EXPECT_NEAR (Distortion::tailSamples (settings, 96000.0), 97.05, 0.01);
    settings.bias = 1.0f;
    EXPECT_NEAR (Distortion::tailSamples (settings, 96000.0), 97.05 + 26118.72 + 4031.92, 0.05);
    // On each pass through a feedback loop only the colour filter holds the signal back; the
    // bias's level follows once.
    EXPECT_NEAR (Distortion::longestLag (settings, 96000.0), 97.05, 0.01);
}

// A quiet signal sees the shapers' slope at the origin (1.5 times the drive for "Tape"): at
// DC the colour filter's low band passes 1.4 times the input, so the defaults lift it by
// 1.4 * 1.5 * 2.529822 * 0.350831 = 1.8638, and a little more just above DC (1.8736 at
// 96 kHz). A quiet tone comes out no louder than that.
TEST (Distortion, LargestGainOfAQuietSignal)
{
    const Distortion::Settings settings;
    const double largest = Distortion::largestGain (settings, 96000.0);
    EXPECT_GE (largest, 1.8638);
    EXPECT_NEAR (largest, 1.8736, 0.001);
    for (const double hz : { 50.0, 300.0, 2000.0, 8000.0, 30000.0 })
    {
        auto d = makeDistortion (96000.0, settings);
        double peak = 0.0;
        for (int i = 0; i < 96000; ++i)
        {
            float left = 1e-4f * (float) std::sin (2.0 * pi * hz * i / 96000.0), right = left;
            d.process (&left, &right, 1);
            if (i > 48000)
                peak = std::max (peak, (double) std::abs (left) / 1e-4);
        }
        EXPECT_LE (peak, largest * 1.001) << hz << " Hz";
    }
}
