/*
 * Checks a filter stage with low, band and high outputs in four ways: its magnitudes against the
 * analogue section warped by the bilinear transform, that the three outputs rebuild the input,
 * that setCutoff with unchanged settings keeps coefficients and state, and that a new sample rate
 * alone forces new coefficients.
 */
#include "velmor/engine/TptStage.h"

#include "common/dsp/SineResponse.h"

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <utility>

namespace
{

constexpr double pi = 3.14159265358979323846;

TEST (TptStage, OutputsFollowTheAnalogueStageUnderTheBilinearTransform)
{
    // 1, s and s^2 over s^2 + s/Q + 1 at s = j r, r = tan(pi f / fs) / tan(pi fc / fs).
    const double fs = 48000.0, fc = 1000.0, q = 0.5;
    for (const double f : { 250.0, 1000.0, 4000.0 })
    {
        // The bilinear transform warps f to tan(pi f / fs), normalised by the cutoff's warp. At f
        // = fc, r = 1, s = j and d = -1 + 2j + 1 = 2j, so all three expected magnitudes are 0.5.
        const double r = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
        const std::complex<double> s (0.0, r), d = s * s + s / q + 1.0;
        const double expected[] { std::abs (1.0 / d), std::abs (s / d), std::abs (s * s / d) };
        for (int output = 0; output < 3; ++output)
        {
            // One stage for the cosine input and one for the sine input, so their states never
            // mix.
            TptStage a, b;
            a.setCutoff ((float) fs, (float) fc, (float) q);
            b.setCutoff ((float) fs, (float) fc, (float) q);
            const double measured = testing_support::sineMagnitude (
                [&] (float c, float sn) {
                    const TptStage::Outputs x = a.process (c), y = b.process (sn);
                    // Offsets 0, 1 and 2 from low read low, band and high, in the same order as
                    // expected.
                    const float* px = &x.low;
                    const float* py = &y.low;
                    return std::pair { px[output], py[output] };
                },
                fs, f);
            EXPECT_NEAR (measured, expected[output], 1e-4 + 1e-3 * expected[output]) << f << " output " << output;
        }
    }
}

TEST (TptStage, LowPlusDampedBandPlusHighIsTheInput)
{
    TptStage stage;
    stage.setCutoff (44100.0f, 700.0f, 0.70710677f);
    for (int n = 0; n < 200; ++n)
    {
        const float x = std::sin (0.3f * (float) n) + (n % 7 == 0 ? 0.5f : 0.0f);
        const auto y = stage.process (x);
        // 1.4142135 is 1/Q for Q = 0.70710677, so low + band/Q + high must give back the input
        // sample.
        EXPECT_NEAR (y.low + 1.4142135f * y.band + y.high, x, 1e-6f) << n;
    }
}

TEST (TptStage, SameSettingsKeepCoefficientsAndStates)
{
    TptStage moved, kept;
    moved.setCutoff (48000.0f, 500.0f, 0.5f);
    kept.setCutoff (48000.0f, 500.0f, 0.5f);
    for (int n = 0; n < 50; ++n)
    {
        moved.process (1.0f);
        kept.process (1.0f);
    }
    // Repeating the same settings must leave both coefficients and integrator states as they were,
    // so the next outputs match exactly.
    moved.setCutoff (48000.0f, 500.0f, 0.5f);
    EXPECT_EQ (moved.low (1.0f), kept.low (1.0f));

    // A change of sample rate alone recomputes.
    TptStage other = kept, fresh;
    other.setCutoff (96000.0f, 500.0f, 0.5f);
    fresh.setCutoff (96000.0f, 500.0f, 0.5f);
    TptStage copy;
    // copy has no history and only other's coefficients, so it equals fresh only if the 96 kHz
    // call recomputed them.
    copy.copyCoefficientsFrom (other);
    EXPECT_EQ (copy.high (1.0f), fresh.high (1.0f));
}

} // namespace
