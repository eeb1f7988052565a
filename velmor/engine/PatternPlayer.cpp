/*
 * Plays the reverb and send patterns from the published bank on the audio thread. pickUp and
 * switchTo adopt the newest snapshot, and valueAt reads the current curve through an optional
 * level map. requestLevel plays a new level at once and also stores it as a one-word request,
 * which takeLevelRequest later takes and clears.
 */
#include "velmor/engine/PatternPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A request is one word, so a reader never pairs a level with another generation or curve:
// the level's bits, a bit that is always set (so a request is never 0), then the low bits of
// the bank's generation and of the curve's points copy.
constexpr int presentShift = 32;
constexpr int generationShift = 33;
constexpr int curveShift = 48;

uint64_t packRequest (float level, uint32_t generation, uint64_t curve)
{
    uint32_t levelBits = 0;
    // The float's bits are copied rather than converted, so takeLevelRequest gets the same float
    // back.
    std::memcpy (&levelBits, &level, sizeof (levelBits));
    return (uint64_t) levelBits | ((uint64_t) 1 << presentShift)
         | ((uint64_t) (generation & PatternPlayer::generationMask) << generationShift)
         | ((curve & PatternPlayer::curveMask) << curveShift);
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
    // Pattern numbers count from 1. Numbers out of range are clamped, so 0 picks the first pattern
    // and 99 the last.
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
        // A pattern whose curve pointer is unchanged keeps its requested level. A new curve drops
        // the level map and uses the curve's own average level.
        if (curve == p.curve)
            continue;
        p.curve = curve;
        p.level.reset();
        p.averageLevel = curve->averageLevel;
    }
}

double PatternPlayer::valueAt (Role role, double x, const GlobalTension& tension) noexcept
{
    const auto& p = current (role);
    const PatternSegment* found = nullptr;
    auto y = PatternCurve::valueAt (p.level.has_value() ? p.curve->levelShape() : p.curve->segments, x, tension, &found);
    // The map applies only when a segment held x, so a -1 for no segment stays -1.
    if (found != nullptr && p.level.has_value())
        y = p.level->apply (y);
    return y;
}

void PatternPlayer::followPhase (double x, double step) noexcept
{
    crossedClearTails = crossings.moveTo (*current (reverb).curve, x, step);
}

void PatternPlayer::holdPhase (double x) noexcept
{
    crossings.placeAt (x);
    crossedClearTails = false;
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
    // The level is a mean of 1 - y, so a level of 0.75 scales the shape towards a mean y of 0.25.
    p.level = LevelMap (p.curve->levelMeanY, 1.0 - (double) level);
    p.averageLevel = level;
    const auto index = bankIndexOf (role);
    // A later request overwrites one not yet taken, so only the newest reaches the reader.
    levelRequests[(size_t) index].store (packRequest (level, bank->generation, p.curve->pointsCopy), std::memory_order_release);
}

std::optional<PatternPlayer::LevelRequest> PatternPlayer::takeLevelRequest (int bankIndex) noexcept
{
    if (bankIndex < 0 || bankIndex >= PatternBankCurves::numPatterns)
        return std::nullopt;
    // exchange takes and clears the word in one step, so each request is taken once. A 0 means no
    // request, because the present bit keeps even a level of 0.0 from packing to 0.
    const auto word = levelRequests[(size_t) bankIndex].exchange (0, std::memory_order_acquire);
    if (word == 0)
        return std::nullopt;

    LevelRequest request;
    const auto levelBits = (uint32_t) word;
    std::memcpy (&request.level, &levelBits, sizeof (levelBits));
    request.bankIndex = bankIndex;
    request.generation = (uint32_t) (word >> generationShift) & generationMask;
    request.curve = (uint32_t) (word >> curveShift) & curveMask;
    return request;
}
