#pragma once

#include "vapella/SimdLevel.h"

namespace vapella
{

// The gains of a channel's outputs: the late sum is scaled by lateScale, then by late.
struct OutputGains
{
    double dry, predelay, early, lateScale, late;

    bool operator== (const OutputGains& other) const
    {
        return dry == other.dry && predelay == other.predelay && early == other.early && lateScale == other.lateScale
            && late == other.late;
    }
};

constexpr int maxMixedLines = 12;

// out = input x dry + predelayed x predelay + early x early + late x lateScale x late, where
// late is the sum of lateLines[0 .. lineCount - 1] (lineCount 1..maxMixedLines) in line
// order from 0; each sample alone, in that order, at the vector width of level. One pass and
// one call for the lines and the mix: a pass per line would load and store the sum once per
// line.
void mixChannelOutput (SimdLevel level, const double* input, const double* predelayed, const double* early,
                       const double* const* lateLines, int lineCount, double* out, int numSamples, OutputGains gains);

// The same mix with every gain sliding in a straight line across the call, from its value in
// from to its value in to: sample i takes from x (1 - t) + to x t with t = (i + 1) /
// numSamples, so the call ends on to exactly. Where from equals to it is the mix above, bit
// for bit and at its cost.
void mixChannelOutput (SimdLevel level, const double* input, const double* predelayed, const double* early,
                       const double* const* lateLines, int lineCount, double* out, int numSamples, OutputGains from,
                       OutputGains to);

} // namespace vapella
