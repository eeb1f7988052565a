/*
 * Checks the one-pole high-pass against the one-pole low-pass of the same cutoff: its response
 * must be zero at DC and one minus the low-pass response elsewhere, its Nyquist gain must follow
 * the pole formula, and an impulse must settle into exact zeros.
 */
#include "vapella/OnePoleHighPass.h"
#include "vapella/OnePoleLowPass.h"

#include "FrequencyResponse.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{

using vapella::OnePoleHighPass;
using vapella::OnePoleLowPass;
using vapella::testing::impulseResponseOf;
using vapella::testing::responseAt;

TEST (OnePoleHighPass, IsTheInputMinusTheMatchingLowPass)
{
    struct Case { double cutoff; double sampleRate; };

    // The last case puts the cutoff above Nyquist, so the high-pass must mirror whatever the
    // low-pass does with such a cutoff.
    for (const auto& c : { Case { 20.0, 48000.0 }, Case { 216.0, 44100.0 }, Case { 1000.0, 96000.0 }, Case { 30000.0, 32000.0 } })
    {
        OnePoleHighPass highPass;
        highPass.setSampleRate (c.sampleRate);
        highPass.setCutoff (c.cutoff);
        OnePoleLowPass lowPass;
        lowPass.setSampleRate (c.sampleRate);
        lowPass.setCutoff (c.cutoff);

        // 2^17 samples run far past the decay of the slowest pole here, the 20 Hz one, so cutting
        // the impulse responses short costs nothing at a tolerance of 1e-6.
        const auto h = impulseResponseOf (highPass, 1 << 17);
        const auto l = impulseResponseOf (lowPass, 1 << 17);

        EXPECT_NEAR (std::abs (responseAt (h, 0.0, c.sampleRate)), 0.0, 1e-6) << c.cutoff;

        for (double f : { c.cutoff / 4.0, c.cutoff, 0.45 * c.sampleRate })
        {
            const auto expected = 1.0 - responseAt (l, f, c.sampleRate);
            EXPECT_NEAR (std::abs (responseAt (h, f, c.sampleRate) - expected), 0.0, 1e-6) << c.cutoff << " at " << f;
        }
    }
}

TEST (OnePoleHighPass, NyquistGainFollowsThePole)
{
    // At Nyquist the low-pass passes (1 - a) / (1 + a), so the high-pass 2a / (1 + a), with
    // a = b - sqrt(b^2 - 1), b = 2 - cos(2 pi fc / fs).
    const double fs = 48000.0, fc = 1000.0;
    const auto b = 2.0 - std::cos (2.0 * M_PI * fc / fs);
    const auto a = b - std::sqrt (b * b - 1.0);

    OnePoleHighPass filter;
    filter.setSampleRate (fs);
    filter.setCutoff (fc);

    std::vector<double> alternating (4096);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 == 0 ? 1.0 : -1.0;

    // After 4096 samples of +1, -1 the start-up transient, which shrinks as a^n with a near 0.88
    // here, is gone, so the last output shows the steady Nyquist gain.
    filter.process (alternating.data(), alternating.data(), (int) alternating.size());
    EXPECT_NEAR (std::abs (alternating.back()), 2.0 * a / (1.0 + a), 1e-9);
}

TEST (OnePoleHighPass, SilenceAfterADecayedStateIsExactZeros)
{
    OnePoleHighPass filter;
    filter.setSampleRate (48000.0);
    filter.setCutoff (1000.0);

    std::vector<double> signal (1 << 14, 0.0);
    signal[0] = 1.0;
    filter.process (signal.data(), signal.data(), (int) signal.size());

    // The second sample shows the filter responded; the last two must be exact zeros rather than a
    // tail of tiny values.
    EXPECT_NE (signal[1], 0.0);
    EXPECT_EQ (signal.back(), 0.0);
    EXPECT_EQ (signal[signal.size() - 2], 0.0);
}

} // namespace
