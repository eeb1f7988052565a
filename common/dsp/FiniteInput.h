#pragma once

#include <cmath>
#include <limits>

// A host may hand on a NaN or an infinity that a plug-in before ours let out. A filter, line or
// loop that takes one in keeps it for good, so such a sample enters the processing as silence;
// only the dry path may pass it on as it came.
template <typename Sample>
inline Sample finiteOrSilence (Sample sample) noexcept
{
    return std::isfinite (sample) ? sample : Sample (0);
}

// The same over a block, in place. Written as a comparison of the magnitude (false for a NaN,
// and for an infinity, which exceeds the largest finite value) so that the loop vectorises.
template <typename Sample>
inline void finiteOrSilence (Sample* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = std::abs (samples[i]) <= std::numeric_limits<Sample>::max() ? samples[i] : Sample (0);
}
