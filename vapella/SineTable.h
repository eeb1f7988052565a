#pragma once

#include <cmath>

namespace vapella
{

constexpr int sineTableSize = 32768;

// One period of sin(2 pi i / 32768) for the whole process, read by the modulated delays.
// The first call builds it (thread-safe); it is read-only afterwards. Call it once off the
// audio thread before any network runs: every modulated unit does so when it is built.
const double* sineTable();

// Phase to table index: just below the table size, so that a phase in [0, 1) stays inside.
constexpr double sinePhaseScale = 32767.99999;

// Table lookup of an LFO phase in [0, 1).
inline double sineAt (const double* table, double phase)
{
    return table[(int) (phase * sinePhaseScale)];
}

// The LFO phase one refresh later, kept in [0, 1).
inline double advanceLfoPhase (double phase, double increment)
{
    phase += increment;
    if (phase >= 1.0)
        phase -= std::floor (phase);

    return phase;
}

} // namespace vapella
