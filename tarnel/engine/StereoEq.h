#pragma once

#include "common/dsp/EQBand.h"
#include "common/dsp/TarnelSVF.h"

#include <array>
#include <cstddef>

// The four-band EQ of the chain (at the delay's input or at its output): one filter per band
// and channel, the right filters set like the left ones. A band's filters are reconfigured
// only when its type or the sample rate changes; moves of frequency, q or gain ramp over the
// next processed block. Audio thread only (setBands also while preparing).
class StereoEq
{
public:
    StereoEq();

    void setBands (const std::array<EQBand, 4>& bands, float sampleRate);
    const std::array<EQBand, 4>& getBands() const noexcept { return bands; }

    void process (float* left, float* right, int n);

    // Samples an EQ of these bands may ring for at this rate (see TailLength.h): band after
    // band, each from the most it lifts its input, its ring reaching the output at `level`
    // times that.
    static double tailSamples (const std::array<EQBand, 4>& bands, double sampleRate, double level = 1.0);

    // The most an EQ of these bands holds any frequency back at this rate, in samples: band
    // after band.
    static double longestLag (const std::array<EQBand, 4>& bands, double sampleRate);

    // The most an EQ of these bands passes of any frequency at this rate: the peak of its whole
    // curve as set, below 1 where it cuts everywhere.
    static double largestGain (const std::array<EQBand, 4>& bands, double sampleRate);

private:
    std::array<EQBand, 4> bands {};
    std::array<tarnel::SVF, 4> filtersLeft, filtersRight;
};
