#include "tests/tarnel/TarnelTestSupport.h"

namespace
{

using namespace tarneltest;

using ChainParametersTest = TarnelTest;

TEST_F (ChainParametersTest, EqBandsFollowBandAndModeAndDropFlatOrBypassedBands)
{
    // Band 1: "Filter" high-pass, "EQ" low shelf, "Filter2" one-pole high-pass; bands 2 and 3:
    // band-pass, peak, peak; band 4: low-pass, high shelf, one-pole low-pass. "EQ" at a gain
    // within 1e-4 dB of 0 is Off, and so is any bypassed band. Gains are exp(0.115129255 dB).
    struct Case
    {
        int band, mode;
        float gainDb;
        bool bypass;
        SVF::EQType type;
    };
    const Case cases[] = {
        { 1, 0, 0.0f, false, SVF::HighPass }, { 1, 1, 3.0f, false, SVF::LowShelf }, { 1, 2, 0.0f, false, SVF::OnePoleHighPass },
        { 2, 0, 0.0f, false, SVF::BandPass }, { 2, 1, -6.0f, false, SVF::Peak }, { 2, 2, 0.0f, false, SVF::Peak },
        { 3, 0, 0.0f, false, SVF::BandPass }, { 3, 2, 0.0f, false, SVF::Peak },
        { 4, 0, 0.0f, false, SVF::LowPass }, { 4, 1, 12.0f, false, SVF::HighShelf }, { 4, 2, 0.0f, false, SVF::OnePoleLowPass },
        { 2, 1, 0.0f, false, SVF::Off }, { 4, 0, 0.0f, true, SVF::Off }, { 1, 1, 3.0f, true, SVF::Off },
    };
    for (const bool decay : { false, true })
    {
        for (const auto& c : cases)
        {
            TarnelAudioProcessor processor;
            const auto prefix = juce::String (decay ? "decayeq_band" : "inputeq_band") + juce::String (c.band);
            setParameter (processor, prefix + "_mode", (float) c.mode);
            setParameter (processor, prefix + "_gain", c.gainDb);
            setParameter (processor, prefix + "_bypass", c.bypass ? 1.0f : 0.0f);
            setParameter (processor, prefix + "_freq", 700.0f);
            setParameter (processor, prefix + "_q", 2.5f);

            const auto bands = processor.buildEQBands (decay);
            const auto& band = bands[(size_t) (c.band - 1)];
            EXPECT_EQ (band.type, c.type) << prefix << " mode " << c.mode;
            EXPECT_FLOAT_EQ (band.frequency, 700.0f);
            EXPECT_FLOAT_EQ (band.q, 2.5f);
            EXPECT_NEAR (band.gain, std::exp (0.115129255f * c.gainDb), 1e-6f);
            // The other bands keep the defaults: "EQ" at 0 dB, Off.
            for (size_t b = 0; b < bands.size(); ++b)
                if ((int) b != c.band - 1)
                    EXPECT_EQ (bands[b].type, SVF::Off);
        }
    }
}

} // namespace
