#include "vapella/ChannelMix.h"

#include "vapella/SimdLevel.h"
#include "vapella/SlidingLevel.h"

namespace vapella
{

namespace
{

// A loop for each line count keeps the late sum in a register; a sliding one for calls whose
// gains move, so that a call whose gains hold pays nothing for the slide.
template <int lines, bool sliding>
VAPELLA_LOOP void mixLines (const double* __restrict input, const double* __restrict predelayed,
                            const double* __restrict early, const double* const* lateLines, int lineCount,
                            double* __restrict out, int numSamples, OutputGains g, OutputGains to)
{
    if constexpr (lines > 1)
    {
        if (lineCount < lines)
        {
            mixLines<lines - 1, sliding> (input, predelayed, early, lateLines, lineCount, out, numSamples, g, to);
            return;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        auto late = 0.0;

        for (int j = 0; j < lines; ++j)
            late += lateLines[j][i];

        if constexpr (sliding)
        {
            const auto t = (double) (i + 1) / (double) numSamples;
            out[i] = input[i] * slide (g.dry, to.dry, t) + predelayed[i] * slide (g.predelay, to.predelay, t)
                   + early[i] * slide (g.early, to.early, t)
                   + late * slide (g.lateScale, to.lateScale, t) * slide (g.late, to.late, t);
        }
        else
        {
            out[i] = input[i] * g.dry + predelayed[i] * g.predelay + early[i] * g.early + late * g.lateScale * g.late;
        }
    }
}

} // namespace

void mixChannelOutput (SimdLevel level, const double* input, const double* predelayed, const double* early,
                       const double* const* lateLines, int lineCount, double* out, int numSamples, OutputGains gains)
{
    runAtLevel<mixLines<maxMixedLines, false>> (level, input, predelayed, early, lateLines, lineCount, out, numSamples,
                                                gains, gains);
}

void mixChannelOutput (SimdLevel level, const double* input, const double* predelayed, const double* early,
                       const double* const* lateLines, int lineCount, double* out, int numSamples, OutputGains from,
                       OutputGains to)
{
    if (from == to)
    {
        mixChannelOutput (level, input, predelayed, early, lateLines, lineCount, out, numSamples, to);
        return;
    }

    runAtLevel<mixLines<maxMixedLines, true>> (level, input, predelayed, early, lateLines, lineCount, out, numSamples,
                                               from, to);
}

} // namespace vapella
