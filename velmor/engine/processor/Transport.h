#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The host's transport as the envelope sees it: tempo, bar length, loop, play state and the
// positions in beats, in cycles of the "rate" clock and in samples.
//
// Threads: the audio side (processBlock, or prepare while no block runs) writes everything.
// - wasPlaying, samplePosition, samplesPerBeat: writer the audio side; the message side reads
//   them to place a queued pattern switch on its beat and for the synced pre-delay length.
// - samplesPerBeatTold: writer the audio side; any thread reads it for the reported tail.
// - beatsPerSecond, barSeconds: writer the audio side; the editor reads them (the response trim
//   menu's lengths in beats and bars, the pattern view's cycle length).
// Everything else is audio side only.
class Transport
{
public:
    // Host tempos outside this range (or not finite) are not taken; the last good one stays.
    static constexpr double minHostTempoBpm = 20.0;
    static constexpr double maxHostTempoBpm = 999.0;

    // What a block's play head did to the play state.
    enum class Change
    {
        none,
        started,
        stopped
    };

    void prepare (double newSampleRate) noexcept;

    // Takes the block's position, tempo, time signature, loop and play state from the host.
    // Without a play head or a position nothing changes and the block counts as not looping.
    // On a start the caller resets playback before anything else reads the positions.
    Change read (juce::AudioPlayHead* head);

    // One beat in samples as a host asking for the tail is told it: the blocks' own
    // (samplesPerBeat) from the first block after prepare on; before it, the last tempo taken
    // (120 bpm before any) at the prepared rate, as the next block will likely take it.
    int samplesPerBeatTold() const noexcept { return toldSamplesPerBeat.load(); }

    // While playing, the positions jump to the host's (Free mode keeps its own clock).
    void updatePositions (bool freeMode, double rate) noexcept;

    // Where a transport start puts the positions.
    void resetPositions (double rate) noexcept;

    int samplesPerBeatAt (double bpm) const noexcept { return (int) (60.0 / bpm * sampleRate); }

    // Per sample, before the phase is read: back to the loop's start when the host loops.
    void wrapLoop (bool freeMode, double rate) noexcept
    {
        if (wasPlaying && looping && ! freeMode && loopEnd > loopStart && beatPositionValue >= loopEnd)
        {
            beatPositionValue = beatPositionValue - loopEnd + loopStart;
            cyclePositionValue = beatPositionValue * secondsPerBeatValue * rate;
        }
    }

    // Per sample, after the levels: one sample on in beats, in cycles and (while playing) in samples.
    void advance (double ratePerSample) noexcept
    {
        beatPositionValue += beatsPerSampleValue;
        cyclePositionValue += ratePerSample;
        if (wasPlaying)
            ++samplePosition;
    }

    double beatPosition() const noexcept { return beatPositionValue; }
    double cyclePosition() const noexcept { return cyclePositionValue; }
    double beatsPerSample() const noexcept { return beatsPerSampleValue; }
    double secondsPerBeat() const noexcept { return secondsPerBeatValue; }

    std::atomic<bool> wasPlaying { false };
    std::atomic<juce::int64> samplePosition { 0 };
    std::atomic<int> samplesPerBeat { 44100 };
    std::atomic<double> beatsPerSecond { 1.0 }, barSeconds { 1.0 };

private:
    Change readPosition (juce::AudioPlayHead* head);
    void readTempo (const juce::AudioPlayHead::PositionInfo& position);

    static constexpr double bpmBeforeAnyTaken = 120.0;

    double sampleRate = 44100.0;
    double hostPpq = 0.0, beatPositionValue = 0.0, cyclePositionValue = 0.0;
    double beatsPerSampleValue = 5e-05, secondsPerBeatValue = 0.1, lastGoodBpm = bpmBeforeAnyTaken;
    std::atomic<int> toldSamplesPerBeat { samplesPerBeatAt (bpmBeforeAnyTaken) };
    double loopStart = 0.0, loopEnd = 0.0;
    bool looping = false;
};
