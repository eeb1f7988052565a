#pragma once

#include "tarnel/engine/PhaserCore.h"
#include "tarnel/engine/PhaserLfo.h"

#include <array>

// Stereo phaser: per channel a PhaserCore whose corner sweeps around a centre frequency by a
// triangle LFO (free in Hz or tempo-synced, the right one offset by the stereo amount). Mix
// and centre glide linearly over 25 ms after each change, except the first after prepare.
// No allocation; audio thread only (prepare on the preparing thread).
class Phaser
{
public:
    // Indexes of syncKinds (TempoSync.h).
    enum Sync
    {
        rateHz = 0,
        straight = 1,
        triplet = 2,
        dotted = 3
    };

    struct Settings
    {
        float mix = 0.0f;            // 0..1; the phaser is on above 0
        float morph = 0.0f;          // 0: four stages, 0.5: eight, 1: twelve
        float resonance = 0.0f;      // 0..1
        float centreHz = 2000.0f;
        float depthSemitones = 12.0f; // sweep either side of the centre
        float stereo = 0.0f;         // 0..1: the right LFO leads by up to half a cycle
        int sync = straight;
        float rateHz = 1.0f;         // the free rate, used when sync is rateHz
        int rateSyncIndex = 3;       // into noteDivisions (TempoSync.h)
    };

    static constexpr float smoothingMs = 25.0f;

    void prepare (double sampleRate);

    // Samples a phaser with these settings may ring for at this rate while it is on (see
    // TailLength.h): the LFO takes the corners down to the centre less the depth. Its cores'
    // ring goes out at half the mix, and on at `level` times that.
    static double tailSamples (const Settings& settings, double sampleRate, double level = 1.0) noexcept;
    // The most a phaser with these settings holds any frequency back at this rate while it is on.
    static double longestLag (const Settings& settings, double sampleRate) noexcept;
    // The most a phaser with these settings lifts any frequency while it is on.
    static double largestGain (const Settings& settings, double sampleRate) noexcept;

    // secondsPerBeat is the host's (0 is taken as 0.25 s). Switching on (mix from 0 to above
    // 0) resets both cores, so the owners need not.
    void setParameters (const Settings& settings, double secondsPerBeat);

    bool isOn() const noexcept { return on; }
    float getLfoRate() const noexcept { return lfoLeft.getRate(); }

    // Restarts both LFOs from the host position; call once per block while playing.
    void syncToPosition (double seconds) noexcept;

    void process (float& left, float& right) noexcept;

    // Both cores to silence.
    void reset() noexcept;

private:
    struct Ramp
    {
        float value, target, step = 0.0f;
        int stepsLeft = 0;
        bool first = true;

        void setTarget (float newTarget, int length) noexcept;
        void jump() noexcept;
        void advance() noexcept;
    };

    static float lfoRate (const Settings& settings, double secondsPerBeat);
    // The lowest corner the LFO takes the cores to: the centre less the depth.
    static float lowestCorner (const Settings& settings) noexcept;

    bool on = false;
    float sampleRate = 44100.0f;
    PhaserCore coreLeft, coreRight;
    Ramp centre { 1000.0f, 1000.0f };
    Ramp mix { 0.0f, 0.0f };
    int smoothLength = 0;
    PhaserLfo lfoLeft, lfoRight;
    float depthOctaves = 1.0f;
    float stereoOffset = 0.0f;
    float resonance = 0.0f;
};
