/*
 * Mixes a channel's dry, predelayed, early and summed late signals into one output with held or
 * sliding gains. Both overloads reach one template through runAtLevel; the sliding one slides only
 * the samples its slide has left and passes the rest, with offset pointers, to the held one.
 */
#include "vapella/ChannelMix.h"

#include "vapella/SimdLevel.h"
#include "vapella/SlidingLevel.h"

#include <algorithm>
#include <array>

namespace vapella
{

namespace
{

// A loop for each line count keeps the late sum in a register; a sliding one for calls whose
// gains move, so that a call whose gains hold pays nothing for the slide.
template <int lines, bool sliding>
VAPELLA_LOOP void mixLines (const double* __restrict input, const double* __restrict predelayed,
                            const double* __restrict early, const double* const* lateLines, int lineCount,
                            double* __restrict out, int numSamples, OutputGains g, OutputGains to, int samplesSlid)
{
    // Each level peels off one line until lines equals lineCount, so 8 lines go 12, 11, 10, 9, 8
    // and loop there; a lineCount below 1 still ends at one line and sums lateLines[0].
    if constexpr (lines > 1)
    {
        if (lineCount < lines)
        {
            mixLines<lines - 1, sliding> (input, predelayed, early, lateLines, lineCount, out, numSamples, g, to,
                                          samplesSlid);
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
            const auto t = slideFraction (samplesSlid, i);
            // The late gain is lateScale and late each slid on its own and then multiplied, not
            // the slide of their product.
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
    // With sliding false, the second gains and samplesSlid go unused.
    runAtLevel<mixLines<maxMixedLines, false>> (level, input, predelayed, early, lateLines, lineCount, out, numSamples,
                                                gains, gains, 0);
}

void mixChannelOutput (SimdLevel level, const double* input, const double* predelayed, const double* early,
                       const double* const* lateLines, int lineCount, double* out, int numSamples, OutputGains from,
                       OutputGains to, int samplesSlid)
{
    // The samples the slide still has, kept in 0..numSamples: a slide of 64 with 60 past and a
    // call of 32 gives 4 sliding samples, then 28 held.
    const auto sliding = from == to ? 0 : std::clamp (levelSlideSamples - samplesSlid, 0, numSamples);

    if (sliding == 0)
    {
        mixChannelOutput (level, input, predelayed, early, lateLines, lineCount, out, numSamples, to);
        return;
    }

    runAtLevel<mixLines<maxMixedLines, true>> (level, input, predelayed, early, lateLines, lineCount, out, sliding,
                                               from, to, samplesSlid);

    if (sliding == numSamples)
        return;

    // lateLines holds pointers, so the held part needs its own array moved past the slid samples;
    // it has room for maxMixedLines.
    std::array<const double*, maxMixedLines> heldLines {};

    for (int j = 0; j < lineCount; ++j)
        heldLines[(size_t) j] = lateLines[j] + sliding;

    mixChannelOutput (level, input + sliding, predelayed + sliding, early + sliding, heldLines.data(), lineCount,
                      out + sliding, numSamples - sliding, to);
}

} // namespace vapella
