#pragma once

#include <cstdint>

namespace vapella
{

// Deterministic sequences of doubles in [0, 1] drawn from an integer seed by chained
// SHA-256, so that a seed gives the same layout on every machine. They write into the
// caller's array and allocate nothing, because layouts are recomputed on the audio thread.

// The longest sequence any layout asks for (the multitap's).
constexpr int maxSequenceLength = 100;

// Fills values[0..count) with the sequence of seed; count is at most maxSequenceLength.
void randomSequence (std::int64_t seed, int count, double* values);

// Blends the sequences of seed and of its bitwise complement value by value:
// cross 0 gives seed's sequence, 1 the complement's.
void mixedRandomSequence (std::int64_t seed, int count, double cross, double* values);

} // namespace vapella
