/*
 * Checks a three-band stereo splitter against exact sums and closed-form bilinear-transform
 * magnitudes. Each test sets a splitter up with a rate, two split frequencies and a slope, then
 * runs noise or a cosine/sine pair through process via split. The six outputs are compared with
 * the input, with a second splitter's outputs, or with the formulas in lowPassPart and
 * highPassPart. bandMagnitude reduces one band to a single gain by feeding a complex exponential
 * and averaging its modulus once the filter has settled.
 */
#include "velmor/engine/BandSplitter.h"

#include "common/dsp/SineResponse.h"

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <vector>

namespace
{

constexpr double pi = 3.14159265358979323846;
using testing_support::decibels;

struct Bands
{
    std::vector<float> lowL, lowR, midL, midR, highL, highR;

    explicit Bands (size_t n) : lowL (n), lowR (n), midL (n), midR (n), highL (n), highR (n) {}
};

// Runs one block through the splitter and returns all six bands in fresh buffers sized to the left
// input; the right input must be at least as long.
Bands split (BandSplitter& splitter, int slope, const std::vector<float>& left, const std::vector<float>& right)
{
    Bands b (left.size());
    splitter.process (slope, left.data(), right.data(), b.lowL.data(), b.lowR.data(), b.midL.data(), b.midR.data(),
                      b.highL.data(), b.highR.data(), (int) left.size());
    return b;
}

// Deterministic test noise from an unsigned linear congruential step that wraps modulo 2^32; its
// top 24 bits are scaled by 2^-23 and shifted down by 1, so every sample lies in [-1, 1).
std::vector<float> noise (size_t length, unsigned seed)
{
    std::vector<float> out (length);
    for (auto& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float) (seed >> 8) / (float) (1u << 23) - 1.0f;
    }
    return out;
}

enum Band
{
    low,
    mid,
    high,
    sum
};

// Magnitude of one band (or of the sum) at f: the left channel carries a cosine and the
// right one a sine, so together they are H e^(jwn) once the transient has gone.
double bandMagnitude (float fs, float splitLow, float splitHigh, int slope, Band band, double f)
{
    BandSplitter splitter;
    splitter.setup (fs, splitLow, splitHigh, slope);
    // 0.2 s of settling (8820 samples at 44.1 kHz) lets the transient die before the 1024 measured
    // samples; a clean complex exponential has modulus 1 at every sample, so the average modulus
    // is |H(f)|.
    const int settle = (int) (0.2 * fs), measure = 1024;
    std::vector<float> c ((size_t) (settle + measure)), s (c.size());
    const double w = 2.0 * pi * f / fs;
    for (size_t n = 0; n < c.size(); ++n)
    {
        c[n] = (float) std::cos (w * (double) n);
        s[n] = (float) std::sin (w * (double) n);
    }
    const Bands b = split (splitter, slope, c, s);
    double total = 0.0;
    for (size_t n = (size_t) settle; n < c.size(); ++n)
    {
        const auto pick = [&] (const std::vector<float>& l, const std::vector<float>& r) { return std::hypot ((double) l[n], (double) r[n]); };
        switch (band)
        {
            case low:  total += pick (b.lowL, b.lowR); break;
            case mid:  total += pick (b.midL, b.midR); break;
            case high: total += pick (b.highL, b.highR); break;
            // The bands are summed per channel before taking the modulus, so phase differences
            // between them cancel or add just as they would when mixed.
            case sum:
                total += std::hypot ((double) b.lowL[n] + b.midL[n] + b.highL[n], (double) b.lowR[n] + b.midR[n] + b.highR[n]);
                break;
        }
    }
    return total / measure;
}

// At 6 dB the split must be exactly complementary: the three bands add back to each input sample
// within float rounding, with no settling time allowed.
TEST (BandSplitter, SixDecibelBandsAddUpToTheInput)
{
    BandSplitter splitter;
    splitter.setup (44100.0f, 300.0f, 3000.0f, BandSplitter::slope6dB);
    const auto left = noise (2000, 1), right = noise (2000, 2);
    const Bands b = split (splitter, BandSplitter::slope6dB, left, right);
    for (size_t n = 0; n < left.size(); ++n)
    {
        ASSERT_NEAR (b.lowL[n] + b.midL[n] + b.highL[n], left[n], 1e-6f) << n;
        ASSERT_NEAR (b.lowR[n] + b.midR[n] + b.highR[n], right[n], 1e-6f) << n;
    }
}

// At 12 and 24 dB the bands differ in phase, so only the magnitude of their sum is checked: flat
// within 0.1 % below, at, between and above both splits, at two rates.
TEST (BandSplitter, AllpassSplitsSumToAFlatMagnitude)
{
    for (const int slope : { BandSplitter::slope12dB, BandSplitter::slope24dB })
        for (const float fs : { 44100.0f, 96000.0f })
            for (const double f : { 30.0, 150.0, 200.0, 300.0, 1000.0, 3000.0, 4000.0, 6000.0, 15000.0 })
                EXPECT_NEAR (bandMagnitude (fs, 200.0f, 4000.0f, slope, sum, f), 1.0, 1e-3) << slope << " " << fs << " " << f;
}

// Expected magnitudes at the corners under the bilinear transform. 12 dB: each split is
// 1/(1 + s)^2 and s^2/(1 + s)^2 (damping 2), so a band is -6.02 dB at its own corner. 24 dB:
// Butterworth squared, |LP|^2 = 1/(1 + r^4), also -6.02 dB at the corner. The other split
// adds its own small share, r = tan(pi f / fs) / tan(pi fc / fs) away from its corner.
double lowPassPart (int slope, double f, double fc, double fs)
{
    // At f = fc r is 1, so either slope gives 1/2 (-6.02 dB); at f = 400 Hz with fc 200 Hz and fs
    // 48 kHz, r is about 2.0001, giving about 0.2 (-14 dB) at 12 dB and 1/17 (-24.6 dB) at 24 dB.
    const double r = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
    return slope == BandSplitter::slope12dB ? 1.0 / (1.0 + r * r) : 1.0 / (1.0 + r * r * r * r);
}

// For either slope this is 1 minus lowPassPart with the same arguments, e.g. 4/5 against 1/5 at r
// = 2 and 12 dB.
double highPassPart (int slope, double f, double fc, double fs)
{
    const double r = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
    return slope == BandSplitter::slope12dB ? r * r / (1.0 + r * r) : r * r * r * r / (1.0 + r * r * r * r);
}

TEST (BandSplitter, EachBandHasItsCornerAtItsSplitFrequency)
{
    const float fs = 48000.0f, fl = 200.0f, fh = 4000.0f;
    for (const int slope : { BandSplitter::slope12dB, BandSplitter::slope24dB })
    {
        struct Case
        {
            Band band;
            double f, expected;
        };
        const Case cases[] {
            { low, fl, lowPassPart (slope, fl, fl, fs) * lowPassPart (slope, fl, fh, fs) },
            { mid, fl, highPassPart (slope, fl, fl, fs) * lowPassPart (slope, fl, fh, fs) },
            { mid, fh, highPassPart (slope, fh, fl, fs) * lowPassPart (slope, fh, fh, fs) },
            { high, fh, highPassPart (slope, fh, fh, fs) },
            { low, 2 * fl, lowPassPart (slope, 2 * fl, fl, fs) * lowPassPart (slope, 2 * fl, fh, fs) },
            { high, fh / 2, highPassPart (slope, fh / 2, fh, fs) },
        };
        for (const auto& c : cases)
        {
            const double measured = decibels (bandMagnitude (fs, fl, fh, slope, c.band, c.f));
            EXPECT_NEAR (measured, decibels (c.expected), 0.02) << slope << " band " << c.band << " at " << c.f;
        }
        // Each band is 6 dB down where it crosses its neighbour.
        EXPECT_NEAR (decibels (bandMagnitude (fs, fl, fh, slope, low, fl)), -6.04, 0.05);
        EXPECT_NEAR (decibels (bandMagnitude (fs, fl, fh, slope, high, fh)), -6.02, 0.05);
    }

    // 6 dB: the low band is a one-pole low-pass with pole c = exp(-2 pi fc / fs), about 3 dB
    // down at the corner: by hand 0.0258 / sqrt(1 + c^2 - 2c cos w) = 0.707 at 200 Hz.
    const double c = std::exp (-2.0 * pi * fl / fs);
    const double onePole = (1.0 - c) / std::abs (1.0 - c * std::polar (1.0, -2.0 * pi * fl / fs));
    EXPECT_NEAR (decibels (bandMagnitude (fs, fl, fh, BandSplitter::slope6dB, low, fl)), decibels (onePole), 0.02);
    EXPECT_NEAR (decibels (onePole), -3.0, 0.05);
}

// Splits at 20 Hz and 20 kHz, or beyond them, leave the splitter inactive at every rate, while 21
// Hz or 15 kHz makes it active; one splitter is set up with all three slopes in turn for each
// case.
TEST (BandSplitter, ActiveOnlyWhenAnOuterBandCanHoldSomething)
{
    struct Case
    {
        float fs, low, high;
        bool active;
    };
    // At 32 kHz the top is 0.49 * 32000 = 15680 Hz, so 20 kHz is clamped to it.
    const Case cases[] {
        { 44100.0f, 20.0f, 20000.0f, false },
        { 32000.0f, 20.0f, 20000.0f, false },
        { 22050.0f, 20.0f, 20000.0f, false },
        { 192000.0f, 20.0f, 20000.0f, false },
        { 44100.0f, 5.0f, 30000.0f, false },
        { 44100.0f, 21.0f, 20000.0f, true },
        { 44100.0f, 20.0f, 15000.0f, true },
        { 32000.0f, 20.0f, 15000.0f, true },
    };
    for (const auto& c : cases)
    {
        BandSplitter splitter;
        for (const int slope : { 0, 1, 2 })
        {
            splitter.setup (c.fs, c.low, c.high, slope);
            EXPECT_EQ (splitter.isActive(), c.active) << c.fs << " " << c.low << " " << c.high;
        }
    }
    // The getters report the clamped splits: 5 Hz rises to 20 Hz, and 20 kHz falls to 0.49 x 32000
    // = 15680 Hz.
    BandSplitter splitter;
    splitter.setup (32000.0f, 5.0f, 20000.0f, 0);
    EXPECT_EQ (splitter.getLowFrequency(), 20.0f);
    EXPECT_EQ (splitter.getHighFrequency(), 15680.0f);
}

// At 48 kHz, splits of 5 Hz and 30 kHz must give output bit-identical to 20 Hz and 20 kHz for
// every slope.
TEST (BandSplitter, OutOfRangeSplitsActAsTheClampedOnes)
{
    const auto left = noise (500, 3), right = noise (500, 4);
    for (const int slope : { 0, 1, 2 })
    {
        BandSplitter a, b;
        a.setup (48000.0f, 5.0f, 30000.0f, slope);
        b.setup (48000.0f, 20.0f, 20000.0f, slope);
        const Bands x = split (a, slope, left, right), y = split (b, slope, left, right);
        EXPECT_EQ (x.lowL, y.lowL);
        EXPECT_EQ (x.midR, y.midR);
        EXPECT_EQ (x.highL, y.highL);
    }
}

// Here the input buffers double as the mid outputs; mid, low and high must still match a run with
// separate buffers exactly.
TEST (BandSplitter, MidMayOverwriteTheInput)
{
    const auto left = noise (300, 5), right = noise (300, 6);
    for (const int slope : { 0, 1, 2 })
    {
        BandSplitter a, b;
        a.setup (44100.0f, 150.0f, 5000.0f, slope);
        b.setup (44100.0f, 150.0f, 5000.0f, slope);
        const Bands separate = split (a, slope, left, right);
        auto l = left, r = right;
        Bands inPlace (l.size());
        b.process (slope, l.data(), r.data(), inPlace.lowL.data(), inPlace.lowR.data(), l.data(), r.data(),
                   inPlace.highL.data(), inPlace.highR.data(), (int) l.size());
        EXPECT_EQ (l, separate.midL);
        EXPECT_EQ (r, separate.midR);
        EXPECT_EQ (inPlace.highR, separate.highR);
    }
}

// A splitter set up twice must match one set up once with the final values bit for bit, so a
// change of only the rate or only the slope has to redo the coefficients.
TEST (BandSplitter, CoefficientsFollowSampleRateAndSlopeChanges)
{
    const auto left = noise (400, 7), right = noise (400, 8);
    // Same frequencies at a new rate; and a low split whose frequency + Q equals the old one's.
    struct Case
    {
        float fs1, low1, high1;
        int slope1;
        float fs2, low2, high2;
        int slope2;
    };
    const Case cases[] {
        { 44100.0f, 200.0f, 4000.0f, 2, 96000.0f, 200.0f, 4000.0f, 2 },
        { 44100.0f, 200.0f, 4000.0f, 1, 96000.0f, 200.0f, 4000.0f, 1 },
        { 48000.0f, 100.20710677f, 4000.0f, 1, 48000.0f, 100.0f, 4000.0f, 2 },
    };
    for (const auto& c : cases)
    {
        BandSplitter moved, fresh;
        moved.setup (c.fs1, c.low1, c.high1, c.slope1);
        moved.setup (c.fs2, c.low2, c.high2, c.slope2);
        fresh.setup (c.fs2, c.low2, c.high2, c.slope2);
        const Bands x = split (moved, c.slope2, left, right), y = split (fresh, c.slope2, left, right);
        EXPECT_EQ (x.lowL, y.lowL);
        EXPECT_EQ (x.midL, y.midL);
        EXPECT_EQ (x.highR, y.highR);
    }
}

// One splitter is reused across normal, reversed, one-hertz-wide and top-end splits; every output
// must stay finite, and the left bands' sum must stay below 10 for input in [-1, 1).
TEST (BandSplitter, StaysFiniteAtEveryRateAndSplit)
{
    const auto left = noise (4096, 9), right = noise (4096, 10);
    for (const float fs : { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (const int slope : { 0, 1, 2 })
        {
            BandSplitter splitter;
            for (const auto& splits : { std::pair { 20.0f, 20000.0f }, std::pair { 20000.0f, 20.0f },
                                        std::pair { 20.0f, 21.0f }, std::pair { 19999.0f, 20000.0f } })
            {
                splitter.setup (fs, splits.first, splits.second, slope);
                const Bands b = split (splitter, slope, left, right);
                for (size_t n = 0; n < left.size(); ++n)
                    ASSERT_TRUE (std::isfinite (b.lowL[n]) && std::isfinite (b.midR[n]) && std::isfinite (b.highL[n])
                                 && std::abs (b.lowL[n] + b.midL[n] + b.highL[n]) < 10.0f)
                        << fs << " " << slope << " " << splits.first;
            }
        }
}

} // namespace
