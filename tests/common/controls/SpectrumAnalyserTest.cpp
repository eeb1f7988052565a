#include "common/controls/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>

namespace
{

constexpr int ringSize = 8192;
constexpr int fftSize = SpectrumAnalyser::fftSize;
constexpr double pi = 3.14159265358979323846;

using Ring = std::array<std::atomic<float>, ringSize>;

// Fills the fftSize ring positions before writeCount (a running count, taken modulo the ring)
// with a sine of amplitude a that completes `cycles` periods in fftSize samples, oldest first,
// and every other position with a sine of otherCycles.
void writeSine (Ring& ring, juce::uint64 writeCount, double a, int cycles, int otherCycles)
{
    for (int i = 0; i < ringSize; ++i)
        ring[(size_t) i].store ((float) (a * std::sin (2.0 * pi * otherCycles * i / fftSize)));
    const auto start = writeCount + ringSize - fftSize;
    for (int n = 0; n < fftSize; ++n)
        ring[(size_t) ((start + (juce::uint64) n) % ringSize)].store ((float) (a * std::sin (2.0 * pi * cycles * n / fftSize)));
}

// A sine of amplitude A centred on bin k0: with the window normalised to sum N, its DFT at k0
// is A/2 * N, so the first update leaves 0.8 * (A/2 * N) / N = 0.4 A there; a second update of
// the same audio 0.8 x + 0.2 x' = 0.96 * 0.5 A. Bin k0 + 1 holds the window's first cosine
// term relative to its mean, a1 / (2 a0) = 0.48829 / 0.7175 = 0.68054 of that; bins far away
// are below the window's -92 dB side lobes.
TEST (SpectrumAnalyserTest, SineBinsFromTheSamplesBeforeTheWritePosition)
{
    Ring ring;
    constexpr int k0 = 100;
    constexpr double amplitude = 0.5;
    // A running count three times round the ring: the window wraps across the ring's end.
    const juce::uint64 writeCount = 3 * ringSize + 1000;
    writeSine (ring, writeCount, amplitude, k0, 37);

    SpectrumAnalyser analyser;
    analyser.update (ring.data(), ringSize, writeCount);
    EXPECT_NEAR (analyser.getBin (k0), 0.4 * amplitude, 0.002);
    EXPECT_NEAR (analyser.getBin (k0 + 1), 0.4 * amplitude * 0.68054, 0.002);
    EXPECT_NEAR (analyser.getBin (k0 - 1), 0.4 * amplitude * 0.68054, 0.002);
    EXPECT_LT (analyser.getBin (37), 1e-5f) << "samples outside the window were analysed";
    EXPECT_LT (analyser.getBin (k0 + 20), 1e-5f);

    analyser.update (ring.data(), ringSize, writeCount);
    EXPECT_NEAR (analyser.getBin (k0), 0.96 * 0.5 * amplitude, 0.002);
}

// Bin k of the shape sits at x = W log10 (max (20, k fs / 4094) / 20) / 3 and
// y = H - (L + 90) / 90 H. Amplitude 2.5 gives 0.4 * 2.5 = 1 (0 dB, the top) at bin 100;
// at 48 kHz that is 1172.4 Hz, x = 300 log10 (58.62) / 3 = 176.81. An empty bin sits on the
// bottom edge.
TEST (SpectrumAnalyserTest, ShapeMapsBinsOntoTheLogAxis)
{
    Ring ring;
    writeSine (ring, 0, 2.5, 100, 100);
    SpectrumAnalyser analyser;
    analyser.update (ring.data(), ringSize, 0);

    const auto shape = analyser.createShape ({ 0.0f, 0.0f, 300.0f, 90.0f }, 48000.0);
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (shape); it.next();)
        points.emplace_back (it.x1, it.y1);

    ASSERT_EQ (points.size(), (size_t) SpectrumAnalyser::numBins + 2);
    EXPECT_EQ (points.front(), juce::Point<float> (0.0f, 90.0f));
    EXPECT_EQ (points.back(), juce::Point<float> (300.0f, 90.0f));
    EXPECT_NEAR (points[1 + 100].x, 176.81f, 0.01f);
    EXPECT_NEAR (points[1 + 100].y, 0.0f, 0.05f);
    EXPECT_FLOAT_EQ (points[1 + 0].x, 0.0f);
    EXPECT_FLOAT_EQ (points[1 + 1000].y, 90.0f);
}

// A processor that was never prepared reports 0 Hz (or a host sends nonsense): the shape stays
// finite, drawn as at the fallback rate.
TEST (SpectrumAnalyserTest, UnusableSampleRateGivesAFiniteShape)
{
    Ring ring;
    writeSine (ring, 0, 1.0, 50, 50);
    SpectrumAnalyser analyser;
    analyser.update (ring.data(), ringSize, 0);

    for (const auto rate : { 0.0, -1.0, std::nan (""), HUGE_VAL })
    {
        EXPECT_EQ (SpectrumAnalyser::usableSampleRate (rate), SpectrumAnalyser::fallbackSampleRate);
        const auto shape = analyser.createShape ({ 0.0f, 0.0f, 300.0f, 90.0f }, rate);
        for (juce::Path::Iterator it (shape); it.next();)
            ASSERT_TRUE (std::isfinite (it.x1) && std::isfinite (it.y1)) << rate;
    }
    EXPECT_EQ (SpectrumAnalyser::usableSampleRate (48000.0), 48000.0);
}

// One NaN or infinity among the samples would make every bin non-finite, and the smoothing
// would keep it there for good. Such a sample counts as silence: amid silence the spectrum
// stays 0, amid the sine of the first test bin k0 reads as without it, within the sample's own
// share (one sample of 4096 changes a bin by at most 0.5 x 2 / 4096 x 0.8 = 0.0002).
TEST (SpectrumAnalyserTest, NonFiniteSamplesCountAsSilence)
{
    constexpr int k0 = 100;
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        Ring ring;
        for (auto& sample : ring)
            sample.store (0.0f);
        ring[(size_t) (ringSize - 10)].store (bad);
        SpectrumAnalyser analyser;
        analyser.update (ring.data(), ringSize, 0);
        for (int k = 0; k < SpectrumAnalyser::numBins; ++k)
            ASSERT_EQ (analyser.getBin (k), 0.0f) << bad << " bin " << k;

        writeSine (ring, 0, 0.5, k0, 37);
        ring[(size_t) (ringSize - 10)].store (bad);
        analyser.update (ring.data(), ringSize, 0);
        EXPECT_NEAR (analyser.getBin (k0), 0.4 * 0.5, 0.002) << bad;
    }
}

// Samples at the float limit overflow the transform: the bins stay finite and fall back once
// the audio is quiet again, at 0.2 per update.
TEST (SpectrumAnalyserTest, AnOverflowingTransformFallsBackToFiniteBins)
{
    Ring ring;
    for (auto& sample : ring)
        sample.store (std::numeric_limits<float>::max());
    SpectrumAnalyser analyser;
    analyser.update (ring.data(), ringSize, 0);
    EXPECT_TRUE (std::isfinite (analyser.getBin (0)));

    for (auto& sample : ring)
        sample.store (0.0f);
    for (int i = 0; i < 60; ++i)
        analyser.update (ring.data(), ringSize, 0);
    // max x 0.8 x 0.2^60 is about 3e-4.
    EXPECT_LT (analyser.getBin (0), 1e-3f);
}

} // namespace
