#pragma once

#include "common/dsp/EQBand.h"
#include "common/dsp/SVF.h"

#include <array>
#include <cmath>

// The filter type each "_mode" choice of a four-band EQ stands for: the first band offers
// cuts and a low shelf, the last band their mirror images, the two middle bands a band pass
// and a peak. A processor and the EQ editors that draw its curve read the same table, so the
// curve shows what is heard.
struct EQBandModes
{
    static constexpr int numBands = 4;
    static constexpr int numModes = 3;
    using Row = std::array<SVF::EQType, numModes>;

    Row firstBand, middleBands, lastBand;

    // The type of band (0..3) in mode; Off for a mode the table does not hold.
    constexpr SVF::EQType typeOf (int band, int mode) const
    {
        if (mode < 0 || mode >= numModes)
            return SVF::Off;
        const auto& row = band == 0 ? firstBand : (band == numBands - 1 ? lastBand : middleBands);
        return row[(size_t) mode];
    }

    // Band (0..3) in mode with its settings as a filter takes them: the gain in decibels
    // becomes linear (10^(dB / 20), written as an exponential).
    EQBand makeBand (int band, int mode, float frequencyHz, float q, float gainDecibels) const
    {
        return { typeOf (band, mode), frequencyHz, q, std::exp (gainDecibels * decibelsToNepers) };
    }

    static constexpr float decibelsToNepers = 0.115129255f;
};

// Velmor: mode 2 of a middle band is no filter; the band drops out of the EQ.
inline constexpr EQBandModes velmorEQBandModes {
    { SVF::HighPass, SVF::LowShelf, SVF::OnePoleHighPass },
    { SVF::BandPass, SVF::Peak, SVF::Off },
    { SVF::LowPass, SVF::HighShelf, SVF::OnePoleLowPass }
};

// Tarnel: mode 2 of a middle band is a peak with the band's gain.
inline constexpr EQBandModes tarnelEQBandModes {
    { SVF::HighPass, SVF::LowShelf, SVF::OnePoleHighPass },
    { SVF::BandPass, SVF::Peak, SVF::Peak },
    { SVF::LowPass, SVF::HighShelf, SVF::OnePoleLowPass }
};
