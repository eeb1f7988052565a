#include "velmor/engine/PatternPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A request is one word, so a reader never pairs a level with another pattern's index:
// the level's bits, then the bank index + 1 (never 0, so a request is never 0), then the
// bank generation's low 24 bits.
constexpr int indexShift = 32;
constexpr int generationShift = 40;

uint64_t packRequest (int bankIndex, float level, uint32_t generation)
{
    uint32_t levelBits = 0;
    std::memcpy (&levelBits, &level, sizeof (levelBits));
    return (uint64_t) levelBits | ((uint64_t) (bankIndex + 1) << indexShift)
         | ((uint64_t) (generation & PatternPlayer::generationMask) << generationShift);
}
} // namespace

PatternPlayer::PatternPlayer (PatternBankPublisher& bankToPlay) : publisher (bankToPlay)
{
    play (publisher.pickUp());
}

void PatternPlayer::pickUp() noexcept
{
    play (publisher.pickUp());
}

void PatternPlayer::switchTo (int patternNumber) noexcept
{
    reverbIndex = std::clamp (patternNumber, 1, patternsPerBank) - 1;
    crossedClearTails = false;
    play (publisher.pickUp());
}

void PatternPlayer::play (const PatternBankCurves& newBank) noexcept
{
    bank = &newBank;
    for (size_t i = 0; i < patterns.size(); ++i)
    {
        auto& p = patterns[i];
        const auto* curve = newBank.curves[i].get();
        if (curve == p.curve)
            continue;
        p.curve = curve;
        p.level.reset();
        p.averageLevel = curve->averageLevel;
    }
}

double PatternPlayer::valueAt (Role role, double x, const GlobalTension& tension, bool update) noexcept
{
    const auto& p = current (role);
    const PatternSegment* found = nullptr;
    auto y = PatternCurve::valueAt (p.level.has_value() ? p.curve->levelShape() : p.curve->segments, x, tension, &found);
    if (found != nullptr && p.level.has_value())
        y = p.level->apply (y);

    if (update)
    {
        crossedClearTails = false;
        if (found != nullptr)
        {
            auto& last = lastX[(size_t) bankIndexOf (role)];
            crossedClearTails = found->clearTails && found->x1 > last;
            last = x;
        }
    }
    return y;
}

double PatternPlayer::getAverageLevel (Role role) const noexcept
{
    return current (role).averageLevel;
}

void PatternPlayer::requestLevel (Role role, float level) noexcept
{
    if (! std::isfinite (level))
        return;
    level = std::clamp (level, 0.0f, 1.0f);

    auto& p = current (role);
    p.level = LevelMap (p.curve->levelMeanY, 1.0 - (double) level);
    p.averageLevel = level;
    const auto index = bankIndexOf (role);
    levelRequests[(size_t) index].store (packRequest (index, level, bank->generation), std::memory_order_release);
}

std::optional<PatternPlayer::LevelRequest> PatternPlayer::takeLevelRequest (int bankIndex) noexcept
{
    if (bankIndex < 0 || bankIndex >= PatternBankCurves::numPatterns)
        return std::nullopt;
    const auto word = levelRequests[(size_t) bankIndex].exchange (0, std::memory_order_acquire);
    if (word == 0)
        return std::nullopt;

    LevelRequest request;
    const auto levelBits = (uint32_t) word;
    std::memcpy (&request.level, &levelBits, sizeof (levelBits));
    request.bankIndex = (int) ((word >> indexShift) & 0xff) - 1;
    request.generation = (uint32_t) (word >> generationShift) & generationMask;
    return request;
}
