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
// 100 / 1.995262^0.25 and lifts by at most 1 + 0.995262 + (sqrt 1.995262 - 1) = 2.407800:
// 1295.27 samples. Bands that are off add nothing.
TEST (StereoEq, TailFigures)
{
    const EQBand lowPass { SVF::LowPass, 20.0f, 8.0f, 1.0f };
    const EQBand onePole { SVF::OnePoleLowPass, 1000.0f, 0.707f, 1.0f };
    const EQBand shelf { SVF::LowShelf, 100.0f, 0.707f, 1.995262f };
    EXPECT_EQ (StereoEq::tailSamples (bands ({}), sampleRate), 0.0);
    EXPECT_NEAR (StereoEq::tailSamples (bands ({ lowPass }), sampleRate), 69010.1, 0.5);
    EXPECT_NEAR (StereoEq::tailSamples (bands ({ onePole }), sampleRate), 145.08, 0.01);
    EXPECT_NEAR (StereoEq::tailSamples (bands ({ shelf }), sampleRate), 1295.27, 0.05);
    EXPECT_NEAR (StereoEq::tailSamples (bands ({ lowPass, EQBand {}, onePole, shelf }), sampleRate), 69010.1 + 145.08 + 1295.27, 0.5);
}

// The most each band lifts any frequency: a boosting peak its gain, a cut none; a low-pass
// its resonance, 8.015671 at q 8 and none at 0.707; a shelf as above. Bands multiply.
TEST (StereoEq, LargestGain)
{
    EXPECT_EQ (StereoEq::largestGain (bands ({})), 1.0);
    EXPECT_NEAR (StereoEq::largestGain (bands ({ { SVF::Peak, 1000.0f, 2.0f, 1.995262f } })), 1.995262, 1e-6);
    EXPECT_EQ (StereoEq::largestGain (bands ({ { SVF::Peak, 1000.0f, 2.0f, 0.5f } })), 1.0);
    EXPECT_EQ (StereoEq::largestGain (bands ({ { SVF::HighPass, 100.0f, 0.707f, 1.0f } })), 1.0);
    EXPECT_NEAR (StereoEq::largestGain (bands ({ { SVF::LowPass, 20.0f, 8.0f, 1.0f }, { SVF::Peak, 1000.0f, 2.0f, 1.995262f } })),
                 8.015671 * 1.995262, 1e-5);
    EXPECT_NEAR (StereoEq::largestGain (bands ({ { SVF::LowShelf, 100.0f, 0.707f, 1.995262f } })), 2.407800, 1e-5);
}
