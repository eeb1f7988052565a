#include "tarnel/engine/StereoEq.h"

StereoEq::StereoEq()
{
    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        bands[b].type = SVF::Off;
        filtersLeft[b].setFromBand (bands[b], 44100.0f);
        filtersRight[b].copySettingsFrom (filtersLeft[b]);
    }
}

void StereoEq::setBands (const std::array<EQBand, 4>& newBands, float sampleRate)
{
    bands = newBands;
    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        auto& left = filtersLeft[b];
        if (left.getType() != bands[b].type || left.getSampleRate() != sampleRate)
            left.setFromBand (bands[b], sampleRate);
        filtersRight[b].copySettingsFrom (left);
    }
}

void StereoEq::process (float* left, float* right, int n)
{
    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        // A band that is off passes the signal untouched.
        if (filtersLeft[b].getType() == SVF::Off)
            continue;
        const auto& band = bands[b];
        filtersLeft[b].processBlock (left, n, n, band.frequency, band.q, band.gain);
        filtersRight[b].processBlock (right, n, n, band.frequency, band.q, band.gain);
    }
}
