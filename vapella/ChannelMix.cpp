#include "vapella/ChannelMix.h"

#include "vapella/SimdLevel.h"

namespace vapella
{

namespace
{

// A loop for each line count keeps the late sum in a register.
template <int lines>
VAPELLA_LOOP void mixLines (const double* __restrict input, const double* __restrict predelayed,
                            const double* __restrict early, const double* const* lateLines, int lineCount,
                            double* __restrict out, int numSamples, OutputGains g)
{
    if constexpr (lines > 1)
    {
        if (lineCount < lines)
        {
            mixLines<lines - 1> (input, predelayed, early, lateLines, lineCount, out, numSamples, g);
            return;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        auto late = 0.0;

        for (int j = 0; j < lines; ++j)
            late += lateLines[j][i];

        out[i] = input[i] * g.dry + predelayed[i] * g.predelay + early[i] * g.early + late * g.lateScale * g.late;
    }
}

} // namespace

void mixChannelOutput (SimdLevel level, const double* input, const double* predelayed, const double* early,
                       const double* const* lateLines, int lineCount, double* out, int numSamples, OutputGains gains)
{
    runAtLevel<mixLines<maxMixedLines>> (level, input, predelayed, early, lateLines, lineCount, out, numSamples, gains);
}

} // namespace vapella
