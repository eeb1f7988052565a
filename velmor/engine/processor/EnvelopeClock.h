#pragma once

// The envelope's phase, the x at which both patterns are read, for each trigger mode: Sync and
// Free follow a position (the host's beats, or the "rate" clock's cycles); MIDI and Audio run
// one cycle per accepted trigger from "phase" and then park at "phase" (1.0 when "phase" is 0),
// unless the cycles keep playing, in which case a trigger only restarts the cycle.
//
// Threads: audio side only (processBlock, or prepareToPlay and the parameter refresh while no
// block runs).
class EnvelopeClock
{
public:
    // Beats of one pattern cycle for a "sync" choice, limited to the table's ends.
    static double cycleBeatsFor (int sync) noexcept;

    // A choice outside the table leaves the cycle length as it is.
    void setSync (int sync) noexcept;
    double cycleBeats() const noexcept { return cycleLength; }

    // The phase step of one sample: beats per sample over the cycle's beats when synced, else
    // the "rate" clock's step.
    double stepFor (int sync, double beatsPerSample, double ratePerSample) const noexcept
    {
        return sync > 0 ? beatsPerSample / cycleLength : ratePerSample;
    }

    // Sync and Free mode: the phase is the position (in cycles) plus "phase", wrapped to [0, 1).
    void followPosition (int sync, double beatPosition, double cyclePosition, double phase) noexcept;

    void jumpTo (double phase) noexcept { envelopePhase = phase; }

    // A MIDI trigger: a cycle from startPhase, running unless the cycles keep playing. The
    // caller then jumps to startPhase.
    void startMidiCycle (double startPhase, bool keepPlaying) noexcept;
    // MIDI mode, per sample: one step on, then parked once the cycle has run.
    void advanceMidi (double step, bool keepPlaying, double parkedPhase) noexcept;

    // Audio mode, per sample: one step on, then a hit may restart the cycle, then parkAudio.
    void advanceAudio (double step) noexcept;
    // While cycles run one shot each and hits during one are ignored, a hit counts only past
    // this much of a cycle since the last one.
    bool acceptsHit (bool keepPlaying, bool ignoreHitsWhilePlaying) const noexcept;
    // The caller then jumps to startPhase.
    void startAudioCycle (double startPhase, bool keepPlaying) noexcept;
    void parkAudio (bool keepPlaying, double parkedPhase) noexcept;

    // A transport start: no cycle runs and the next starts from startPhase.
    void resetForPlayback (double startPhase) noexcept;
    // A refresh outside MIDI or Audio mode ends that mode's cycle.
    void stopCycles (bool midiMode, bool audioMode) noexcept;

    double phase() const noexcept { return envelopePhase; }
    bool midiCycleRunning() const noexcept { return midiOneShotRunning; }
    bool audioCycleRunning() const noexcept { return audioOneShotRunning; }
    // A parked one-shot shows the cycle's progress from where it started, so the display keeps moving.
    double displayPhase (bool parked) const noexcept;

private:
    double envelopePhase = 0.0;
    double cycleLength = 1.0, oneShotProgress = 0.0, progressSinceHit = 1.0, oneShotStartPhase = 0.0;
    bool midiOneShotRunning = false, audioOneShotRunning = false;
};
