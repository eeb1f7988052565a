/*
 * Turns trigger-mode changes into latency changes in stages. update stops at the first stage that
 * did not change, so a repeated mode reports nothing, and a new mode with the same latency only
 * asks for new line lengths.
 */
#include "velmor/engine/processor/LatencyReport.h"

LatencyReport::Outcome LatencyReport::update (int trigger, int latencyForTrigger, bool playing) noexcept
{
    Outcome outcome;
    if (trigger == lastTrigger)
        return outcome;
    outcome.triggerChanged = true;
    lastTrigger = trigger;
    if (latencyForTrigger == activeLatency)
        return outcome;
    activeLatency = latencyForTrigger;
    requestedLatency = latencyForTrigger;
    outcome.latencyChanged = true;
    if (playing)
    {
        latencyChangedWhilePlaying = true;
        outcome.changedWhilePlaying = true;
    }
    return outcome;
}

bool LatencyReport::transportStopped() noexcept
{
    if (! latencyChangedWhilePlaying)
        return false;
    // Lowered here, so the notice is answered by one stop only.
    latencyChangedWhilePlaying = false;
    return true;
}
