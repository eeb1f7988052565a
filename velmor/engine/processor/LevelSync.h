#pragma once

#include "velmor/engine/PatternPlayer.h"

#include <array>
#include <atomic>

// Keeps the "reverb" and "send" parameters and the current patterns' levels in step, in both
// directions. After an edit or a switch the parameter follows the pattern's average level;
// for some blocks after that the parameter's moves (the host echoing that change back) are
// taken as the new reference, not as a level to rescale the pattern to. Later moves of the
// parameter ask for the pattern to be played and rescaled at the new level.
//
// Threads: the changed flags are requests: any thread raises them (an edit on the message
// side, a switch on the audio side), the audio side takes them (exchange) in its refresh.
// Everything else is the audio side's (processBlock, or prepareToPlay while no block runs).
class LevelSync
{
public:
    using Role = PatternPlayer::Role;

    // Blocks after a pattern-driven change during which a parameter move rescales nothing.
    static constexpr int holdBlocks = 5;

    // Any thread: the role's pattern changed; the next refresh moves the parameter to it.
    void markChanged (Role role) noexcept { changed (role) = true; }
    void markBoth() noexcept;
    // Whether a change waits for the refresh; while no block runs.
    bool isChangePending (Role role) const noexcept { return changed (role).load(); }

    // Audio side, the refresh. Pattern to parameter: takes the role's change (left raised
    // while a restore replaces the bank) and starts the hold. Then the caller sets the
    // parameter to the pattern's level when they differ and reports the value it took.
    bool takePatternChange (Role role, bool replacing) noexcept;
    void parameterFollowed (Role role, float value) noexcept;
    // Parameter to pattern: whether the parameter's value is a move to pass on as the
    // pattern's new level. Never during the hold, nor while a switch is pending or the bank
    // is being replaced (the value may already be the incoming pattern's).
    bool takeParameterMove (Role role, float value, bool switchPending) noexcept;

    // Audio side, once per block after the refresh.
    void countDownHolds() noexcept;

private:
    std::atomic<bool>& changed (Role role) noexcept { return role == PatternPlayer::reverb ? reverbPatternChanged : sendPatternChanged; }
    const std::atomic<bool>& changed (Role role) const noexcept
    {
        return role == PatternPlayer::reverb ? reverbPatternChanged : sendPatternChanged;
    }

    // Writer: any thread (raise); the audio side takes them.
    std::atomic<bool> reverbPatternChanged { false }, sendPatternChanged { false };
    std::array<float, 2> lastValue {};
    std::array<int, 2> holds {};
};
