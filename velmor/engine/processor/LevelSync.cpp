#include "velmor/engine/processor/LevelSync.h"

void LevelSync::markBoth() noexcept
{
    reverbPatternChanged = true;
    sendPatternChanged = true;
}

bool LevelSync::takePatternChange (Role role, bool replacing) noexcept
{
    // Levels and patterns are left alone while a restore replaces the bank: the parameters
    // may already be the restored ones, the patterns not yet.
    if (replacing || ! changed (role).exchange (false))
        return false;
    holds[(size_t) role] = holdBlocks;
    return true;
}

void LevelSync::parameterFollowed (Role role, float value) noexcept
{
    lastValue[(size_t) role] = value;
}

bool LevelSync::takeParameterMove (Role role, float value, bool switchPending) noexcept
{
    auto& last = lastValue[(size_t) role];
    if (holds[(size_t) role] > 0)
    {
        last = value;
        return false;
    }
    if (value == last || switchPending)
        return false;
    last = value;
    return true;
}

void LevelSync::countDownHolds() noexcept
{
    for (auto& hold : holds)
        if (hold > 0)
            --hold;
}
