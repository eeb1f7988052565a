#include "ImpulseResponseFixtures.h"

#include "common/dsp/SVF.h"

#include <cmath>
#include <complex>

using namespace irtest;

namespace
{

constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

struct ShapingTest : ::testing::Test
{
    std::shared_ptr<const ImpulseResponse::Processed> shape (const Channels& channels, const ImpulseResponse::Shaping& shaping,
                                                             double fileRate = rate, double hostRate = rate)
    {
        response.setHostSampleRate (hostRate);
        response.setShaping (shaping);
        response.loadFile (folder.writeWav ("Response.wav", channels, fileRate));
        return response.getProcessed();
    }

    ResponseFolder folder;
    ImpulseResponse response;
};

std::vector<float> ramp (int length, float from, float step)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = from + step * (float) i;
    return samples;
}

ImpulseResponse::Shaping with (void (*change) (ImpulseResponse::Shaping&))
{
    auto shaping = neutralShaping();
    change (shaping);
    return shaping;
}

} // namespace

// With every shaping value at its default the response is the normalised raw one under the
// fade-out 1 - sqrt(j / N).
TEST_F (ShapingTest, DefaultShapingOnlyFadesOut)
{
    const auto p = shape ({ constant (100, 0.01f) }, ImpulseResponse::Shaping());
    ASSERT_EQ (p->processedL.size(), 100u);
    for (int j = 0; j < 100; ++j)
    {
        EXPECT_FLOAT_EQ (p->processedL[(size_t) j], 0.01f * (float) (1.0 - std::sqrt (j / 100.0))) << j;
        EXPECT_EQ (p->processedR[(size_t) j], p->processedL[(size_t) j]);
    }
    EXPECT_DOUBLE_EQ (p->lengthSeconds, 100.0 / rate);
}

// Energy counts the left and right channels only. 2 * 50 * 0.2^2 = 4 halves the response;
// anything below 1 stays as it is.
TEST_F (ShapingTest, NormalisationOnlyAttenuates)
{
    struct Case
    {
        int length;
        float value;
        float expected;
    };
    for (const auto& c : { Case { 50, 0.2f, 0.1f }, Case { 64, 0.01f, 0.01f }, Case { 10, 0.2f, 0.2f } })
    {
        const auto p = shape ({ constant (c.length, c.value), constant (c.length, c.value) }, neutralShaping());
        expectAll (p->processedL, c.expected, "L");
        expectAll (p->processedR, c.expected, "R");
    }

    const auto p = shape ({ constant (64, 0.01f), constant (64, 0.9f), constant (64, 0.9f), constant (64, 0.01f) },
                          neutralShaping());
    expectAll (p->processedLtoR, 0.9f, "cross paths are not counted");
}

TEST_F (ShapingTest, ReverseTurnsEveryChannelAround)
{
    const auto forward = ramp (200, 0.002f, 0.0001f);
    const auto p = shape ({ forward, forward, forward, forward }, with ([] (auto& s) { s.reverse = true; }));
    EXPECT_TRUE (p->reverse);
    for (const auto* channel : { &p->processedL, &p->processedLtoR, &p->processedRtoL, &p->processedR })
        for (size_t i = 0; i < forward.size(); ++i)
            ASSERT_FLOAT_EQ ((*channel)[i], forward[forward.size() - 1 - i]);
}

// 96 kHz to 48 kHz: half the samples, each scaled by the ratio 2, so the sum of the response
// (its level under the convolution) stays.
TEST_F (ShapingTest, ResamplingHalvesLengthAndKeepsLevel)
{
    const auto p = shape ({ constant (960, 0.01f) }, neutralShaping(), 96000.0, 48000.0);
    ASSERT_EQ (p->processedL.size(), 480u);
    for (size_t i = 100; i < 380; ++i)
        ASSERT_NEAR (p->processedL[i], 0.02f, 0.0002f) << i;
    double sum = 0;
    for (auto x : p->processedL)
        sum += x;
    EXPECT_NEAR (sum, 960 * 0.01, 960 * 0.01 * 0.02);
    EXPECT_DOUBLE_EQ (p->lengthSeconds, 480 / 48000.0);
}

// Length ceil(N * 2^stretch); stretch 0 leaves every sample as it was.
TEST_F (ShapingTest, StretchScalesTheLength)
{
    struct Case
    {
        float stretch;
        size_t expectedLength;
    };
    for (const auto& c : { Case { 1.0f, 2000 }, Case { -1.0f, 500 }, Case { 0.5f, 1415 }, Case { 0.0f, 1000 } })
    {
        auto shaping = neutralShaping();
        shaping.stretch = c.stretch;
        const auto p = shape ({ constant (1000, 0.01f) }, shaping);
        EXPECT_EQ (p->processedL.size(), c.expectedLength) << c.stretch;
        EXPECT_NEAR (p->processedL[c.expectedLength / 2], 0.01f, 0.0002f) << c.stretch;
    }
    const auto raw = ramp (1000, 0.002f, 0.00001f);
    const auto p = shape ({ raw }, neutralShaping());
    for (size_t i = 0; i < raw.size(); ++i)
        ASSERT_EQ (p->processedL[i], raw[i]);
}

// Trims of 0.25 from each end keep samples [250, 750) of 1000; the length in seconds still
// counts all 1000. Trims that meet leave nothing.
TEST_F (ShapingTest, TrimKeepsTheMiddle)
{
    const auto raw = ramp (1000, 0.002f, 0.00001f);
    auto shaping = neutralShaping();
    shaping.trimLeft = 0.25f;
    shaping.trimRight = 0.25f;
    auto p = shape ({ raw }, shaping);
    ASSERT_EQ (p->processedL.size(), 500u);
    EXPECT_EQ (p->processedL.front(), raw[250]);
    EXPECT_EQ (p->processedL.back(), raw[749]);
    EXPECT_DOUBLE_EQ (p->lengthSeconds, 1000 / rate);

    shaping.trimLeft = 0.5f;
    shaping.trimRight = 0.5f;
    p = shape ({ raw }, shaping);
    EXPECT_TRUE (p->processedL.empty());
    EXPECT_TRUE (p->processedR.empty());
}

// What a display needs to draw the whole length: the cut sample counts and the largest
// magnitude before gain. Ramp 0.002 .. 0.01199 (energy below 1, so not normalised): its
// largest sample is the last, 0.002 + 999 * 0.00001; the gain of 4 does not count.
TEST_F (ShapingTest, PublishesThePeakAndTheTrimmedCounts)
{
    const auto raw = ramp (1000, 0.002f, 0.00001f);
    auto shaping = neutralShaping();
    shaping.trimLeft = 0.1f;
    shaping.trimRight = 0.3f;
    shaping.gain = 4.0f;
    const auto p = shape ({ raw, raw }, shaping);
    EXPECT_FLOAT_EQ (p->peak, raw.back());
    EXPECT_EQ (p->trimmedStart, 100);
    EXPECT_EQ (p->trimmedEnd, 300);
    EXPECT_EQ (p->processedL.size(), 600u);

    response.clear();
    const auto silent = response.getProcessed();
    EXPECT_EQ (silent->peak, 0.0f);
    EXPECT_EQ (silent->trimmedStart, 0);
    EXPECT_EQ (silent->trimmedEnd, 0);
}

// Fade-in multiplies sample i by i/a, fade-out sample N-d+j by 1-sqrt(j/d); they multiply
// where they overlap. N = 100 samples of 0.01.
TEST_F (ShapingTest, FadesFollowTheirCurves)
{
    struct Case
    {
        float attack, decay;
        int index;
        double factor;
    };
    for (const auto& c : { Case { 0.5f, 0, 0, 0.0 }, Case { 0.5f, 0, 25, 0.5 }, Case { 0.5f, 0, 49, 0.98 },
                           Case { 0.5f, 0, 50, 1.0 }, Case { 0, 0.5f, 49, 1.0 }, Case { 0, 0.5f, 50, 1.0 },
                           Case { 0, 0.5f, 75, 1.0 - std::sqrt (0.5) }, Case { 0, 0.5f, 99, 1.0 - std::sqrt (0.98) },
                           Case { 0.6f, 0.6f, 50, (50.0 / 60.0) * (1.0 - std::sqrt (10.0 / 60.0)) } })
    {
        auto shaping = neutralShaping();
        shaping.attack = c.attack;
        shaping.decay = c.decay;
        const auto p = shape ({ constant (100, 0.01f) }, shaping);
        EXPECT_NEAR (p->processedL[(size_t) c.index], 0.01 * c.factor, 1e-8) << c.attack << " " << c.decay << " " << c.index;
    }
}

// Gain multiplies; anything beyond +-1 afterwards is clipped before the fades.
TEST_F (ShapingTest, GainThenClip)
{
    auto shaping = neutralShaping();
    shaping.gain = 2.0f;
    expectAll (shape ({ constant (64, 0.01f) }, shaping)->processedL, 0.02f, "gain 2");

    shaping.gain = 200.0f;
    auto p = shape ({ constant (64, 0.01f), constant (64, -0.01f) }, shaping);
    expectAll (p->processedL, 1.0f, "clipped high");
    expectAll (p->processedR, -1.0f, "clipped low");

    shaping.decay = 0.5f;
    p = shape ({ constant (64, 0.01f) }, shaping);
    EXPECT_FLOAT_EQ (p->processedL[48], (float) (1.0 - std::sqrt (16.0 / 32.0)));
}

namespace
{

std::complex<double> spectrumAt (const std::vector<float>& x, double frequency)
{
    std::complex<double> sum;
    const auto w = 2.0 * pi * frequency / rate;
    for (size_t n = 0; n < x.size(); ++n)
        sum += (double) x[n] * std::polar (1.0, -w * (double) n);
    return sum;
}

EQBand band (SVF::EQType type, float frequency, float q, float gain = 1.0f)
{
    EQBand b;
    b.type = type;
    b.frequency = frequency;
    b.q = q;
    b.gain = gain;
    return b;
}

double magnitudeOf (const std::vector<EQBand>& bands, double frequency)
{
    double m = 1.0;
    for (const auto& b : bands)
    {
        SVF filter;
        filter.setFromBand (b, (float) rate);
        m *= filter.getMagnitude ((float) frequency);
    }
    return m;
}

} // namespace

// An impulse of 0.5 through the post EQ: its spectrum is 0.5 times the product of the bands'
// magnitudes. The sample of 0.001 at the end only keeps the length; its own contribution
// (0.001 times the first output sample per unit input) is taken out again.
TEST_F (ShapingTest, PostEqMatchesTheFilterMagnitudes)
{
    const std::vector<std::vector<EQBand>> cases {
        { band (SVF::Peak, 1000, 1, 2) },
        { band (SVF::Peak, 3000, 2, 0.5f) },
        { band (SVF::LowShelf, 200, 0.707f, 4) },
        { band (SVF::HighShelf, 6000, 0.707f, 0.25f) },
        { band (SVF::LowPass, 2000, 0.707f) },
        { band (SVF::HighPass, 300, 0.707f) },
        { band (SVF::BandPass, 1000, 2) },
        { band (SVF::Notch, 1000, 1) },
        { band (SVF::OnePoleLowPass, 1000, 0.707f) },
        { band (SVF::OnePoleHighPass, 500, 0.707f) },
        { band (SVF::HighPass, 80, 0.707f), band (SVF::Peak, 2500, 1.5f, 3), band (SVF::HighShelf, 8000, 0.707f, 0.5f) },
    };
    constexpr int length = 8192;
    std::vector<float> raw ((size_t) length, 0.0f);
    raw[0] = 0.5f;
    raw[length - 1] = 0.001f;

    for (const auto& bands : cases)
    {
        auto shaping = neutralShaping();
        shaping.postEqBands = bands;
        const auto p = shape ({ raw }, shaping);
        ASSERT_EQ (p->processedL.size(), (size_t) length);
        const auto firstPerUnit = (double) p->processedL[0] / 0.5;

        for (double f : { 50.0, 100.0, 300.0, 1000.0, 2000.0, 5000.0, 10000.0, 18000.0 })
        {
            const auto lengthKeeper = 0.001 * firstPerUnit * std::polar (1.0, -2.0 * pi * f / rate * (length - 1));
            const auto measured = std::abs (spectrumAt (p->processedL, f) - lengthKeeper) / 0.5;
            const auto expected = magnitudeOf (bands, f);
            EXPECT_NEAR (measured, expected, 1e-3 + 1e-3 * expected) << "type " << bands[0].type << " at " << f << " Hz";
        }
        EXPECT_EQ (p->processedR, p->processedL);
    }
}

// Decay EQ: a sine whose bins all see the same band magnitude m grows (or shrinks) by
// 3^(u r) (or 0.1^(-u r)) per hop of 1024 samples, u = 1 - 2 clamp((24 - 20 log10 m) / 48),
// r = decayRate * 4096 / fs. Measured as the RMS ratio of two windows eight hops apart.
TEST_F (ShapingTest, DecayEqGrowsEachBinByItsFactorPerHop)
{
    struct Case
    {
        EQBand band;
        float decayRate;
    };
    const Case cases[] = {
        { band (SVF::HighShelf, 500, 0.707f, 4), 1.0f },
        { band (SVF::Peak, 6000, 0.3f, 15.848932f), 1.0f },
        { band (SVF::Peak, 6000, 0.3f, 15.848932f), 0.5f },
        { band (SVF::Peak, 6000, 0.3f, 0.5f), 1.0f },
        { band (SVF::LowPass, 500, 0.707f), 2.0f },
    };
    constexpr double sineHz = 6000.0; // bin 512 of 4096 at 48 kHz
    constexpr int length = 48000;
    constexpr int hops = 8;
    std::vector<float> raw ((size_t) length);
    for (int i = 0; i < length; ++i)
        raw[(size_t) i] = 0.05f * (float) std::sin (2.0 * pi * sineHz * i / rate);

    for (const auto& c : cases)
    {
        auto shaping = neutralShaping();
        shaping.decayRate = c.decayRate;
        shaping.decayEqBands = { c.band };
        const auto p = shape ({ raw }, shaping);

        const auto m = magnitudeOf ({ c.band }, sineHz);
        const auto u = 1.0 - 2.0 * std::clamp ((24.0 - 20.0 * std::log10 (m)) / 48.0, 0.0, 1.0);
        const auto r = c.decayRate * 4096.0 / rate;
        const auto perHop = u >= 0 ? std::pow (3.0, u * r) : std::pow (0.10000002384185791, -u * r);

        auto rms = [&] (int from) {
            double sum = 0;
            for (int i = from; i < from + 4096; ++i)
                sum += (double) p->processedL[(size_t) i] * p->processedL[(size_t) i];
            return std::sqrt (sum);
        };
        const auto measured = rms (12288 + hops * 1024) / rms (12288);
        EXPECT_NEAR (measured, std::pow (perHop, hops), 0.01 * std::pow (perHop, hops))
            << "type " << c.band.type << ", u " << u << ", decay rate " << c.decayRate;
    }
}

// The per-bin gain of a 20 s response at 8 kHz would compound to 3^320 per bin; bounded, the
// response stays finite and within the clip.
TEST_F (ShapingTest, DecayEqKeepsALongResponseFinite)
{
    constexpr double lowRate = 8000.0;
    constexpr int length = 20 * 8000;
    std::vector<float> noise ((size_t) length);
    uint32_t state = 12345;
    for (auto& x : noise)
    {
        state = state * 1664525u + 1013904223u;
        x = 0.1f * ((float) (state >> 8) / 8388608.0f - 1.0f);
    }

    for (const auto& b : { band (SVF::Peak, 1000, 0.3f, 15.848932f), band (SVF::LowPass, 200, 0.707f) })
    {
        auto shaping = neutralShaping();
        shaping.decayRate = 2.0f;
        shaping.decayEqBands = { b };
        const auto p = shape ({ noise }, shaping, lowRate, lowRate);
        ASSERT_EQ (p->processedL.size(), (size_t) length);
        for (const auto* channel : { &p->processedL, &p->processedR })
            for (auto x : *channel)
                ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 1.0f) << "type " << b.type;
    }
}

// A bin grows by its factor per hop until it reaches the decay EQ's own gain there, and
// stays: a 6 kHz sine under a +24 dB peak at 6 kHz (decay rate 2: 3^(2 x 4096 / 48000) =
// 1.206 per hop, the gain reached after 15 hops) ends up exactly 15.85 times as loud as the
// untouched first frames, not clipped at full scale.
TEST_F (ShapingTest, DecayEqRaisesNoBinAboveItsOwnGain)
{
    constexpr double sineHz = 6000.0; // bin 512 of 4096 at 48 kHz
    constexpr int length = 96000;
    std::vector<float> raw ((size_t) length);
    for (int i = 0; i < length; ++i)
        raw[(size_t) i] = 0.001f * (float) std::sin (2.0 * pi * sineHz * i / rate);

    const auto peak = band (SVF::Peak, 6000, 0.3f, 15.848932f);
    auto shaping = neutralShaping();
    shaping.decayRate = 2.0f;
    shaping.decayEqBands = { peak };
    const auto p = shape ({ raw }, shaping);

    // RMS over 4096 samples (whole cycles of the sine), against the raw sine's 0.001 / sqrt 2.
    auto rms = [&p] (int from) {
        double sum = 0;
        for (int i = from; i < from + 4096; ++i)
            sum += (double) p->processedL[(size_t) i] * p->processedL[(size_t) i];
        return std::sqrt (sum / 4096);
    };
    const auto rawRms = 0.001 / std::sqrt (2.0);
    const auto gain = magnitudeOf ({ peak }, sineHz);
    EXPECT_NEAR (rms (length / 2) / rawRms, gain, 0.01 * gain);
    EXPECT_NEAR (rms (length - 8192) / rawRms, gain, 0.01 * gain);
}

// Legal settings on the embedded response (+24 dB at 1 kHz, "irdecayrate" 2) leave no sample
// at full scale; unbounded, nearly half of them were.
TEST_F (ShapingTest, DecayEqBoostLeavesTheDefaultResponseBelowFullScale)
{
    auto shaping = ImpulseResponse::Shaping();
    shaping.decayRate = 2.0f;
    shaping.decayEqBands = { band (SVF::Peak, 1000, 0.707f, 15.848932f) };
    response.setHostSampleRate (rate);
    response.setShaping (shaping);
    response.loadFile ({});
    const auto p = response.getProcessed();
    ASSERT_FALSE (p->processedL.empty());
    for (const auto* channel : { &p->processedL, &p->processedR, &p->processedLtoR, &p->processedRtoL })
        for (auto x : *channel)
            ASSERT_LT (std::abs (x), 1.0f);
}

// The decay starts after the 25 ms the first frames cover: at 48 kHz frames 0 to 2 pass
// unchanged, so the samples before 3 hops (3072) keep their values, and later ones grow.
TEST_F (ShapingTest, DecayEqLeavesTheFirstFramesAlone)
{
    std::vector<float> raw (16384);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = 0.005f * (float) std::sin (2.0 * pi * 6000.0 * (double) i / rate);
    auto shaping = neutralShaping();
    shaping.decayEqBands = { band (SVF::HighShelf, 500, 0.707f, 4) };
    const auto p = shape ({ raw }, shaping);
    for (size_t i = 0; i < 3072; ++i)
        ASSERT_NEAR (p->processedL[i], raw[i], 1e-7f) << i;
    double grown = 0, original = 0;
    for (size_t i = 8192; i < 8192 + 1024; ++i)
    {
        grown += (double) p->processedL[i] * p->processedL[i];
        original += (double) raw[i] * raw[i];
    }
    EXPECT_GT (std::sqrt (grown / original), 1.1);
}

// The first sample lies under a window weight of zero; the decay EQ keeps it.
TEST_F (ShapingTest, DecayEqKeepsTheFirstSample)
{
    auto raw = constant (8192, 0.002f);
    raw[0] = 0.5f;
    auto shaping = neutralShaping();
    shaping.decayEqBands = { band (SVF::HighShelf, 500, 0.707f, 4) };
    const auto p = shape ({ raw }, shaping);
    EXPECT_FLOAT_EQ (p->processedL[0], 0.5f);
    EXPECT_NEAR (p->processedL[100], 0.002f, 1e-6f);
}

TEST_F (ShapingTest, ReshapeRepeatsAndCountsVersions)
{
    auto shaping = neutralShaping();
    shaping.postEqBands = { band (SVF::Peak, 1000, 1, 2) };
    const auto first = shape ({ ramp (3000, 0.002f, 0.00001f) }, shaping);
    response.reshape();
    const auto second = response.getProcessed();
    EXPECT_EQ (second->processedL, first->processedL);
    EXPECT_EQ (second->version, first->version + 1);
    EXPECT_EQ (response.getProcessedLength(), 3000);
}

// Shaping values replaced while nothing reshapes reach the next reshape; equal values are
// not taken again.
TEST_F (ShapingTest, SetShapingIfChangedComparesValuesAndBands)
{
    const auto bandsEqual = [] (const std::vector<EQBand>& a, const std::vector<EQBand>& b) {
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(), [] (const EQBand& x, const EQBand& y) {
                   return x.type == y.type && std::abs (x.frequency - y.frequency) <= 1e-6f && std::abs (x.q - y.q) <= 1e-6f
                       && std::abs (x.gain - y.gain) <= 1e-6f;
               });
    };
    auto shaping = neutralShaping();
    EXPECT_TRUE (response.setShapingIfChanged (shaping, bandsEqual));
    EXPECT_FALSE (response.setShapingIfChanged (shaping, bandsEqual));
    shaping.postEqBands = { band (SVF::Peak, 1000, 1, 2) };
    EXPECT_TRUE (response.setShapingIfChanged (shaping, bandsEqual));
    shaping.postEqBands[0].frequency += 1e-7f;
    EXPECT_FALSE (response.setShapingIfChanged (shaping, bandsEqual));
    shaping.gain = 0.5f;
    EXPECT_TRUE (response.setShapingIfChanged (shaping, bandsEqual));
    EXPECT_EQ (response.getShaping().gain, 0.5f);
}
