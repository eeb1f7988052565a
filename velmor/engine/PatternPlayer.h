#pragma once

#include "velmor/engine/ClearTailsCrossings.h"
#include "velmor/engine/PatternBankPublisher.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

// The audio thread's view of the bank patterns: which reverb and send pattern is current,
// the curves it reads them from (the bank it picked up last), the level it plays each at,
// and the clear-tails crossings of the reverb pattern. The crossings follow the envelope's
// phase, whichever pattern is current: a switch enters no segment by itself, and the pattern
// switched to is entered where the phase moves on in it.
//
// A level change never waits for the points to be rescaled: the player plays the current
// pattern's level shape through a LevelMap at once and leaves a request that the message
// thread picks up (takeLevelRequest) to rescale the points. The curve rebuilt from them
// plays the same values, and replaces the mapped one when the player picks it up. Levels
// and requests belong to the pattern they were asked of, not to its role: many blocks may
// run before the message thread does, and a switch in between must neither drop the
// request nor let the pattern, when it comes back, play the level it had before.
//
// Threads: one thread uses the player at a time, the audio thread while blocks run; it takes
// no lock, allocates nothing and frees nothing. takeLevelRequest is for other threads.
class PatternPlayer
{
public:
    enum Role { reverb = 0, send = 1 };

    struct LevelRequest
    {
        int bankIndex = 0; // 0..23
        float level = 0.0f;
        uint32_t generation = 0; // of the bank the level was asked of; only its low 15 bits count
        uint32_t curve = 0;      // PatternCurve::pointsCopy of the curve it was asked of; its low 16 bits
    };

    static constexpr uint32_t generationMask = 0x7fff;
    static constexpr uint32_t curveMask = 0xffff;

    explicit PatternPlayer (PatternBankPublisher& bank);

    // Takes over the newest published bank. A pattern whose curve changed plays that curve
    // from now on, at its own level.
    void pickUp() noexcept;

    // Makes reverb and send pattern number 1..12 current, in the newest bank.
    void switchTo (int patternNumber) noexcept;
    int getPatternNumber() const noexcept { return reverbIndex + 1; }

    // y of the role's current pattern at x; -1 where no segment holds x.
    double valueAt (Role role, double x, const GlobalTension& tension) noexcept;

    // Once per sample, the envelope's phase x, about `step` cycles on from the last sample:
    // whether it entered a segment of the reverb pattern flagged to clear the tails.
    void followPhase (double x, double step) noexcept;
    // The phase put at x without playing (a parked one-shot): no segment is entered.
    void holdPhase (double x) noexcept;
    // The next phase followed begins a new pass: at x (a restart at "phase"), or where it lands
    // (the phase jumping to the host's position).
    void beginPassAt (double x) noexcept { crossings.beginPassAt (x); }
    void beginPassWhereItLands() noexcept { crossings.beginPassWhereItLands(); }
    bool hasCrossedClearTails() const noexcept { return crossedClearTails; }
    void clearCrossedClearTails() noexcept { crossedClearTails = false; }

    double getAverageLevel (Role role) const noexcept;

    // Plays the role's current pattern at the level (0..1; anything else is ignored) and asks
    // for its points to be rescaled to it.
    void requestLevel (Role role, float level) noexcept;

    // The newest level request for the pattern with bank index 0..23 not taken yet.
    std::optional<LevelRequest> takeLevelRequest (int bankIndex) noexcept;

private:
    struct Playing
    {
        const PatternCurve* curve = nullptr;
        std::optional<LevelMap> level; // set while a requested level plays ahead of the points
        double averageLevel = 0.0;
    };

    int bankIndexOf (Role role) const noexcept { return role == reverb ? reverbIndex : reverbIndex + patternsPerBank; }
    Playing& current (Role role) noexcept { return patterns[(size_t) bankIndexOf (role)]; }
    const Playing& current (Role role) const noexcept { return patterns[(size_t) bankIndexOf (role)]; }
    void play (const PatternBankCurves& bank) noexcept;

    PatternBankPublisher& publisher;
    const PatternBankCurves* bank = nullptr;
    int reverbIndex = 0;
    std::array<Playing, PatternBankCurves::numPatterns> patterns;
    ClearTailsCrossings crossings;
    bool crossedClearTails = false;
    // Written by the audio thread (requestLevel), emptied by the message thread (takeLevelRequest).
    std::array<std::atomic<uint64_t>, PatternBankCurves::numPatterns> levelRequests {};
};
