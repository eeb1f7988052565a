/*
 * Tracks the envelope's phase in [0, 1) for each trigger mode. Sync and Free overwrite the phase
 * from a position each time. MIDI and Audio advance it per sample, and each accepted trigger
 * starts a one-shot cycle. oneShotProgress counts how far that cycle has run, and progressSinceHit
 * decides whether a new audio hit may restart it. When a one-shot has run a full cycle and cycles
 * do not keep playing, the phase is held at the parked value.
 */
#include "velmor/engine/processor/EnvelopeClock.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

// While hits during a cycle are ignored, one this near the cycle's end counts already.
constexpr double audioRestartProgress = 0.98;

// Pattern cycle length in beats for each "sync" choice; "Rate Hz" (0) does not use it.
constexpr std::array<double, 22> cycleBeatsBySync {
    1.0, 1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0, 2.0, 4.0, 8.0, 16.0,
    1.0 / 6, 1.0 / 3, 2.0 / 3, 4.0 / 3, 8.0 / 3, 3.0 / 8, 3.0 / 4, 3.0 / 2, 3.0, 6.0
};

// Wraps to [0, 1), including negatives: -0.25 becomes 0.75.
double fraction (double x)
{
    return x - std::floor (x);
}

} // namespace

double EnvelopeClock::cycleBeatsFor (int sync) noexcept
{
    // Clamps out-of-range choices to the table's ends: -3 reads 1.0 beat and 30 reads 6.0 beats.
    return cycleBeatsBySync[(size_t) std::clamp (sync, 0, (int) cycleBeatsBySync.size() - 1)];
}

void EnvelopeClock::setSync (int sync) noexcept
{
    if (sync >= 0 && sync < (int) cycleBeatsBySync.size())
        cycleLength = cycleBeatsBySync[(size_t) sync];
}

void EnvelopeClock::followPosition (int sync, double beatPosition, double cyclePosition, double phase) noexcept
{
    // For example, sync 8 gives 2 beats per cycle; at beat 5 with phase 0.25 the result is 2.5 +
    // 0.25 = 2.75, which wraps to 0.75.
    const auto x = sync > 0 ? beatPosition / cycleLength + phase : phase + cyclePosition;
    envelopePhase = fraction (x);
}

void EnvelopeClock::startMidiCycle (double startPhase, bool keepPlaying) noexcept
{
    oneShotProgress = 0.0;
    midiOneShotRunning = ! keepPlaying;
    oneShotStartPhase = startPhase;
}

void EnvelopeClock::advanceMidi (double step, bool keepPlaying, double parkedPhase) noexcept
{
    envelopePhase = fraction (envelopePhase + step);
    // Progress keeps growing past 1 without wrapping, so the end of the one-shot can be detected.
    oneShotProgress += step;
    if (keepPlaying)
        return;
    if (midiOneShotRunning && oneShotProgress >= 1.0)
        midiOneShotRunning = false;
    if (! midiOneShotRunning)
        envelopePhase = parkedPhase;
}

void EnvelopeClock::advanceAudio (double step) noexcept
{
    envelopePhase = fraction (envelopePhase + step);
    oneShotProgress += step;
    progressSinceHit += step;
}

bool EnvelopeClock::acceptsHit (bool keepPlaying, bool ignoreHitsWhilePlaying) const noexcept
{
    // For example, with hits ignored while playing, a hit at progress 0.99 restarts the cycle but
    // one at 0.5 does not.
    return keepPlaying || ! ignoreHitsWhilePlaying || progressSinceHit > audioRestartProgress;
}

void EnvelopeClock::startAudioCycle (double startPhase, bool keepPlaying) noexcept
{
    audioOneShotRunning = ! keepPlaying;
    oneShotProgress = 0.0;
    oneShotStartPhase = startPhase;
    progressSinceHit = 0.0;
}

void EnvelopeClock::parkAudio (bool keepPlaying, double parkedPhase) noexcept
{
    if (keepPlaying)
        return;
    if (audioOneShotRunning && oneShotProgress >= 1.0)
        audioOneShotRunning = false;
    if (! audioOneShotRunning)
        envelopePhase = parkedPhase;
}

void EnvelopeClock::resetForPlayback (double startPhase) noexcept
{
    midiOneShotRunning = audioOneShotRunning = false;
    oneShotProgress = 0.0;
    // Starting above audioRestartProgress lets the first hit after a transport start count.
    progressSinceHit = 1.0;
    oneShotStartPhase = startPhase;
}

void EnvelopeClock::stopCycles (bool midiMode, bool audioMode) noexcept
{
    if (! midiMode)
        midiOneShotRunning = false;
    if (! audioMode)
        audioOneShotRunning = false;
}

double EnvelopeClock::displayPhase (bool parked) const noexcept
{
    // While parked, the phase itself is frozen, so the display instead shows the start phase plus
    // the progress, wrapped.
    return parked ? fraction (oneShotStartPhase + oneShotProgress) : envelopePhase;
}
