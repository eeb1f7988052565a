/*
 * Tests SVF, which is set either by per-type setters or by setFromBand from an EQBand. Its
 * getMagnitude must agree with responses measured by running sinusoids through processBlock and
 * with values worked out by hand. processBlock takes a block length, a ramp length and target
 * frequency, q and gain: the filter starts on its current coefficients and, after the ramp,
 * matches a filter freshly set to the targets. Further tests cover split blocks, reset, exact
 * pass-through for Off, one-pole ramps, and finite output at extreme settings.
 */
#include "common/dsp/EQBand.h"
#include "common/dsp/SVF.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr double pi = 3.14159265358979323846;

// Passes the block length as the ramp length too, so any change of settings ramps over the whole
// block.
void process (SVF& filter, std::vector<float>& samples, float frequency, float q, float gain)
{
    filter.processBlock (samples.data(), (int) samples.size(), (int) samples.size(), frequency, q, gain);
}

// Runs a cosine and a sine through two copies of the filter in blocks, passing the band's
// settings so the coefficients stay put. Once the transient has died, the two outputs are the
// real and imaginary parts of H * e^(jwn), so their modulus is |H| at every sample.
double measureMagnitude (const SVF& configured, const EQBand& band, double sampleRate, double frequency)
{
    // Copies keep the configured filter untouched and let both channels start from the same state
    // and coefficients.
    SVF cosFilter = configured;
    SVF sinFilter = configured;
    const int blockSize = 256;
    // Settling of about 0.1 s, rounded down to whole blocks: 4410 / 256 = 17 blocks at 44.1 kHz,
    // and 9600 / 256 = 37 at 96 kHz.
    const int settleBlocks = (int) (0.1 * sampleRate) / blockSize;
    const int measureBlocks = 8;
    std::vector<float> c (blockSize), s (blockSize);
    const double w = 2.0 * pi * frequency / sampleRate;
    double sum = 0.0;
    int count = 0;
    for (int block = 0; block < settleBlocks + measureBlocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The phase uses the absolute sample index, so the sinusoid runs on across block
            // boundaries without a jump.
            const double phase = w * (double) (block * blockSize + i);
            c[(size_t) i] = (float) std::cos (phase);
            s[(size_t) i] = (float) std::sin (phase);
        }
        process (cosFilter, c, band.frequency, band.q, band.gain);
        process (sinFilter, s, band.frequency, band.q, band.gain);
        // Only the last 8 blocks, 2048 samples, go into the average.
        if (block >= settleBlocks)
            for (int i = 0; i < blockSize; ++i, ++count)
                sum += std::hypot ((double) c[(size_t) i], (double) s[(size_t) i]);
    }
    // count is always 8 * 256 = 2048 here, so the division never sees zero.
    return sum / count;
}

// A band paired with a label that names the case in failure messages.
struct ResponseCase
{
    EQBand band;
    const char* name;
};

// One configuration per type, with a gain and Q that give the shape something to show.
const std::vector<ResponseCase> responseCases {
    { { SVF::LowPass, 1000.0f, 0.707f, 1.0f }, "LowPass" },
    { { SVF::BandPass, 1000.0f, 2.0f, 1.0f }, "BandPass" },
    { { SVF::HighPass, 1000.0f, 0.707f, 1.0f }, "HighPass" },
    { { SVF::LowShelf, 500.0f, 0.707f, 4.0f }, "LowShelf" },
    { { SVF::HighShelf, 4000.0f, 1.0f, 0.25f }, "HighShelf" },
    { { SVF::Peak, 1000.0f, 2.0f, 2.0f }, "PeakBoost" },
    { { SVF::Peak, 1000.0f, 2.0f, 0.5f }, "PeakCut" },
    { { SVF::Notch, 1000.0f, 1.0f, 1.0f }, "Notch" },
    { { SVF::OnePoleHighPass, 500.0f, 0.707f, 1.0f }, "OnePoleHighPass" },
    { { SVF::OnePoleLowPass, 2000.0f, 0.707f, 1.0f }, "OnePoleLowPass" },
    { { SVF::Off, 1000.0f, 0.707f, 2.0f }, "Off" },
};

// Every type at eight frequencies from 60 Hz to 18 kHz, at two sample rates. 18 kHz stays below
// Nyquist even at 44.1 kHz.
TEST (SVF, MeasuredResponseMatchesGetMagnitudeForEveryType)
{
    const double frequencies[] { 60.0, 250.0, 700.0, 1000.0, 1500.0, 4000.0, 9000.0, 18000.0 };
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        for (const auto& test : responseCases)
        {
            SVF filter;
            filter.setFromBand (test.band, (float) sampleRate);
            for (const double f : frequencies)
            {
                const double expected = filter.getMagnitude ((float) f);
                const double measured = measureMagnitude (filter, test.band, sampleRate, f);
                // The absolute part of the tolerance covers near-zero responses, such as a
                // high-pass at 60 Hz. The relative 0.2 percent covers large ones.
                EXPECT_NEAR (measured, expected, 2e-4 + 2e-3 * expected)
                    << test.name << " at " << f << " Hz, " << sampleRate << " Hz";
            }
        }
    }
}

// |H| at analogue frequency ratio r = tan(pi f / fs) / tan(pi fc / fs), from the low, band and
// high responses 1, s and s^2 over s^2 + k s + 1 mixed by m0, m1, m2, at s = j r.
double analogueMagnitude (double r, double k, double m0, double m1, double m2)
{
    // The numerator m0 + m1 s + m2 s^2 and the denominator s^2 + k s + 1 are evaluated at s = j r,
    // where s^2 becomes -r^2.
    const double re = m0 - m2 * r * r, im = m1 * r;
    const double dre = 1.0 - r * r, dim = k * r;
    return std::sqrt ((re * re + im * im) / (dre * dre + dim * dim));
}

double frequencyAtRatio (double r, double fc, double fs)
{
    // Inverts the prewarp by solving tan(pi f / fs) = r tan(pi fc / fs) for f, so getMagnitude is
    // probed exactly where the analogue ratio is r; r = 1 gives fc.
    return std::atan (r * std::tan (pi * fc / fs)) * fs / pi;
}

TEST (SVF, MagnitudeMatchesHandDerivedValues)
{
    const float fs = 48000.0f, fc = 1000.0f;
    struct Case
    {
        std::function<void (SVF&)> set;
        double r, expected;
        const char* what;
    };
    // Each case sets a fresh filter through a callback and names the ratio at which to probe it. A
    // peak is expected to reach its gain at the centre and to be flat at 1 everywhere when its
    // gain is 1.
    const std::vector<Case> cases {
        // At the corner a low-pass has |1/(jk)| = q; an octave-like ratio of 2 gives 1/|(-3 + 2jk)|.
        { [&] (SVF& f) { f.setLowPass (fs, fc, 0.707f); }, 1.0, 0.707, "low-pass at the corner" },
        { [&] (SVF& f) { f.setLowPass (fs, fc, 0.707f); }, 2.0, analogueMagnitude (2.0, 1.0 / 0.707, 1, 0, 0), "low-pass above" },
        { [&] (SVF& f) { f.setHighPass (fs, fc, 2.0f); }, 1.0, 2.0, "high-pass at the corner" },
        { [&] (SVF& f) { f.setBandPass (fs, fc, 4.0f); }, 1.0, 1.0, "band-pass at the centre" },
        { [&] (SVF& f) { f.setNotch (fs, fc, 1.0f); }, 0.5, analogueMagnitude (0.5, 1.0, 1, 0, 1), "notch below" },
        { [&] (SVF& f) { f.setPeak (fs, fc, 1.5f, 3.0f); }, 1.0, 3.0, "peak at the centre" },
        { [&] (SVF& f) { f.setPeak (fs, fc, 1.5f, 1.0f); }, 0.3, 1.0, "peak at unity gain below" },
        { [&] (SVF& f) { f.setPeak (fs, fc, 1.5f, 1.0f); }, 3.0, 1.0, "peak at unity gain above" },
        // Cuts widen the bell: damping 7.5/q below unity gain, 1/q from unity up.
        { [&] (SVF& f) { f.setPeak (fs, fc, 1.0f, 0.999f); }, 2.0, analogueMagnitude (2.0, 7.5, 1, 7.5 * 0.999, 1), "cut of 0.999" },
        { [&] (SVF& f) { f.setPeak (fs, fc, 1.0f, 1.001f); }, 2.0, analogueMagnitude (2.0, 1.0, 1, 1.001, 1), "boost of 1.001" },
        { [&] (SVF& f) { f.setPeak (fs, fc, 1.0f, 0.5f); }, 2.0, analogueMagnitude (2.0, 7.5, 1, 3.75, 1), "cut of 0.5" },
    };
    for (const auto& c : cases)
    {
        SVF filter;
        c.set (filter);
        // The tolerance scales with 1 + expected, so a gain of 3 gets twice the window of a gain
        // of 1.
        EXPECT_NEAR (filter.getMagnitude ((float) frequencyAtRatio (c.r, fc, fs)), c.expected, 2e-5 * (1.0 + c.expected)) << c.what;
    }
}

TEST (SVF, ShelvesReachTheirGainAtTheEndsAndHalfwayInDecibelsAtTheFrequency)
{
    const float fs = 44100.0f;
    SVF low, high;
    low.setLowShelf (fs, 1000.0f, 0.707f, 4.0f);
    high.setHighShelf (fs, 1000.0f, 0.707f, 4.0f);
    // At 1 Hz the low shelf must show its full gain of 4, and the high shelf unity.
    EXPECT_NEAR (low.getMagnitude (1.0f), 4.0f, 1e-3f);
    // 21 kHz is close to Nyquist at 44.1 kHz, where the low shelf has only nearly returned to 1,
    // hence the looser 2e-2.
    EXPECT_NEAR (low.getMagnitude (21000.0f), 1.0f, 2e-2f);
    EXPECT_NEAR (high.getMagnitude (1.0f), 1.0f, 1e-3f);
    // Bilinear warping shrinks the top end; the analogue gain is reached only at infinity.
    EXPECT_GT (high.getMagnitude (21000.0f), 3.9f);
    // sqrt(4) = 2 at the given frequency: the integrators are tuned a quarter power away.
    EXPECT_NEAR (low.getMagnitude (1000.0f), 2.0f, 5e-3f);
    EXPECT_NEAR (high.getMagnitude (1000.0f), 2.0f, 5e-3f);
    // The frequency given to the setter reads back unchanged.
    EXPECT_FLOAT_EQ (low.getFrequency(), 1000.0f);
}

TEST (SVF, MagnitudeAboveTheLimitIsTheValueAtTheLimit)
{
    const float fs = 44100.0f;
    for (const auto& test : responseCases)
    {
        SVF filter;
        filter.setFromBand (test.band, fs);
        // Between 0.49 fs and 0.495 fs the magnitude may move only by a relative 1e-5. Any higher
        // frequency, even 100 kHz, which is above Nyquist, must give exactly the 0.495 fs value.
        const float atLimit = filter.getMagnitude (0.49f * fs);
        EXPECT_NEAR (filter.getMagnitude (0.495f * fs), atLimit, 1e-5f * atLimit) << test.name;
        EXPECT_EQ (filter.getMagnitude (100000.0f), filter.getMagnitude (0.495f * fs)) << test.name;
    }
}

TEST (SVF, OnePoleMagnitudesAtTheEnds)
{
    for (const float fs : { 22050.0f, 44100.0f, 192000.0f })
    {
        SVF high, low;
        high.setOnePoleHighPass (fs, 200.0f);
        low.setOnePoleLowPass (fs, 200.0f);
        // The one-pole high-pass is zero at DC and the one-pole low-pass is one there. Both are
        // checked at three sample rates.
        EXPECT_NEAR (high.getMagnitude (0.0f), 0.0f, 1e-6f);
        EXPECT_LT (high.getMagnitude (0.001f), 1e-3f);
        EXPECT_NEAR (low.getMagnitude (0.0f), 1.0f, 1e-6f);
        // Steps by a factor of 1.5 from 10 Hz up to 0.49 fs, checking that the high-pass stays
        // below unity at every step.
        for (float f = 10.0f; f <= 0.49f * fs; f *= 1.5f)
            EXPECT_LT (high.getMagnitude (f), 1.0f) << f;
        EXPECT_LT (high.getMagnitude (0.49f * fs), 1.0f);
    }
}

TEST (SVF, NeverSetFilterHasNoMagnitude)
{
    SVF filter;
    // A default-constructed SVF has no coefficients, and getMagnitude reports NaN for it.
    EXPECT_TRUE (std::isnan (filter.getMagnitude (1000.0f)));
}

TEST (SVF, OffLeavesSamplesBitIdentical)
{
    std::vector<float> samples { 0.1f, -0.7f, 1e-30f, 3.5f, -0.0f, 12345.678f };
    const auto original = samples;
    SVF filter;
    // A gain of 4 is given on purpose: Off must ignore it.
    filter.setFromBand ({ SVF::Off, 1000.0f, 0.707f, 4.0f }, 48000.0f);
    // The targets differ from the band's settings, so even a requested ramp must leave Off's
    // samples untouched.
    process (filter, samples, 2000.0f, 2.0f, 0.5f);
    // memcmp compares bit patterns, so -0.0f and tiny values must come back exactly as they went
    // in.
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ (std::memcmp (&samples[i], &original[i], sizeof (float)), 0) << i;
    EXPECT_EQ (filter.getMagnitude (1000.0f), 1.0f);
}

std::vector<float> noise (size_t length, unsigned seed)
{
    std::vector<float> out (length);
    unsigned state = seed;
    for (auto& x : out)
    {
        // Linear congruential noise that depends only on the seed, so each test repeats its input
        // exactly.
        state = state * 1664525u + 1013904223u;
        // state >> 8 keeps the top 24 bits; dividing by 2^24 gives [0, 1), and scaling maps it to
        // [-1, 1).
        x = (float) ((double) (state >> 8) / (double) (1u << 24) * 2.0 - 1.0);
    }
    return out;
}

TEST (SVF, TwoBlocksEqualOneBlockOverTheConcatenation)
{
    for (const auto& test : responseCases)
    {
        SVF whole, split;
        whole.setFromBand (test.band, 44100.0f);
        split.setFromBand (test.band, 44100.0f);
        // 300 samples, split at 128 into blocks of 128 and 172.
        auto all = noise (300, 7);
        std::vector<float> first (all.begin(), all.begin() + 128), second (all.begin() + 128, all.end());
        // The targets are the band's own settings, so splitting the block must not change a single
        // float; ASSERT_EQ demands exact equality.
        process (whole, all, test.band.frequency, test.band.q, test.band.gain);
        process (split, first, test.band.frequency, test.band.q, test.band.gain);
        process (split, second, test.band.frequency, test.band.q, test.band.gain);
        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_EQ (all[i], first[i]) << test.name << " " << i;
        for (size_t i = 0; i < second.size(); ++i)
            ASSERT_EQ (all[first.size() + i], second[i]) << test.name << " " << i;
    }
}

TEST (SVF, RampStartsOnTheOldCoefficientsAndEndsOnTheNewOnes)
{
    const float fs = 48000.0f;
    const auto input = noise (64, 3);

    // The first sample of a ramp still runs on the old coefficients.
    SVF ramped, old;
    ramped.setPeak (fs, 500.0f, 1.0f, 2.0f);
    old.setPeak (fs, 500.0f, 1.0f, 2.0f);
    auto a = input, b = input;
    // Ramps over all 64 samples from 500 Hz, q 1, gain 2 to 4000 Hz, q 3, gain 0.25.
    ramped.processBlock (a.data(), 64, 64, 4000.0f, 3.0f, 0.25f);
    old.processBlock (b.data(), 64, 64, 500.0f, 1.0f, 2.0f);
    // Both filters start from silence on the same coefficients, so the first output must match
    // exactly.
    EXPECT_EQ (a[0], b[0]);
    // By sample 10 the ramp has moved the coefficients far enough to change the output.
    EXPECT_NE (a[10], b[10]);

    // After the block the filter is exactly the one the setter makes.
    SVF fresh;
    fresh.setPeak (fs, 4000.0f, 3.0f, 0.25f);
    // Exact equality: after the ramp the coefficients must be the setter's own, not a close
    // interpolated value.
    for (const float f : { 100.0f, 1000.0f, 4000.0f, 15000.0f })
        EXPECT_EQ (ramped.getMagnitude (f), fresh.getMagnitude (f)) << f;
}

TEST (SVF, ShortRampHoldsTheNewCoefficientsForTheRestOfTheBlock)
{
    // A one-sample ramp: sample 0 on the old settings, the rest on the new ones.
    const float fs = 44100.0f;
    const auto input = noise (32, 11);
    SVF ramped, stepped;
    ramped.setLowPass (fs, 300.0f, 0.707f);
    stepped.setLowPass (fs, 300.0f, 0.707f);
    auto a = input;
    // A block of 32 samples with a ramp of only 1 sample.
    ramped.processBlock (a.data(), 32, 1, 5000.0f, 2.0f, 1.0f);
    std::vector<float> head (input.begin(), input.begin() + 1), tail (input.begin() + 1, input.end());
    stepped.processBlock (head.data(), 1, 1, 300.0f, 0.707f, 1.0f);
    // Stepping to the new coefficients after sample 0 and then running the remaining 31 samples is
    // what the one-sample ramp must reproduce.
    stepped.setLowPass (fs, 5000.0f, 2.0f);
    stepped.processBlock (tail.data(), 31, 31, 5000.0f, 2.0f, 1.0f);
    EXPECT_EQ (a[0], head[0]);
    // The tail is compared within a few ulps rather than bit for bit.
    for (size_t i = 0; i < tail.size(); ++i)
        EXPECT_FLOAT_EQ (a[i + 1], tail[i]) << i;
}

TEST (SVF, OnePoleRampsOverTheBlock)
{
    const float fs = 44100.0f;
    SVF ramped, fresh;
    ramped.setOnePoleLowPass (fs, 100.0f);
    fresh.setOnePoleLowPass (fs, 3000.0f);
    std::vector<float> ones (100, 1.0f);
    // A one-pole ramp from 100 Hz to 3000 Hz across all 100 samples.
    ramped.processOnePole (ones.data(), 100, 3000.0f);
    // The first sample uses the 100 Hz coefficient: g = w / (1 + w), w = tan(pi 100 / fs).
    const double w = std::tan (pi * 100.0 / fs);
    // From a zero state, the first output for a unit input is the coefficient g itself.
    EXPECT_NEAR (ones[0], w / (1.0 + w), 1e-6);
    EXPECT_FLOAT_EQ (ramped.getFrequency(), 3000.0f);
    // After the block the coefficients equal a freshly set 3000 Hz low-pass, exactly.
    EXPECT_EQ (ramped.getMagnitude (1000.0f), fresh.getMagnitude (1000.0f));
}

TEST (SVF, ResetGivesTheRestingStateOfTheLowOutput)
{
    SVF filter;
    filter.setLowPass (44100.0f, 100.0f, 0.707f);
    // Presets the states as if 0.5 had always been the input, so a constant 0.5 comes out
    // unchanged from the first sample, with no transient.
    filter.reset (0.5f);
    std::vector<float> constant (64, 0.5f);
    process (filter, constant, 100.0f, 0.707f, 1.0f);
    for (const float y : constant)
        EXPECT_NEAR (y, 0.5f, 1e-6f);
}

TEST (SVF, SetFromBandStartsFromASilentFilter)
{
    SVF filter;
    filter.setLowPass (44100.0f, 1000.0f, 0.707f);
    std::vector<float> dc (512, 1.0f);
    process (filter, dc, 1000.0f, 0.707f, 1.0f);

    // The 512 samples of DC have charged the integrators. Silence in must still give exact zeros
    // out, which shows that setFromBand clears the states.
    filter.setFromBand ({ SVF::HighShelf, 2000.0f, 1.0f, 2.0f }, 44100.0f);
    EXPECT_EQ (filter.getType(), SVF::HighShelf);
    std::vector<float> silence (64, 0.0f);
    process (filter, silence, 2000.0f, 1.0f, 2.0f);
    for (const float y : silence)
        EXPECT_EQ (y, 0.0f);
}

TEST (SVF, StaysFiniteForEveryTypeAndParameterAtEverySampleRate)
{
    // Extremes of the EQ ranges: 20 Hz .. 20 kHz, q 0.2 .. 8, +-24 dB, jumping every block.
    const float gains[] { 0.0630957f, 1.0f, 15.848932f };
    const float frequencies[] { 20.0f, 20000.0f, 1000.0f, 20.0f, 20000.0f };
    const float qs[] { 0.2f, 8.0f, 0.707f };
    const auto input = noise (256, 5);
    for (const float fs : { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        // Covers every type from LowPass to Off through its integer value.
        for (int type = SVF::LowPass; type <= SVF::Off; ++type)
        {
            SVF filter;
            // Starts at the low corner of the ranges: 20 Hz, q 0.2, -24 dB.
            filter.setFromBand ({ (SVF::EQType) type, 20.0f, 0.2f, 0.0630957f }, fs);
            float peak = 0.0f;
            // Three rounds of 5 frequencies, 3 q values and 3 gains make 135 blocks per type and
            // rate, each ramping from the previous block's settings.
            for (int round = 0; round < 3; ++round)
                for (const float f : frequencies)
                    for (const float q : qs)
                        for (const float gain : gains)
                        {
                            auto block = input;
                            filter.processBlock (block.data(), 256, 256, f, q, gain);
                            for (const float y : block)
                            {
                                ASSERT_TRUE (std::isfinite (y)) << type << " " << fs << " " << f;
                                peak = std::max (peak, std::abs (y));
                            }
                            ASSERT_TRUE (std::isfinite (filter.getMagnitude (f)));
                        }
            // A bounded ramp between bounded filters stays within a modest factor of the input.
            EXPECT_LT (peak, 1000.0f) << type << " " << fs;
        }
    }
}

} // namespace
