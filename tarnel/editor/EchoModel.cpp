#include "tarnel/editor/EchoModel.h"

#include "tarnel/engine/TempoSync.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>

namespace
{
constexpr float shortestDelaySeconds = 0.0001f;
constexpr float gainFloor = 0.001f;
constexpr float horizonSeconds = 2.0f;
constexpr float defaultBeatSeconds = 0.25f;
constexpr float haasSecondsPerUnit = 0.025f;

enum class Routing { normal, pingPong, tap };

Routing routingOf (int mode)
{
    switch (mode)
    {
        case 1:
        case 3:  return Routing::pingPong;
        case 2:  return Routing::tap;
        default: return Routing::normal;
    }
}

// A delay line of the model. Each cycle takes a line's pending tap and hands it a new one, so a
// line never holds more than one.
struct EchoLine
{
    float delay;
    float gain;
    std::optional<EchoTap> pending;
};

enum LineIndex { leftA, rightA, leftB, rightB, numLines };

auto fieldsOf (const EchoSettings& s)
{
    return std::tie (s.mode, s.feedback, s.reverse, s.syncLeft, s.syncRight, s.timeLeft, s.timeRight, s.divisionLeft,
                     s.divisionRight, s.mix, s.panDry, s.panWet, s.panWetSum, s.swing, s.feel, s.accent, s.haasWidth,
                     s.pipoWidth, s.secondsPerBeat);
}

// Which line feeds each line's next tap.
constexpr std::array<int, numLines> straightSources { leftB, rightB, leftA, rightA };
constexpr std::array<int, numLines> pingPongSources { rightB, leftB, rightA, leftA };

bool isA (int line) { return line == leftA || line == rightA; }
bool isLeft (int line) { return line == leftA || line == leftB; }

// The level a pan or mix value gives the side it leans away from: full up to the centre, then
// falling to 0 at the far end.
float fullBelowCentre (float value) { return value < 0.5f ? 1.0f : 1.0f - 2.0f * (value - 0.5f); }
float fullAboveCentre (float value) { return value > 0.5f ? 1.0f : 2.0f * value; }

float delayTime (const EchoSettings& s, bool left, float beat)
{
    const auto sync = left ? s.syncLeft : s.syncRight;
    const auto seconds = sync != 0 ? (float) syncedDelaySeconds (beat, left ? s.divisionLeft : s.divisionRight, sync)
                                   : (left ? s.timeLeft : s.timeRight);
    return std::max (seconds, shortestDelaySeconds);
}

void forEachEcho (std::vector<EchoTap>& taps, float shift)
{
    for (auto& tap : taps)
        if (! tap.dry)
            tap.time += shift;
}
} // namespace

bool EchoSettings::operator== (const EchoSettings& other) const
{
    return fieldsOf (*this) == fieldsOf (other);
}

double syncedDelaySeconds (double secondsPerBeat, int division, int syncKind)
{
    const auto beats = division >= 0 && division < delayDivisionCount ? (float) noteDivisions[(size_t) division].beats : 1.0f;
    const auto factor = syncKind == 2 || syncKind == 3 ? (float) syncKinds[(size_t) syncKind].beatFactor : 1.0f;
    return secondsPerBeat * (double) (beats * factor);
}

Echoes computeEchoes (const EchoSettings& s)
{
    const auto routing = routingOf (s.mode);
    const auto fb = std::abs (s.feedback);
    const auto beat = s.secondsPerBeat != 0.0 ? (float) s.secondsPerBeat : defaultBeatSeconds;
    const auto feel = s.reverse ? 0.0f : s.feel;
    const auto haas = s.haasWidth * haasSecondsPerUnit;
    const auto tL = delayTime (s, true, beat);
    const auto tR = delayTime (s, false, beat);

    const auto p = s.pipoWidth;
    const auto leftFeed = p < 0.0f ? 1.0f + p : 1.0f;
    const auto rightFeed = p > 0.0f ? 1.0f - p : 1.0f;
    const auto a = s.accent;
    const auto gainA = a > 0.0f ? 1.0f - a / 2.0f : 1.0f;
    const auto gainB = a < 0.0f ? 1.0f + a / 2.0f : 1.0f;

    // The longer line loses fb per pass, the shorter one as much per unit of time.
    const auto ratio = routing == Routing::tap ? 1.0f : tL / tR;
    auto gL = fb, gR = fb;
    if (tR > tL)
        gL = std::pow (fb, ratio);
    else
        gR = std::pow (fb, 1.0f / ratio);
    // Classic ping-pong: the line the width favours passes the repeats on at full level.
    if (s.mode == 3)
    {
        if (p >= 0.0f)
            gL = 1.0f;
        else
            gR = 1.0f;
    }

    const auto sw = s.swing;
    std::array<EchoLine, numLines> lines {};
    lines[leftA] = { tL - sw * tL / 2.0f, gL, {} };
    lines[leftB] = { tL + sw * tL / 2.0f, gL, {} };
    lines[rightA] = { tR - sw * tR / 2.0f, gR, {} };
    lines[rightB] = { tR + sw * tR / 2.0f, gR, {} };
    if (routing == Routing::tap)
    {
        lines[leftA].delay = lines[rightA].delay;
        lines[leftB].delay = lines[rightB].delay;
    }
    // Every pass must move on in time, or the cycles would never reach the horizon.
    for (auto& line : lines)
        line.delay = std::max (line.delay, shortestDelaySeconds / 2.0f);
    lines[leftA].pending = EchoTap { true, 0.0f, 1.0f };
    lines[rightA].pending = EchoTap { true, 0.0f, 1.0f };

    const auto& sources = routing == Routing::pingPong ? pingPongSources : straightSources;
    Echoes echoes;
    for (int cycle = 0;; ++cycle)
    {
        std::array<EchoTap, numLines> taken {};
        auto goesOn = false;
        for (int line = 0; line < numLines; ++line)
        {
            auto& pending = lines[(size_t) line].pending;
            const auto tap = pending.value_or (EchoTap { false, 0.0f, 0.0f });
            pending.reset();
            // A line with nothing (or too little) to give passes on silence at time 0.
            if (tap.gain < gainFloor)
                continue;
            taken[(size_t) line] = tap;

            // The accent weights the drawn echo only: the repeats that follow keep their level.
            auto drawn = tap;
            if (! drawn.dry)
                drawn.gain *= isA (line) ? gainA : gainB;
            (isLeft (line) ? echoes.left : echoes.right).push_back (drawn);
            goesOn = goesOn || tap.time <= horizonSeconds;
        }
        if (! goesOn)
            break;

        if (routing == Routing::pingPong)
        {
            if (taken[leftA].dry)
                taken[leftA].gain *= leftFeed;
            if (taken[rightA].dry)
                taken[rightA].gain *= rightFeed;
        }

        for (int line = 0; line < numLines; ++line)
        {
            auto& receiver = lines[(size_t) line];
            const auto& source = taken[(size_t) sources[(size_t) line]];
            // The first pass into a B line keeps the impulse's level.
            const auto gain = cycle == 0 && ! isA (line) ? 1.0f : receiver.gain;
            receiver.pending = EchoTap { false, source.time + receiver.delay, source.gain * gain };
        }
    }

    if (routing == Routing::tap)
        for (auto* taps : { &echoes.left, &echoes.right })
            for (auto& tap : *taps)
                if (tap.time > 0.0f)
                    tap.time += tL;

    const auto tS = routing == Routing::tap ? tR : std::min (tL, tR);
    const auto feelLimit = std::max (0.0f, tS * (1.0f + sw / 2.0f));
    const auto feelShift = std::clamp (beat * 0.25f * feel, -feelLimit, feelLimit);
    forEachEcho (echoes.left, feelShift);
    forEachEcho (echoes.right, feelShift);

    if (routing != Routing::pingPong)
    {
        if (haas > 0.0f)
            forEachEcho (echoes.right, haas);
        else
            forEachEcho (echoes.left, std::abs (haas));
    }

    const auto dryLevel = fullBelowCentre (s.mix);
    const auto wetLevel = fullAboveCentre (s.mix);
    const auto wetToLeft = fullBelowCentre (s.panWet);
    const auto wetToRight = fullAboveCentre (s.panWet);
    const auto dryToLeft = fullBelowCentre (s.panDry);
    const auto dryToRight = fullAboveCentre (s.panDry);

    // Levels; with the wet sum, the wet signal panned away from one side goes to the other.
    const auto applyLevels = [&] (std::vector<EchoTap>& taps, float dryTo, float wetTo)
    {
        std::vector<EchoTap> pannedAway;
        for (auto& tap : taps)
        {
            if (! tap.dry && s.panWetSum)
                pannedAway.push_back ({ false, tap.time, tap.gain * (1.0f - wetTo) * wetLevel });
            tap.gain *= tap.dry ? dryLevel * dryTo : wetTo * wetLevel;
        }
        return pannedAway;
    };
    const auto fromLeft = applyLevels (echoes.left, dryToLeft, wetToLeft);
    const auto fromRight = applyLevels (echoes.right, dryToRight, wetToRight);
    echoes.left.insert (echoes.left.end(), fromRight.begin(), fromRight.end());
    echoes.right.insert (echoes.right.end(), fromLeft.begin(), fromLeft.end());
    return echoes;
}
