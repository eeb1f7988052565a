#include "tarnel/engine/StereoEq.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;

std::array<EQBand, 4> bands (std::initializer_list<EQBand> on)
{
    std::array<EQBand, 4> all {};
    std::copy (on.begin(), on.end(), all.begin());
    return all;
}
} // namespace

// Each band rings from the most it lifts its input down to 80 dB, band after band. A
// low-pass at 20 Hz with q 8: g = tan(pi 20 / 48000), k = 1 / 8; the bilinear image of
// s^2 + k s + 1 has complex poles at a radius of sqrt((1 - g k + g^2) / (1 + g k + g^2)) =
// 0.99983639, and the resonance lifts by 1 / (k sqrt(1 - k^2 / 4)) = 8.015671: 69010.1
// samples. A one-pole low-pass at 1 kHz keeps 1 - w / (1 + w) of its state, w = tan(pi / 48):
// 145.08 samples. A low shelf of +6 dB (gain 1.995262) at 100 Hz with q 0.707 tunes to
// 100 / 1.995262^0.25 = 84.1395 Hz, where its real poles reach a radius of 0.992241, and lifts
// by its gain (LargestGain below): ln (1e-4 / 1.995262) / ln 0.992241 = 1271.14 samples. Bands
// that are off add nothing.
TEST (StereoEq, TailFigures)
{
    const EQBand lowPass { SVF::LowPass, 20.0f, 8.0f, 1.0f };
    const EQBand onePole { SVF::OnePoleLowPass, 1000.0f, 0.707f, 1.0f };
    const EQBand shelf { SVF::LowShelf, 100.0f, 0.707f, 1.995262f };
    EXPECT_EQ (StereoEq::tailSamples (bands ({}), sampleRate), 0.0);
    EXPECT_NEAR (StereoEq::tailSamples (bands ({ lowPass }), sampleRate), 69010.1, 0.5);
    EXPECT_NEAR (StereoEq::tailSamples (bands ({ onePole }), sampleRate), 145.08, 0.01);
    EXPECT_NEAR (StereoEq::tailSamples (bands ({ shelf }), sampleRate), 1271.14, 0.05);
    EXPECT_NEAR (StereoEq::tailSamples (bands ({ lowPass, EQBand {}, onePole, shelf }), sampleRate), 69010.1 + 145.08 + 1271.14, 0.5);
}

// The peak of the whole curve as set, at 48 kHz; the bilinear transform keeps the values of
// each band's analogue prototype (b2 s^2 + b1 s + b0) / (s^2 + k s + 1), so they are worked out
// there.
TEST (StereoEq, LargestGainIsThePeakOfTheCurveAsSet)
{
    const float plus6 = 1.995262f, minus6 = 0.5011872f;
    const struct
    {
        const char* name;
        std::array<EQBand, 4> bands;
        double gain, tolerance;
    } cases[] = {
        { "flat", bands ({}), 1.0, 0.0 },
        { "a +6 dB bell: its gain at the centre", bands ({ { SVF::Peak, 1000.0f, 2.0f, plus6 } }), plus6, 1e-6 },
        // 1 at either end, less between.
        { "a -6 dB bell", bands ({ { SVF::Peak, 1000.0f, 2.0f, minus6 } }), 1.0, 1e-9 },
        { "a high-pass at q 0.707: no peak", bands ({ { SVF::HighPass, 100.0f, 0.707f, 1.0f } }), 1.0, 1e-9 },
        // A shelf at q 0.707 moves from 1 to its gain without overshoot: a cut lifts nothing.
        { "a +6 dB low shelf", bands ({ { SVF::LowShelf, 100.0f, 0.707f, plus6 } }), plus6, 1e-6 },
        { "a -6 dB high shelf", bands ({ { SVF::HighShelf, 10000.0f, 0.707f, minus6 } }), 1.0, 1e-9 },
        // At q 8 the -6 dB low shelf (A = 0.5011872, k = 1/8) overshoots: |H|^2 = ((A - x)^2 +
        // A k^2 x) / ((1 - x)^2 + k^2 x) is largest at x = 1.023170, the larger root of
        // (n2 d1 - n1) x^2 + 2 (n2 - n0) x + n1 - n0 d1 with n2 = 1, n1 = A k^2 - 2A, n0 = A^2,
        // d1 = k^2 - 2: 4.119968.
        { "a -6 dB low shelf at q 8", bands ({ { SVF::LowShelf, 100.0f, 8.0f, minus6 } }), 4.119968, 1e-5 },
        // The resonance of a 20 Hz low-pass at q 8 (8.015671, above) with what the +6 dB bell at
        // 1 kHz, q 2, still adds at 20 Hz (1.000149): not the product of the two peaks.
        { "a resonant low-pass and a bell far apart", bands ({ { SVF::LowPass, 20.0f, 8.0f, 1.0f }, { SVF::Peak, 1000.0f, 2.0f, plus6 } }),
          8.016854, 1e-5 },
        // Between a low-pass at 100 Hz and a high-pass at 10 kHz both slopes fall 12 dB an
        // octave: at most (tan(pi 100 / 48000) / tan(pi 10000 / 48000))^2 passes anywhere.
        { "a low-pass below a high-pass cuts everything", bands ({ { SVF::LowPass, 100.0f, 0.707f, 1.0f }, { SVF::HighPass, 10000.0f, 0.707f, 1.0f } }),
          7.27503e-5, 1e-9 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (StereoEq::largestGain (c.bands, sampleRate), c.gain, c.tolerance) << c.name;
}

// The most a band holds any frequency back: its prototype's denominator s^2 + k s + 1 delays
// by k (1 + x) / ((1 - x)^2 + k^2 x) (x = s^2), at most where x = sqrt(4 - k^2) - 1, and the
// bilinear transform stretches that by up to (1 + g^2) / (2 g). The 20 Hz low-pass at q 8:
// 16.015671 (1 + g^2) / (2 g) = 6117.54 samples (127 ms, 2 q over 2 pi 20 Hz). The +6 dB shelf
// tunes to 84.1395 Hz, k = 1 / 0.707: x = 0.414, 1.707 stretched to 154.99 samples. The one-pole
// low-pass at 1 kHz, 1 / (1 + s): at most 1, (1 + w^2) / (2 w) = 7.6613 samples.
TEST (StereoEq, LongestLag)
{
    EXPECT_EQ (StereoEq::longestLag (bands ({}), sampleRate), 0.0);
    EXPECT_NEAR (StereoEq::longestLag (bands ({ { SVF::LowPass, 20.0f, 8.0f, 1.0f } }), sampleRate), 6117.54, 0.01);
    EXPECT_NEAR (StereoEq::longestLag (bands ({ { SVF::LowShelf, 100.0f, 0.707f, 1.995262f } }), sampleRate), 154.99, 0.01);
    EXPECT_NEAR (StereoEq::longestLag (bands ({ { SVF::OnePoleLowPass, 1000.0f, 0.707f, 1.0f } }), sampleRate), 7.6613, 0.001);
    EXPECT_NEAR (StereoEq::longestLag (bands ({ { SVF::LowPass, 20.0f, 8.0f, 1.0f }, { SVF::OnePoleLowPass, 1000.0f, 0.707f, 1.0f } }), sampleRate),
                 6117.54 + 7.6613, 0.01);
}
