#pragma once

#include <atomic>

// The latency the audio trigger's look-ahead asks the host to compensate, and the notice that
// asks for a restart of playback when it changed while the host was playing. Only a change of
// the trigger mode recomputes it, so a new sample rate alone does not change what the host was
// told until the mode is applied afresh (forgetTrigger).
//
// Threads: the audio side (the parameter refresh and the play head's read in processBlock, or
// prepareToPlay while no block runs) writes everything.
// - requestedLatency: writer the audio side; the message thread reads it and reports it to the
//   host (reporting it on the audio thread would make the framework's wrapper post from there).
// - latencyChangedWhilePlaying: writer the audio side; the editor reads it for its notice.
// Everything else is audio side only.
class LatencyReport
{
public:
    struct Outcome
    {
        bool triggerChanged = false; // the trigger lines need new lengths
        bool latencyChanged = false; // the host needs to hear of requested()
        bool changedWhilePlaying = false; // the editor needs to show the notice
    };

    // latencyForTrigger: what the trigger mode needs (the look-ahead in Audio mode, else 0).
    Outcome update (int trigger, int latencyForTrigger, bool playing) noexcept;

    // The next update applies its trigger mode afresh, as the first one does.
    void forgetTrigger() noexcept { lastTrigger = -1; }

    // Returns whether the restart notice was up; it goes with the stop.
    bool transportStopped() noexcept;

    bool changedWhilePlaying() const noexcept { return latencyChangedWhilePlaying.load(); }
    int requested() const noexcept { return requestedLatency.load(); }
    // The trigger lines' latency, as the audio side uses it.
    const int& active() const noexcept { return activeLatency; }

private:
    int lastTrigger = -1;
    int activeLatency = 0;
    std::atomic<int> requestedLatency { 0 };
    std::atomic<bool> latencyChangedWhilePlaying { false };
};
