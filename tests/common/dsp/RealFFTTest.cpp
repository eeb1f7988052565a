/*
 * Runs a 4096-point real forward transform on a DC offset plus a cosine and checks the half
 * spectrum. Then it checks that inverse gives back the original samples, so forward is unscaled
 * and inverse carries the 1/N.
 */
#include "common/dsp/RealFFT.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{

TEST (RealFFT, CosineLandsInItsBinAndTheInverseRestoresTheScale)
{
    constexpr size_t size = 4096;
    constexpr size_t bin = 10;
    // Each spectrum array holds size / 2 + 1 bins, from DC through Nyquist.
    std::vector<float> signal (size), real (size / 2 + 1), imag (size / 2 + 1), back (size);
    for (size_t i = 0; i < size; ++i)
        signal[i] = 0.25f + std::cos (2.0 * M_PI * (double) bin * (double) i / size);

    fftconvolver::RealFFT fft;
    fft.init (size);
    fft.forward (signal.data(), real.data(), imag.data());

    // DC: 0.25 * N; a unit cosine: N / 2 in its bin; nothing elsewhere.
    EXPECT_NEAR (real[0], 0.25f * size, 1e-2);
    EXPECT_NEAR (real[bin], size / 2.0f, 1e-2);
    // The neighbouring bin stays at zero because bin 10 fits a whole number of periods into 4096
    // samples, so nothing leaks.
    EXPECT_NEAR (real[bin + 1], 0.0f, 1e-2);
    EXPECT_NEAR (imag[bin], 0.0f, 1e-2);

    fft.inverse (real.data(), imag.data(), back.data());
    for (size_t i = 0; i < size; ++i)
        ASSERT_NEAR (back[i], signal[i], 1e-5) << i;
}

} // namespace
