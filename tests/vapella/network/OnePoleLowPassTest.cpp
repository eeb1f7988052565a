#include "vapella/OnePoleLowPass.h"

#include "FrequencyResponse.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{

using vapella::OnePoleLowPass;
using vapella::testing::impulseResponseOf;
using vapella::testing::responseAt;

OnePoleLowPass makeLowPass (double cutoffHz, double sampleRate)
{
    OnePoleLowPass filter;
    filter.setSampleRate (sampleRate);
    filter.setCutoff (cutoffHz);
    return filter;
}

TEST (OnePoleLowPass, UnityAtDcAndMinusThreeDecibelsAtTheCutoff)
{
    struct Case { double cutoff; double sampleRate; double measuredCutoff; };

    const Case cases[] = {
        { 1000.0, 48000.0, 1000.0 },
        { 100.0, 44100.0, 100.0 },
        { 15000.0, 96000.0, 15000.0 },
        { 20000.0, 32000.0, 0.499 * 32000.0 }, // above Nyquist: held at 0.499 fs
        { 16000.0, 32000.0, 0.499 * 32000.0 }, // exactly Nyquist: the same
    };

    for (const auto& c : cases)
    {
        auto filter = makeLowPass (c.cutoff, c.sampleRate);
        const auto h = impulseResponseOf (filter, 1 << 16);

        EXPECT_NEAR (std::abs (responseAt (h, 0.0, c.sampleRate)), 1.0, 1e-9) << c.cutoff;
        EXPECT_NEAR (std::abs (responseAt (h, c.measuredCutoff, c.sampleRate)), std::sqrt (0.5), 1e-9) << c.cutoff;
    }
}

TEST (OnePoleLowPass, HeldCutoffIsNotStored)
{
    // 20 kHz at 32 kHz acts as 15968 Hz, but at 96 kHz it is 20 kHz again.
    auto moved = makeLowPass (20000.0, 32000.0);
    moved.setSampleRate (96000.0);
    auto fresh = makeLowPass (20000.0, 96000.0);

    EXPECT_EQ (impulseResponseOf (moved, 4096), impulseResponseOf (fresh, 4096));
}

TEST (OnePoleLowPass, DecaysToExactZerosOnSilence)
{
    auto filter = makeLowPass (200.0, 48000.0);
    std::vector<double> signal (1 << 16, 0.0);
    signal[0] = 1.0;
    filter.process (signal.data(), signal.data(), (int) signal.size());

    size_t firstZero = 0;
    while (firstZero < signal.size() && signal[firstZero] != 0.0)
        ++firstZero;

    ASSERT_LT (firstZero, signal.size());
    ASSERT_GT (firstZero, 100u);

    // Smooth decay above the threshold, then the recursion stops for good.
    for (size_t i = 1; i < firstZero; ++i)
        ASSERT_LT (signal[i], signal[i - 1]);

    EXPECT_LT (signal[firstZero - 1], 1e-12);
    EXPECT_GE (signal[firstZero - 2], 1e-12);

    for (size_t i = firstZero; i < signal.size(); ++i)
        ASSERT_EQ (signal[i], 0.0) << i;
}

TEST (OnePoleLowPass, ResetClearsTheState)
{
    auto filter = makeLowPass (500.0, 48000.0);
    std::vector<double> ones (64, 1.0);
    filter.process (ones.data(), ones.data(), 64);
    filter.reset();

    std::vector<double> zeros (8, 0.0);
    filter.process (zeros.data(), zeros.data(), 8);

    for (auto y : zeros)
        EXPECT_EQ (y, 0.0);
}

} // namespace
