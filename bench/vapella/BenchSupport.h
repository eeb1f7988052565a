#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vapella::bench
{

// The operator new calls this program has made so far: read around a timed loop, it shows
// the audio path allocates nothing.
std::int64_t newCallsSoFar();

// Full-scale white noise from a fixed seed, the same on every run.
template <typename Sample>
std::vector<Sample> noise (std::size_t length, std::uint32_t seed)
{
    std::vector<Sample> values (length);

    for (auto& v : values)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (Sample) ((double) (seed >> 8) / 8388608.0 - 1.0);
    }

    return values;
}

} // namespace vapella::bench
