#pragma once

#include <array>
#include <cstddef>

// The tempo divisions Tarnel's time and rate parameters offer, each label beside the number
// it stands for, read by the parameter layout for the choices and by the units that turn a
// choice into a time.

// A note value as a fraction of a whole note, and its length in beats (a beat being a
// quarter note).
struct NoteDivision
{
    const char* label;
    double beats;
};

// "rate_sync_l", "rate_sync_r" offer the first delayDivisionCount entries, "phaser_rate_sync"
// all of them.
inline constexpr std::array<NoteDivision, 12> noteDivisions { {
    { "1/64", 1.0 / 16.0 }, { "1/32", 1.0 / 8.0 }, { "1/16", 1.0 / 4.0 }, { "1/8", 1.0 / 2.0 },
    { "1/4", 1.0 }, { "1/2", 2.0 }, { "1/1", 4.0 }, { "2/1", 8.0 },
    { "4/1", 16.0 }, { "8/1", 32.0 }, { "16/1", 64.0 }, { "32/1", 128.0 },
} };
inline constexpr int delayDivisionCount = 7;

// How "sync_l", "sync_r" and "phaser_sync" read the division: index 0 is free running (the
// rate or time parameter applies, the factor is unused), the others scale the division's beats.
struct SyncKind
{
    const char* label;
    double beatFactor;
};

inline constexpr std::array<SyncKind, 4> syncKinds { {
    { "RateHz", 1.0 }, { "Straight", 1.0 }, { "Triplet", 0.6666667 }, { "Dotted", 1.5 },
} };

// The length in beats of a division taken as the sync kind says; a division outside the first
// `available` entries counts one beat. The free-running kind leaves the division as it is.
inline double syncedBeats (int division, int kind, int available = (int) noteDivisions.size())
{
    double beats = division >= 0 && division < available ? noteDivisions[(std::size_t) division].beats : 1.0;
    if (kind >= 0 && kind < (int) syncKinds.size())
        beats *= syncKinds[(std::size_t) kind].beatFactor;
    return beats;
}
