/*
 * Tests the Biquad filter through its impulse response and its output samples. Each test builds
 * filters, sets frequency and gain, then compares the result either with cookbook magnitudes or
 * with a second filter set up another way. Together they cover each type's magnitude at DC, f0 and
 * Nyquist, decibel against linear gain, frequencies above Nyquist, sample-rate changes, and reset.
 */
#include "vapella/Biquad.h"

#include "FrequencyResponse.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{

using vapella::Biquad;
using vapella::testing::impulseResponseOf;
using vapella::testing::responseAt;

constexpr double fs = 48000.0;
constexpr double f0 = 1000.0;

struct Case
{
    Biquad::Type type;
    double gain;
    double frequency; // where the response is measured
    double expectedMagnitude;
};

// Cookbook facts with A the stored gain and Q 0.5: low- and high-pass pass Q at f0; the
// band-pass peaks at 1 and the notch at 0; a peak moves f0 by A^2; a shelf moves its band
// by A^2 and sits at A at f0.
TEST (Biquad, ResponsesAtKnownFrequencies)
{
    // For example, the peaking row with gain 2 must reach 2^2 = 4 at f0. The low shelf with gain
    // 0.5 rises from 0.25 at DC through 0.5 at f0 to 1 at Nyquist.
    const Case cases[] = {
        { Biquad::Type::lowPass, 1.0, 0.0, 1.0 },
        { Biquad::Type::lowPass, 1.0, f0, 0.5 },
        { Biquad::Type::highPass, 1.0, fs / 2.0, 1.0 },
        { Biquad::Type::highPass, 1.0, f0, 0.5 },
        { Biquad::Type::bandPass, 1.0, f0, 1.0 },
        { Biquad::Type::bandPass, 1.0, 0.0, 0.0 },
        { Biquad::Type::notch, 1.0, f0, 0.0 },
        { Biquad::Type::notch, 1.0, 0.0, 1.0 },
        { Biquad::Type::peaking, 2.0, f0, 4.0 },
        { Biquad::Type::peaking, 2.0, 0.0, 1.0 },
        { Biquad::Type::lowShelf, 0.5, 0.0, 0.25 },
        { Biquad::Type::lowShelf, 0.5, f0, 0.5 },
        { Biquad::Type::lowShelf, 0.5, fs / 2.0, 1.0 },
        { Biquad::Type::highShelf, 0.5, 0.0, 1.0 },
        { Biquad::Type::highShelf, 0.5, f0, 0.5 },
        { Biquad::Type::highShelf, 0.5, fs / 2.0, 0.25 },
        { Biquad::Type::lowShelf, 0.0, 0.0, 1e-6 }, // zero gain acts as 0.001
    };

    for (const auto& c : cases)
    {
        Biquad filter (c.type, fs);
        filter.setFrequency (f0);
        filter.setGain (c.gain);

        const auto h = impulseResponseOf (filter, 1 << 15);
        EXPECT_NEAR (std::abs (responseAt (h, c.frequency, fs)), c.expectedMagnitude, 1e-7)
            << "type " << (int) c.type << " at " << c.frequency << " Hz";
    }
}

TEST (Biquad, DecibelGainIsTheLinearGain)
{
    Biquad fromDecibels (Biquad::Type::lowShelf, fs), fromLinear (Biquad::Type::lowShelf, fs);
    fromDecibels.setFrequency (200.0);
    fromLinear.setFrequency (200.0);
    // -20 dB is 10^(-20/20) = 0.1, so both filters must agree to 1e-15 on every sample.
    fromDecibels.setGainDecibels (-20.0);
    fromLinear.setGain (0.1);

    const auto a = impulseResponseOf (fromDecibels, 256);
    const auto b = impulseResponseOf (fromLinear, 256);

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-15);
}

TEST (Biquad, ShelfAboveNyquistStaysStable)
{
    // 19 kHz at 32 kHz lies beyond Nyquist; it acts as 0.499 x 32 kHz.
    for (auto type : { Biquad::Type::highShelf, Biquad::Type::lowShelf })
    {
        Biquad beyond (type, 32000.0), held (type, 32000.0);
        beyond.setGain (0.3);
        held.setGain (0.3);
        beyond.setFrequency (19000.0);
        // 0.499 x 32 kHz is 15968 Hz, just under the 16 kHz Nyquist. Exact equality of the two
        // responses means 19 kHz is held at this value.
        held.setFrequency (0.499 * 32000.0);

        const auto h = impulseResponseOf (beyond, 1 << 14);
        EXPECT_EQ (h, impulseResponseOf (held, 1 << 14));

        for (auto y : h)
            ASSERT_TRUE (std::isfinite (y));

        // A last sample under 1e-12 after 16384 samples shows the response dies away instead of
        // growing.
        EXPECT_LT (std::abs (h.back()), 1e-12);
    }
}

TEST (Biquad, HeldFrequencyIsNotStored)
{
    Biquad moved (Biquad::Type::highShelf, 32000.0), fresh (Biquad::Type::highShelf, 48000.0);

    for (auto* filter : { &moved, &fresh })
    {
        filter->setGain (0.4);
        filter->setFrequency (19000.0);
    }

    // At 48 kHz, 19 kHz lies below the 24 kHz Nyquist. Matching a fresh filter shows the rate
    // change works from the requested 19 kHz, not the 15968 Hz it had been held at.
    moved.setSampleRate (48000.0);
    EXPECT_EQ (impulseResponseOf (moved, 1024), impulseResponseOf (fresh, 1024));
}

TEST (Biquad, ResetClearsTheHistory)
{
    Biquad filter (Biquad::Type::lowPass, fs);
    std::vector<double> ones (100, 1.0);
    // Input and output share one buffer, and the run of ones leaves nonzero history behind. After
    // reset, silence must come out as exact zeros.
    filter.process (ones.data(), ones.data(), 100);
    filter.reset();

    std::vector<double> zeros (16, 0.0);
    filter.process (zeros.data(), zeros.data(), 16);

    for (auto y : zeros)
        EXPECT_EQ (y, 0.0);
}

} // namespace
