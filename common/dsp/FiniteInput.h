#pragma once

#include <cmath>

// A host may hand on a NaN or an infinity that a plug-in before ours let out. A filter, line or
// loop that takes one in keeps it for good, so such a sample enters the processing as silence;
// only the dry path may pass it on as it came.
template <typename Sample>
inline Sample finiteOrSilence (Sample sample) noexcept
{
    return std::isfinite (sample) ? sample : Sample (0);
}
