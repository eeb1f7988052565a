#include "tarnel/engine/Phaser.h"

#include "common/dsp/SineResponse.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double sampleRate = 48000.0;

// Notches of an n-stage chain around a corner fc. Each stage is the one-pole allpass
// (s - g) / (s + g) under the bilinear transform, with phase pi - 2 atan(tan(pi f / fs) / g);
// the output (chain + input) / 2 vanishes where the chain's phase is an odd multiple of pi.
// The stage's integrator gain is G = tan(pi x / (1 + pi x)), x = fc / fs, and a
// topology-preserving one-pole with integrator gain G has g = G / (1 - G).
std::vector<double> notchFrequencies (double corner, int stages)
{
    const double x = corner / sampleRate;
    const double integratorGain = std::tan (pi * x / (1.0 + pi * x));
    const double g = integratorGain / (1.0 - integratorGain);
    std::vector<double> notches;
    for (int k = 0; 2 * k + 1 < stages; ++k)
    {
        const double stagePhase = (2 * k + 1) * pi / stages;
        notches.push_back (std::atan (g * std::tan ((pi - stagePhase) / 2.0)) * sampleRate / pi);
    }
    return notches;
}

double gainDb (const Phaser& configured, double frequency)
{
    Phaser cosine = configured, sine = configured;
    const auto step = [&] (float c, float s)
    {
        float l1 = c, r1 = c, l2 = s, r2 = s;
        cosine.process (l1, r1);
        sine.process (l2, r2);
        return std::pair<float, float> (l1, l2);
    };
    return testing_support::decibels (testing_support::sineMagnitude (step, sampleRate, frequency, 0.2));
}

Phaser::Settings staticSettings (float centre, float morph)
{
    Phaser::Settings settings;
    settings.mix = 1.0f;
    settings.morph = morph;
    settings.centreHz = centre;
    settings.depthSemitones = 0.0f;
    settings.sync = Phaser::rateHz;
    settings.rateHz = 1.0f;
    return settings;
}

void expectNotches (const Phaser& phaser, const std::vector<double>& notches, const char* what)
{
    for (const double notch : notches)
    {
        EXPECT_LT (gainDb (phaser, notch), -35.0) << what << ": notch at " << notch;
        EXPECT_GT (gainDb (phaser, notch * 1.15), -20.0) << what << ": beside " << notch;
    }
}
} // namespace

// With depth 0 the corner rests at the centre: 4 stages (morph 0) give two notches, 8 stages
// (morph 0.5) four, 12 (morph 1) six. For 1 kHz at 48 kHz the 4-stage notches are at about
// 415 and 2398 Hz.
TEST (Phaser, StaticNotchesSitWhereTheCentrePutsThem)
{
    struct Case
    {
        float centre, morph;
        int stages;
    };
    const Case cases[] { { 1000.0f, 0.0f, 4 }, { 1000.0f, 0.5f, 8 }, { 3000.0f, 1.0f, 12 }, { 300.0f, 0.0f, 4 } };
    for (const auto& c : cases)
    {
        Phaser phaser;
        phaser.prepare (sampleRate);
        phaser.setParameters (staticSettings (c.centre, c.morph), 0.5);
        const auto notches = notchFrequencies (c.centre, c.stages);
        ASSERT_EQ ((int) notches.size(), c.stages / 2);
        expectNotches (phaser, notches, "static");
    }
    EXPECT_NEAR (notchFrequencies (1000.0, 4)[1], 414.7, 0.1);
    EXPECT_NEAR (notchFrequencies (1000.0, 4)[0], 2397.6, 0.1);
}

// At the LFO's peaks the corner is centre * 2^(+-depth / 12): with 12 semitones an octave
// either side. The LFO is placed by the host position: phase = rate * t, and the first step
// adds rate / fs, so t = (1 - rate / fs) / rate puts it on the peak (+1) and half a cycle
// more on the trough (-1). A very slow rate keeps it there while the response is measured.
TEST (Phaser, DepthMovesTheNotchesByOctaves)
{
    const float rate = 1e-4f;
    struct Case
    {
        double cycles, corner;
    };
    const Case cases[] { { 0.0, 2000.0 }, { 0.5, 500.0 } };
    for (const auto& c : cases)
    {
        auto settings = staticSettings (1000.0f, 0.0f);
        settings.depthSemitones = 12.0f;
        settings.rateHz = rate;
        Phaser phaser;
        phaser.prepare (sampleRate);
        phaser.setParameters (settings, 0.5);
        phaser.syncToPosition ((1.0 - rate / sampleRate + c.cycles) / rate);
        expectNotches (phaser, notchFrequencies (c.corner, 4), "swept");
    }
}

// "phaser_morph" 0.25 is half the four-stage and half the eight-stage chain; without
// resonance the core is linear in the blend.
TEST (Phaser, MorphBlendsTheStageCounts)
{
    const auto run = [] (float morph)
    {
        Phaser phaser;
        phaser.prepare (sampleRate);
        phaser.setParameters (staticSettings (800.0f, morph), 0.5);
        std::vector<float> out (256);
        for (int n = 0; n < 256; ++n)
        {
            float l = n == 0 ? 1.0f : 0.0f, r = l;
            phaser.process (l, r);
            out[(size_t) n] = l;
        }
        return out;
    };
    const auto four = run (0.0f), eight = run (0.5f), blend = run (0.25f);
    for (size_t n = 0; n < blend.size(); ++n)
        EXPECT_NEAR (blend[n], 0.5f * (four[n] + eight[n]), 1e-6f) << n;
    // The returned sample averages input and chain: at mix 1 half the dry impulse remains.
    EXPECT_GT (four[0], 0.4f);
}

TEST (Phaser, LfoRateFromSyncDivisionsAndTempo)
{
    struct Case
    {
        int sync, index;
        double secondsPerBeat;
        float expected;
    };
    // rate = 1 / (beats * seconds per beat); 120 bpm is 0.5 s per beat; 0 means 0.25 s.
    const Case cases[] { { Phaser::straight, 4, 0.5, 2.0f },           // 1/4: one beat
                         { Phaser::triplet, 3, 0.5, 6.0f },            // 1/8 triplet: 1/3 beat
                         { Phaser::dotted, 6, 0.5, 1.0f / 3.0f },      // dotted 1/1: 6 beats
                         { Phaser::straight, 0, 0.5, 32.0f },          // 1/64: 1/16 beat
                         { Phaser::straight, 11, 0.5, 1.0f / 64.0f },  // 32/1: 128 beats
                         { Phaser::straight, 4, 0.0, 4.0f },
                         { Phaser::rateHz, 4, 0.5, 0.75f } };
    for (const auto& c : cases)
    {
        Phaser phaser;
        phaser.prepare (sampleRate);
        Phaser::Settings settings;
        settings.sync = c.sync;
        settings.rateSyncIndex = c.index;
        settings.rateHz = 0.75f;
        phaser.setParameters (settings, c.secondsPerBeat);
        EXPECT_NEAR (phaser.getLfoRate(), c.expected, 1e-5f * c.expected) << c.sync << "/" << c.index;
    }
}

// The right LFO leads by the stereo offset both when running freely and after a sync to the
// host position: 1 Hz at 1 kHz, synced to 0.3 s, steps to phase 0.301; the left reads the
// triangle there, |0.301 - 0.5| * 4 - 1 = -0.204, the right a quarter cycle on, -0.796.
TEST (PhaserLfo, SyncKeepsTheStereoOffset)
{
    PhaserLfo left, right;
    for (auto* lfo : { &left, &right })
    {
        lfo->setSampleRate (1000.0f);
        lfo->setRate (1.0f);
    }
    for (int n = 0; n < 137; ++n)
    {
        const float a = left.next (0.0f), b = right.next (0.25f);
        const float p = left.getPhase();
        EXPECT_NEAR (a, std::abs (p - 0.5f) * 4.0f - 1.0f, 1e-5f);
        const float q = p + 0.25f - std::floor (p + 0.25f);
        EXPECT_NEAR (b, std::abs (q - 0.5f) * 4.0f - 1.0f, 1e-5f);
    }
    left.syncToPosition (0.3);
    right.syncToPosition (0.3);
    EXPECT_NEAR (left.next (0.0f), -0.204f, 1e-4f);
    EXPECT_NEAR (right.next (0.25f), -0.796f, 1e-4f);
}

// The LFO takes the corners down to the centre less the depth, here to 47.0423 Hz, where the
// cores' table of tan(pi x) is read at its entry 4 exactly: an integrator gain of
// g = tan(4 pi / 4094) = 0.00306947. Fully mixed, the cores' ring goes out at half of what
// they hold, so it counts from 0.5. A stage keeps 1 - 2 g of its state each sample, so each of
// the twelve allpasses rings ln 2e-4 / ln (1 - 2 g) = 1383.14 samples: 16597.70. With resonance
// 0.5 the feedback band (low-passes at 20 g and g / 20, whose analogue corners are g / (1 - g)
// of each) passes at most 0.997659 of the output back; the 12.2463 rounds until
// 0.5 * 0.997659 has fallen from 0.5 by 80 dB take at most 1 + 12 / g + 1 / (20 g) = 3926.76
// samples each, and the lower low-pass rings 27743.83 on its own: 92429.8 in all. Half mixed,
// the ring counts from 0.25: 12 * 1270.58 + 11.2497 * 3926.76 + 25485.98 = 84907.7; a stage
// after it that passes half of it, from 0.125: 77385.5. Its gain: half the input and half the chain lifted by 1 / (1 - 0.5 * 0.997659), 1.497664.
TEST (Phaser, TailFiguresAndLargestGain)
{
    Phaser::Settings settings = staticSettings (2.0f * 47.04229f, 1.0f);
    settings.depthSemitones = 12.0f;
    EXPECT_NEAR (Phaser::tailSamples (settings, sampleRate), 16597.70, 1.0);
    EXPECT_EQ (Phaser::largestGain (settings, sampleRate), 1.0);
    settings.resonance = 0.5f;
    EXPECT_NEAR (Phaser::tailSamples (settings, sampleRate), 92429.8, 5.0);
    EXPECT_NEAR (Phaser::largestGain (settings, sampleRate), 1.497664, 1e-5);
    // Half mixed, half of the lift.
    settings.mix = 0.5f;
    EXPECT_NEAR (Phaser::largestGain (settings, sampleRate), 1.248832, 1e-5);
    EXPECT_NEAR (Phaser::tailSamples (settings, sampleRate), 84907.7, 5.0);
    EXPECT_NEAR (Phaser::tailSamples (settings, sampleRate, 0.5), 77385.5, 5.0);
}

// What the phaser holds a signal back by, at the same lowest corner (g = 0.00306947): an
// allpass stage of pole p = 1 - 2 g delays by at most (1 + p) / (1 - p) = (1 - g) / g at 0 Hz,
// twelve of them 3897.47 samples. With resonance 0.5 the feedback's round adds a sample and
// its first low-pass, at most 1 / (2 * 20 g) = 8.1447, and its loop of gain 0.5 * 0.997659
// draws that out by 1 / (1 - 0.498830): 7794.98.
TEST (Phaser, LongestLag)
{
    Phaser::Settings settings = staticSettings (2.0f * 47.04229f, 1.0f);
    settings.depthSemitones = 12.0f;
    EXPECT_NEAR (Phaser::longestLag (settings, sampleRate), 3897.47, 0.5);
    settings.resonance = 0.5f;
    EXPECT_NEAR (Phaser::longestLag (settings, sampleRate), 7794.98, 1.0);
}
