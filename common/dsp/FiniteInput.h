#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A host may hand on a NaN or an infinity that a plug-in before ours let out. A filter, line or
// loop that takes one in keeps it for good, so such a sample enters the processing as silence;
// only the dry path may pass it on as it came.
template <typename Sample>
inline Sample finiteOrSilence (Sample sample) noexcept
{
    return std::isfinite (sample) ? sample : Sample (0);
}

// The same for a block of floats, into output (the same array, or doubles that widen it). The
// test looks at the exponent's bits and keeps or clears the sample with a mask, without a
// branch or a floating-point comparison, so that the loop vectorises.
template <typename Wider>
inline void finiteOrSilence (const float* input, Wider* output, int numSamples) noexcept
{
    static_assert (std::is_floating_point_v<Wider>, "float or double samples");
    constexpr std::uint32_t exponent = 0x7f800000u;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, input + i, sizeof bits);
        bits &= 0u - (std::uint32_t) ((bits & exponent) != exponent);

        float sample;
        std::memcpy (&sample, &bits, sizeof sample);
        output[i] = sample;
    }
}
