#pragma once

#include "vapella/SimdLevel.h"
#include "vapella/SlidingLevel.h"

namespace vapella
{

// The levels of a channel's outputs as the host sets them.
struct OutputLevels
{
    double dry, predelay, early, late;

    bool operator== (const OutputLevels& other) const
    {
        return dry == other.dry && predelay == other.predelay && early == other.early && late == other.late;
    }
};

inline OutputLevels slide (const OutputLevels& from, const OutputLevels& to, double t)
{
    return { slide (from.dry, to.dry, t), slide (from.predelay, to.predelay, t), slide (from.early, to.early, t),
             slide (from.late, to.late, t) };
}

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

// The same mix with every gain sliding in a straight line from its value in from to its
// value in to, over a slide of levelSlideSamples of which samplesSlid are past: sample i
// takes from x (1 - t) + to x t with t = slideFraction (samplesSlid, i) while the slide
// lasts, so it ends on to exactly, and to after it. Where from equals to, and past the
// slide, it is the mix above, bit for bit and at its cost.
void mixChannelOutput (SimdLevel level, const double* input, const double* predelayed, const double* early,
                       const double* const* lateLines, int lineCount, double* out, int numSamples, OutputGains from,
                       OutputGains to, int samplesSlid);

} // namespace vapella
