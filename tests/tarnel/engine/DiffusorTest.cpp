#include "tarnel/engine/DiffuserPair.h"
#include "tarnel/engine/Diffusor.h"
#include "tarnel/engine/DiffusorLegacy.h"

#include "common/dsp/Random15.h"
#include "tarnel/engine/ToneAnalysis.h"
#include "tests/tarnel/TarnelTestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace tarnel_test;

namespace
{
constexpr double sampleRate = 44100.0;

struct Stereo
{
    std::vector<float> left, right;
};

Stereo noiseBurst (int burst, int length, uint32_t seed)
{
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    Random15 random (seed);
    for (int n = 0; n < burst; ++n)
    {
        s.left[(size_t) n] = (float) random.nextUnit() - 0.5f;
        s.right[(size_t) n] = (float) random.nextUnit() - 0.5f;
    }
    return s;
}

void run (DiffusorBase& diffusor, Stereo& s, float dry, float wet)
{
    const int block = 512;
    const int length = (int) s.left.size();
    for (int start = 0; start < length; start += block)
        diffusor.process (s.left.data() + start, s.right.data() + start, std::min (block, length - start), dry, wet);
}

double stereoEnergy (const Stereo& s, int start, int length)
{
    return energy (s.left, start, length) + energy (s.right, start, length);
}

// A wet-only render of full-scale noise wherever `playing` says (silence elsewhere), with the
// size set before each block of `block` samples from the block's start: the energies that went
// in and came out in each second. Times in seconds.
struct MovedRun
{
    std::vector<double> in, out;
    bool finite = true;
};

using SizeCurve = std::function<float (double)>;
using NoiseGate = std::function<bool (double)>;

MovedRun renderMoved (double rate, int block, double seconds, const SizeCurve& size, const NoiseGate& playing)
{
    Diffusor d (17);
    d.prepare (rate);
    d.setSize (size (0.0), false);
    Random15 random (23);
    const int second = (int) rate, length = (int) (seconds * rate);
    MovedRun r { std::vector<double> ((size_t) (length / second + 1)), std::vector<double> ((size_t) (length / second + 1)) };
    std::vector<float> left ((size_t) block), right ((size_t) block);
    const auto power = [] (float l, float r) { return (double) l * l + (double) r * r; };
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min (block, length - start);
        d.setSize (size (start / rate), true);
        for (int i = 0; i < n; ++i)
        {
            const bool on = playing ((start + i) / rate);
            left[(size_t) i] = on ? (float) random.nextUnit() * 2.0f - 1.0f : 0.0f;
            right[(size_t) i] = on ? (float) random.nextUnit() * 2.0f - 1.0f : 0.0f;
            r.in[(size_t) ((start + i) / second)] += power (left[(size_t) i], right[(size_t) i]);
        }
        d.process (left.data(), right.data(), n, 0.0f, 1.0f);
        for (int i = 0; i < n; ++i)
        {
            r.finite = r.finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
            r.out[(size_t) ((start + i) / second)] += power (left[(size_t) i], right[(size_t) i]);
        }
    }
    return r;
}

NoiseGate noiseUntil (double end)
{
    return [=] (double t) { return t < end; };
}

double total (const std::vector<double>& perSecond)
{
    double sum = 0.0;
    for (const double e : perSecond)
        sum += e;
    return sum;
}

// From second `from` on, the level of each 5 s (a second apart, both channels' mean square in
// dBFS, seconds of `samplesPerSecond` samples) against the lowest so far: the largest climb
// while the level is above -100 dBFS.
double largestClimb (const std::vector<double>& out, int from, double samplesPerSecond)
{
    double lowest = 1e9, climb = 0.0;
    for (int s = from; s + 5 <= (int) out.size(); ++s)
    {
        double e = 0.0;
        for (int k = 0; k < 5; ++k)
            e += out[(size_t) (s + k)];
        const double level = 10.0 * std::log10 (e / (5.0 * 2.0 * samplesPerSecond) + 1e-30);
        if (level < -100.0)
            break;
        lowest = std::min (lowest, level);
        climb = std::max (climb, level - lowest);
    }
    return climb;
}

// A raised cosine from `low` at t0 up to `high` and back, every `period` seconds.
SizeCurve sweep (float low, float high, double period, double t0)
{
    return [=] (double t)
    { return t < t0 ? low : (float) (low + (high - low) * 0.5 * (1.0 - std::cos (2.0 * pi * (t - t0) / period))); };
}

SizeCurve step (float before, float after, double at)
{
    return [=] (double t) { return t < at ? before : after; };
}
} // namespace

TEST (Diffusor, DryOnlyReturnsTheInput)
{
    Diffusor current (1);
    DiffusorLegacy legacy;
    for (DiffusorBase* d : { static_cast<DiffusorBase*> (&current), static_cast<DiffusorBase*> (&legacy) })
    {
        d->prepare (sampleRate);
        d->setSize (0.7f, false);
        auto s = noiseBurst (4096, 4096, 3);
        const auto input = s;
        run (*d, s, 1.0f, 0.0f);
        EXPECT_EQ (s.left, input.left);
        EXPECT_EQ (s.right, input.right);
    }
}

// Line k at size 0 and 1 (44.1 kHz): nextPrime(int(1.5^(3.2 - 0.2 k) * d)) with d = 125 and
// 200; feedback 0.95 size^0.25 and allpass gain 0.3 size^0.25 + 0.3.
TEST (Diffusor, SizeSetsPrimeLengthsFeedbackAndGain)
{
    struct Case
    {
        float size, feedback, gain;
        std::array<float, 8> lengths;
    };
    const Case cases[] { { 0.0f, 0.0f, 0.3f, { 457, 421, 389, 359, 331, 307, 281, 263 } },
                         { 1.0f, 0.95f, 0.6f, { 733, 677, 631, 577, 541, 491, 457, 419 } } };
    for (const auto& c : cases)
    {
        Diffusor d (1);
        d.prepare (sampleRate);
        d.setSize (c.size, false);
        EXPECT_FLOAT_EQ (d.getFeedback(), c.feedback);
        EXPECT_FLOAT_EQ (d.getAllpassGain(), c.gain);
        for (int k = 0; k < 8; ++k)
        {
            EXPECT_EQ (d.getLineTarget (k), c.lengths[(size_t) k]) << "size " << c.size << ", line " << k;
            EXPECT_EQ (d.getLineLength (k), c.lengths[(size_t) k]);
        }
    }
}

// A smooth size change glides the lengths (about a quarter second); setting the same size
// again changes nothing; a non-smooth change jumps.
TEST (Diffusor, SmoothSizeChangesGlide)
{
    Diffusor d (1);
    d.prepare (sampleRate);
    d.setSize (0.0f, false);
    d.setSize (1.0f, true);
    EXPECT_EQ (d.getLineTarget (0), 733.0f);
    EXPECT_EQ (d.getLineLength (0), 457.0f);
    auto s = noiseBurst (0, 2205, 1);
    run (d, s, 0.0f, 1.0f);
    // After 0.05 s of a 11026-sample time constant: 457 + 276 (1 - e^(-2205/11026)).
    EXPECT_NEAR (d.getLineLength (0), 457.0f + 276.0f * (1.0f - std::exp (-2205.0f / 11026.0f)), 0.5f);
    const float gliding = d.getLineLength (0);
    d.setSize (1.0f, true);
    EXPECT_EQ (d.getLineLength (0), gliding);
    d.setSize (1.0f, false);
    EXPECT_EQ (d.getLineLength (0), 733.0f);
}

// At size 0 there is no feedback: the allpasses pass all their energy (their modulated reads
// lose a little at high frequencies), the Hadamard matrix keeps it, and each output sums four
// of the eight outputs at 1/4, which passes at most a quarter of them: the wet output never
// holds more energy than the input.
TEST (Diffusor, SizeZeroPassesNoMoreEnergyThanItTakes)
{
    Diffusor d (9);
    d.prepare (sampleRate);
    d.setSize (0.0f, false);
    const int length = (int) sampleRate;
    auto s = noiseBurst (2048, length, 4);
    const double in = stereoEnergy (s, 0, length);
    run (d, s, 0.0f, 1.0f);
    const double out = stereoEnergy (s, 0, length);
    EXPECT_LE (out, in);
    EXPECT_GT (out, 0.05 * in);
}

// At size 1 the loop gain is 0.95: the response decays from one half second to the next and
// stays finite.
TEST (Diffusor, SizeOneDecays)
{
    Diffusor d (9);
    d.prepare (sampleRate);
    d.setSize (1.0f, false);
    const int half = (int) (0.5 * sampleRate);
    auto s = noiseBurst (2048, 12 * half, 4);
    run (d, s, 0.0f, 1.0f);
    double previous = stereoEnergy (s, 2 * half, half);
    for (int i = 3; i < 12; ++i)
    {
        const double e = stereoEnergy (s, i * half, half);
        EXPECT_LT (e, previous) << "half second " << i;
        EXPECT_TRUE (std::isfinite (e));
        previous = e;
    }
}

// An allpass of gain g stores x + g y = (1 - g^2) x + g read: k = sqrt(1 - g^2) times what the
// lossless (normalised) allpass stores, whose input enters its line as k x and leaves it as k
// read. An impulse into the left input at a size whose gain is a therefore lies in line 0 as
// k(a)^2 = 1 - a^2 times the normalised store k(a); when the size moves the gain to b, the
// normalised allpass gives it back as k(b) k(a). Until the first output tap (601 units, at
// least 901 samples) nothing feeds back, and each output is 1/sqrt(8) (y0 + y1) (the four
// Hadamard rows of a side sum to 4 on lines 0 and 1 and cancel elsewhere, times 0.25), y1
// being 0 here. So the first echo of line 0 sums to k(a) k(b) / sqrt(8) over its
// interpolated samples, moved or not; the unmoved gain gives k(a)^2 / sqrt(8) after a move too.
// Gains: 0.3 at size 0 (k 0.9539392), 0.6 at size 1 (k 0.8), 0.3 0.5^0.25 + 0.3 = 0.5522689 at
// size 0.5 (k 0.8336660). The lengths jump at the move: the echo comes after the new length
// (457 at size 0, 691 at 0.5, 733 at 1) plus up to 2 of modulation.
TEST (Diffusor, AMovedGainGivesBackWhatTheLinesHold)
{
    struct Case
    {
        float from, to;
        double echo;
        int newLength;
    };
    const double k0 = 0.9539392, kHalf = 0.8336660, k1 = 0.8, root8 = std::sqrt (8.0);
    const Case cases[] { { 0.0f, 0.0f, k0 * k0 / root8, 457 },     { 1.0f, 1.0f, k1 * k1 / root8, 733 },
                         { 0.0f, 1.0f, k0 * k1 / root8, 733 },     { 1.0f, 0.0f, k1 * k0 / root8, 457 },
                         { 0.0f, 0.5f, k0 * kHalf / root8, 691 }, { 0.5f, 0.0f, kHalf * k0 / root8, 457 } };
    const int move = 64;
    for (const auto& c : cases)
    {
        Diffusor d (21);
        d.prepare (sampleRate);
        d.setSize (c.from, false);
        Stereo s { std::vector<float> ((size_t) (2 * c.newLength)), std::vector<float> ((size_t) (2 * c.newLength)) };
        s.left[0] = 1.0f;
        d.process (s.left.data(), s.right.data(), move, 0.0f, 1.0f);
        d.setSize (c.to, false);
        d.process (s.left.data() + move, s.right.data() + move, 2 * c.newLength - move, 0.0f, 1.0f);

        double echo = 0.0;
        for (int i = move; i < 2 * c.newLength; ++i)
        {
            // Nothing but the echo, which the line's modulation may spread over 3 samples (the
            // other lines' echoes cancel, to rounding).
            ASSERT_NEAR (s.right[(size_t) i], s.left[(size_t) i], 1e-6f) << i;
            if (i < c.newLength || i > c.newLength + 3)
                ASSERT_NEAR (s.left[(size_t) i], 0.0f, 1e-6f) << "size " << c.from << " to " << c.to << ", sample " << i;
            echo += s.left[(size_t) i];
        }
        EXPECT_NEAR (echo, c.echo, 2e-4) << "size " << c.from << " to " << c.to;
    }
}

// The size moved as a host moves it, between the ends of the knob (gains 0.3 and 0.6, feedback
// 0 and 0.95), never makes the diffuser give back more than went in. A short burst at size 0
// lies almost whole in the allpass lines when the size is raised as it ends: a gain raised
// over a store it did not fill must not lift it. The other moves run under long noise and
// after it.
TEST (Diffusor, AMovedSizeNeverGivesBackMoreThanWentIn)
{
    // 16 bursts of 256 samples, each at size 0, raised to 1 as it ends and dropped to 0 0.1 s
    // before the next (letting go of what the loop still holds).
    const double cycle = 2.5, burst = 256.0 / sampleRate;
    const auto raisedAfterBursts = [=] (double t)
    {
        const double inCycle = std::fmod (t, cycle);
        return inCycle >= burst && inCycle < cycle - 0.1 ? 1.0f : 0.0f;
    };
    const auto bursts = [=] (double t) { return std::fmod (t, cycle) < burst; };
    struct Case
    {
        const char* name;
        SizeCurve size;
        NoiseGate playing;
        double seconds;
    };
    const Case cases[] { { "raised at the end of each burst", raisedAfterBursts, bursts, 16 * cycle },
                         { "swept 0 to 1 and back every 4 s", sweep (0.0f, 1.0f, 4.0, 0.0), noiseUntil (12.0), 30.0 },
                         { "swept 0 to 1 and back every 0.3 s", sweep (0.0f, 1.0f, 0.3, 0.0), noiseUntil (12.0), 30.0 },
                         { "held at 1 under noise, then 0", step (1.0f, 0.0f, 10.0), noiseUntil (10.0), 20.0 },
                         { "held at 0 under noise, then 1", step (0.0f, 1.0f, 10.0), noiseUntil (10.0), 30.0 } };
    for (const auto& c : cases)
    {
        const auto r = renderMoved (sampleRate, 64, c.seconds, c.size, c.playing);
        ASSERT_TRUE (r.finite) << c.name;
        EXPECT_LE (total (r.out), total (r.in)) << c.name << ": out/in " << 10.0 * std::log10 (total (r.out) / total (r.in)) << " dB";
    }
}

// The diffuser's own loop at feedback near its end (0.95 at size 1) only dies away while the
// size moves up to the end and back, and when it is moved from the end after sitting there
// under noise: after the input, no 5 s level climbs more than 10 dB above the lowest so far
// (while above -100 dBFS), and a move as the noise ends makes the next two seconds no louder
// than 3 dB above the second before. At several rates, in odd blocks.
TEST (Diffusor, ItsLoopOnlyDiesAwayWhileTheSizeMoves)
{
    struct Case
    {
        const char* name;
        double rate;
        int block;
        SizeCurve size;
        double noiseSeconds, seconds;
        bool movedAsNoiseEnds;
    };
    const Case cases[] { { "swept 0.5 to 1 and back every 4 s", 44100.0, 512, sweep (0.5f, 1.0f, 4.0, 3.0), 3.0, 30.0, false },
                         { "swept 0 to 1 and back every 4 s", 48000.0, 128, sweep (0.0f, 1.0f, 4.0, 3.0), 3.0, 30.0, false },
                         { "swept 0.9 to 1 and back every 0.5 s", 96000.0, 333, sweep (0.9f, 1.0f, 0.5, 3.0), 3.0, 25.0, false },
                         { "held at 1 under noise, then 0.9", 44100.0, 77, step (1.0f, 0.9f, 10.0), 10.0, 30.0, true },
                         { "held at 0.9 under noise, then 1", 48000.0, 500, step (0.9f, 1.0f, 10.0), 10.0, 30.0, true },
                         { "held at 1 under noise, then 0", 44100.0, 512, step (1.0f, 0.0f, 10.0), 10.0, 14.0, true } };
    for (const auto& c : cases)
    {
        const auto r = renderMoved (c.rate, c.block, c.seconds, c.size, noiseUntil (c.noiseSeconds));
        ASSERT_TRUE (r.finite) << c.name;
        const int end = (int) c.noiseSeconds;
        EXPECT_LE (largestClimb (r.out, end, c.rate), 10.0) << c.name;
        if (c.movedAsNoiseEnds)
            EXPECT_LE (r.out[(size_t) end] + r.out[(size_t) end + 1], 2.0 * 1.9953 * r.out[(size_t) end - 1]) << c.name;
    }
}

// The start phases and modulation rates come from the diffuser's own generator.
TEST (Diffusor, SeededDiffusersAreDeterministic)
{
    const auto output = [] (uint32_t seed)
    {
        Diffusor d (seed);
        d.prepare (sampleRate);
        d.setSize (0.5f, false);
        auto s = noiseBurst (1024, 22050, 2);
        run (d, s, 0.0f, 1.0f);
        return s;
    };
    const auto a = output (42), b = output (42), c = output (43);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_NE (a.left, c.left);
}

// The 12.11 m element at 44.1 kHz holds int(44100 / 343 * 3.75 * 12.11) = 5838 samples. At
// size 0.5 it reads 2627.1 samples ahead of its write position: a delay of 3210.9, split by
// linear interpolation as 0.9 at 3211 and 0.1 at 3210. An impulse gives -0.75 at once and
// its stored value 1 + 0.75 * -0.75 = 0.4375 on those two samples. The read position is a
// float near 5838, so the split holds to about 1e-3.
TEST (DiffusorLegacy, LongestElementDelay)
{
    DiffusorLegacy::Element element;
    element.prepare ((float) sampleRate, 12.11f);
    element.setSize (0.5f);
    EXPECT_EQ (element.getLength(), 5838);
    EXPECT_NEAR (element.getTarget(), 2627.1f, 1e-3f);

    std::vector<float> out (4000);
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = element.process (n == 0 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ (out[0], -0.75f);
    for (size_t n = 1; n < 3210; ++n)
        ASSERT_EQ (out[n], 0.0f) << n;
    EXPECT_NEAR (out[3210], 0.1f * 0.4375f, 5e-4f);
    EXPECT_NEAR (out[3211], 0.9f * 0.4375f, 5e-4f);
}

// At size 1 every element reads its full length (no interpolation) and is a lossless allpass:
// over a long enough span each chain passes exactly the energy it takes. At size 0.5 the
// interpolation inside the sixteen loops loses some (about 40 % of a noise burst), never adds.
TEST (DiffusorLegacy, ChainsKeepOrLoseEnergy)
{
    for (const float size : { 1.0f, 0.5f })
    {
        DiffusorLegacy d;
        d.prepare (sampleRate);
        d.setSize (size, false);
        const int length = 1 << 21;
        auto s = noiseBurst (1024, length, 6);
        const double inLeft = energy (s.left, 0, length), inRight = energy (s.right, 0, length);
        run (d, s, 0.0f, 1.0f);
        const double outLeft = energy (s.left, 0, length), outRight = energy (s.right, 0, length);
        if (size == 1.0f)
        {
            EXPECT_NEAR (outLeft / inLeft, 1.0, 0.01);
            EXPECT_NEAR (outRight / inRight, 1.0, 0.01);
        }
        else
        {
            EXPECT_LE (outLeft, inLeft * 1.0001);
            EXPECT_GT (outLeft, 0.25 * inLeft);
        }
    }
}

// The shortest element (2.12 m) needs 43.1 Hz or more to hold a sample; below that the
// legacy diffuser refuses the rate and stays dry.
TEST (DiffusorLegacy, RateTooLowForAnElementIsRefused)
{
    EXPECT_FALSE (DiffusorLegacy::supportsSampleRate (40.0));
    EXPECT_FALSE (DiffusorLegacy::supportsSampleRate (0.0));
    EXPECT_TRUE (DiffusorLegacy::supportsSampleRate (8000.0));
    EXPECT_FALSE (DiffuserPair::supportsSampleRate (40.0));

    DiffusorLegacy d;
    d.prepare (40.0);
    d.setSize (0.5f, true);
    std::vector<float> left { 1.0f, 0.5f }, right { -1.0f, 0.25f };
    d.process (left.data(), right.data(), 2, 0.5f, 1.0f);
    EXPECT_EQ (left, (std::vector<float> { 0.5f, 0.25f }));
    EXPECT_EQ (right, (std::vector<float> { -0.5f, 0.125f }));
}

// Switching between the diffusers starts the new one empty at the current size.
TEST (DiffuserPair, SwitchStartsEmpty)
{
    DiffuserPair pair (5, false);
    pair.prepare (sampleRate);
    pair.setSize (0.8f);
    for (const bool legacy : { true, false, true })
    {
        auto s = noiseBurst (4096, 8192, 8);
        pair.process (s.left.data(), s.right.data(), 8192, 0.0f, 1.0f);
        EXPECT_GT (stereoEnergy (s, 4096, 4096), 0.0);

        pair.setLegacy (legacy);
        EXPECT_EQ (pair.isLegacy(), legacy);
        std::vector<float> silentLeft (256, 0.0f), silentRight (256, 0.0f);
        pair.process (silentLeft.data(), silentRight.data(), 256, 0.0f, 1.0f);
        EXPECT_EQ (silentLeft, std::vector<float> (256, 0.0f));
        EXPECT_EQ (silentRight, std::vector<float> (256, 0.0f));
    }
}

// How long each diffuser may ring, at 44.1 kHz, down to 80 dB (n(g, a) = ln (1e-4 / a) / ln g
// passes of a gain g from a level a). Size 0: allpass gain 0.3, no feedback; the longest line
// of 457 samples and its 2 of modulation ring (n(0.3, 1) + 1) = 8.64997 times: 3970.33. Size 1:
// allpass gain 0.6 and feedback 0.95; the line of 733 + 2 rings n(0.6, 1) + 1 = 19.0304 times,
// 13987.27, and the n(0.95, 2) = 193.0757 rounds each take the mean of the output taps
// (3 * 1253.875 = 3761.625) and the allpass lines with their modulation (733, 677, 631, 577,
// 541, 491, 457, 419: 565.75 + 2): 13987.27 + 193.0757 * 4329.375 = 849884.3. (It was 1577795,
// each round taking the longest tap and four times the longest line.)
// The legacy chains at size 0.5 delay by 0.55 of each element and one more sample: the left
// chain's 5838, 5057, 4103, 3765, 2994, 2584, 1528, 1065 samples by 3211.9 .. 586.75. Each
// answers an impulse with 0.75, then 0.4375 * 0.75^(k - 1) after k delays; the chain's answer
// from n on sums to at most P(z) / z^n for z > 1, P the product of
// 0.75 + 0.4375 z^D / (1 - 0.75 z^D); its best z (ln z = 8.6e-5) gives 283059.8, against the
// right chain's 282902.9. (It was 492235.9: every element's ring-down of n(0.75, 1) + 1 = 33.0157
// passes one after the other.) A ring that reaches the output at a tenth falls 20 dB less: at
// size 0, n(0.3, 0.1) + 1 = 6.73747 times 459, 3092.50; at size 1, (n(0.6, 0.1) + 1) 735 +
// n(0.95, 0.2) 4329.375 = 14.52273 * 735 + 148.18511 * 4329.375 = 652223.1.
TEST (DiffuserPair, TailFigures)
{
    EXPECT_NEAR (DiffuserPair::tailSamples (false, 0.0f, sampleRate), 3970.33, 0.01);
    EXPECT_NEAR (DiffuserPair::tailSamples (false, 1.0f, sampleRate), 849884.3, 1.0);
    EXPECT_NEAR (DiffuserPair::tailSamples (true, 0.5f, sampleRate), 283059.8, 0.5);
    EXPECT_NEAR (DiffuserPair::tailSamples (false, 0.0f, sampleRate, 0.1), 3092.50, 0.01);
    EXPECT_NEAR (DiffuserPair::tailSamples (false, 1.0f, sampleRate, 0.1), 652223.1, 1.0);
    EXPECT_LT (DiffuserPair::tailSamples (true, 0.5f, sampleRate, 0.1), DiffuserPair::tailSamples (true, 0.5f, sampleRate));
    // At twice the rate the lines are twice as long, in samples.
    EXPECT_NEAR (DiffuserPair::tailSamples (true, 0.5f, 2 * sampleRate) / DiffuserPair::tailSamples (true, 0.5f, sampleRate), 2.0, 0.001);
}

using DiffuserChainTest = tarneltest::TarnelTest;

// Through the plug-in, the diffuser before or after a delay whose feedback is near its end
// (0.95, a quarter second), "diff_size" automated from 0 to 1 and back every 4 s after 3 s of
// full-scale noise: the repeats only die away (no 5 s level more than 10 dB above the lowest
// so far, as above).
TEST_F (DiffuserChainTest, RepeatsOnlyDieAwayWhileTheSizeIsAutomated)
{
    const double rate = 48000.0;
    const int block = 512, second = (int) rate, length = 28 * second, noise = 3 * second;
    const auto size = sweep (0.0f, 1.0f, 4.0, 3.0);
    for (const float path : { 0.0f, 1.0f })
    {
        TarnelAudioProcessor processor (3);
        for (const auto& [id, value] : { std::pair { "mix", 1.0f }, { "feedback", 0.95f }, { "diff_amt", 1.0f }, { "diff_path", path } })
            tarneltest::setParameter (processor, id, value);
        processor.setNonRealtime (true);
        processor.prepareToPlay (rate, block);

        Random15 random (31);
        std::vector<double> out ((size_t) (length / second));
        std::vector<float> left ((size_t) block), right ((size_t) block);
        juce::MidiBuffer midi;
        bool finite = true;
        for (int start = 0; start < length; start += block)
        {
            tarneltest::setParameter (processor, "diff_size", size (start / rate));
            for (int i = 0; i < block; ++i)
            {
                left[(size_t) i] = start + i < noise ? (float) random.nextUnit() * 2.0f - 1.0f : 0.0f;
                right[(size_t) i] = start + i < noise ? (float) random.nextUnit() * 2.0f - 1.0f : 0.0f;
            }
            float* channels[] { left.data(), right.data() };
            juce::AudioBuffer<float> buffer (channels, 2, block);
            processor.processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
            {
                finite = finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
                out[(size_t) ((start + i) / second)] += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
            }
        }
        EXPECT_TRUE (finite) << "path " << path;
        EXPECT_LE (largestClimb (out, 3, rate), 10.0) << "path " << path;
    }
}
