#pragma once

#include "common/dsp/EQBand.h"
#include "common/dsp/TarnelSVF.h"
#include "tarnel/engine/FeedbackEffects.h"
#include "tarnel/engine/Glide.h"
#include "tarnel/engine/ReverseBuffer.h"
#include "tarnel/engine/RingBuffer.h"
#include "tarnel/engine/TempoSync.h"

#include <array>
#include <atomic>
#include <cmath>

enum class DelayMode : int
{
    normal = 0,
    pingPong = 1,
    tap = 2,
    classicPingPong = 3
};

// The "mode" choice's labels, in the order of DelayMode.
inline constexpr std::array<const char*, 4> delayModeLabels { "Normal", "Ping-Pong", "Tap", "Classic Ping-Pong" };

// How a side's time is set: free in seconds, or a note division of the host tempo. The values
// index syncKinds (TempoSync.h).
enum class DelaySync : int
{
    rateHz = 0,
    straight = 1,
    triplet = 2,
    dotted = 3
};

struct DelayTime
{
    DelaySync sync = DelaySync::straight;
    float freeSeconds = 0.5f;
    int division = 3; // index into noteDivisions, below delayDivisionCount
};

// Everything the engine reads per block, as plain numbers in the parameters' own units.
struct DelaySettings
{
    DelayMode mode = DelayMode::normal;
    bool reverse = false;
    bool disableClipping = false;
    DelayTime left, right;
    float feedback = 0.5f;   // -1 .. 1; the sign goes into both loop gains
    float pipoWidth = 1.0f;  // -1 .. 1; weights the two ping-pong loops
    float haasWidth = 0.0f;  // -1 .. 1; up to 25 ms on the left (negative) or the right
    float swing = 0.0f;      // -1 .. 1; lengthens the odd repeats and shortens the even ones
    float feel = 0.0f;       // -1 .. 1; shifts the input by up to a sixteenth note
    float accent = 0.0f;     // -1 .. 1; lowers the odd (negative) or the even repeats
    float modDepth = 0.0f;   // 0 .. 1 of at most 2 ms
    float modRate = 0.01f;   // Hz
    double secondsPerBeat = 0.5;
    FeedbackEffects::Routing loop; // which effects run inside the feedback paths
};

// The stereo delay: four interpolated lines arranged as two feedback loops. Each loop runs
// through an A line and a B line in turn, so the A lines give the odd repeats and the B lines
// the even ones; swing, feel and accent act on that alternation. A four-band decay EQ, the
// feedback effects (shifters, crusher, saturation, phaser) and a clipper sit inside the loops.
//
// Threading: everything runs on the audio thread or while processing is stopped, except the
// getters marked as readable from any thread (the link mirroring and the tail length).
// After construction, allocation happens only in reserve() (and in prepare() at a rate above
// the reserved one): times are capped so that no line needs to grow past what reserve()
// allocated.
class Delay
{
public:
    // Longest line at any rate; the times are capped to fit, with room for swing, feel and
    // modulation.
    static constexpr double lineSeconds = 12.0;

    // Until the first updateDecayEq the decay EQ passes the loops unchanged.
    Delay();

    // Allocates every buffer for rates up to maxSampleRate: the lines for lineSeconds.
    void reserve (double maxSampleRate);

    // Sets the running rate (reserving first when it exceeds the reserved one), sizes the
    // lines, retunes the decay EQ and the feedback effects and clears. Set the settings first:
    // the glides start on their times.
    void prepare (double newSampleRate);

    // Empties the lines and filters; the times, swing and feel glides jump to their targets.
    void clear();

    // Switching reverse clears the delay.
    void setSettings (const DelaySettings& newSettings);

    // Boosts act at a quarter of their size inside the loops; cuts are unchanged.
    void updateDecayEq (const std::array<EQBand, 4>& bands);

    // The settings of the effects inside both feedback paths.
    void updateEffects (const FeedbackEffects::Settings& effects);

    // Restarts the loop phasers' LFOs from the host position; once per block while playing.
    void syncPhasers (double seconds) noexcept;

    // Processes a stereo block in place: the delayed signal replaces the input.
    void process (float* left, float* right, int numSamples);

    struct Times
    {
        int left, right;
    };
    // The target times in samples, capped to the longest the lines hold; records synced times.
    Times getDelayTimes();
    int syncedTimeInSamples (int division, DelaySync sync) const;
    // The feel offset in samples, limited to the shorter time lengthened by half its swing.
    int getSwingOffset (int left, int right, float swing) const;
    int getMaxTimeSamples() const { return maxTimeSamples; }

    // Readable from any thread.
    int getSyncedLeft() const { return syncedLeft.load (std::memory_order_relaxed); }
    int getSyncedRight() const { return syncedRight.load (std::memory_order_relaxed); }
    float getSampleRate() const { return publishedSampleRate.load (std::memory_order_relaxed); }
    // How long the repeats last after the input stops, from the last processed block.
    double getTailLengthSeconds() const;

private:
    // What the per-sample loop needs, worked out once per block.
    struct BlockPlan
    {
        DelayMode mode;   // classic ping-pong runs as ping-pong
        Times times;
        int offset;
        float gainLeft, gainRight;
        float inLeftGain, inRightGain;
        float accentA, accentB;
        float depthTarget;
        float modStep;
        bool haas;
        int reverseHalfLeft, reverseHalfRight;
    };

    BlockPlan planBlock();
    void processFrame (const BlockPlan& plan, float& left, float& right);
    void readReverse (float& left, float& right);
    void growLines (int samples);
    double effectiveSecondsPerBeat() const;
    int toTimeSamples (double samples) const;

    DelaySettings settings;
    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    double reservedRate = 0.0;
    int maxTimeSamples = 1;

    std::array<EQBand, 4> decayBands {};
    // The effects of the paths through the A lines and through the B lines.
    FeedbackEffects loopA, loopB;
    std::array<tarnel::SVF, 4> eqLoopALeft {}, eqLoopARight {}, eqLoopBLeft {}, eqLoopBRight {};

    Glide timeLeft { 1.0, 0.0, 0.1 }, timeRight { 1.0, 0.0, 0.1 };
    Glide swing { 1.0, 0.0, 1e-6 }, swingOffset { 1.0, 0.0, 1e-6 }, modDepth { 1.0, 0.0, 1e-6 };

    RingBuffer tapLeft, tapRight;
    RingBuffer lineALeft, lineARight, lineBLeft, lineBRight;
    RingBuffer haasALeft, haasARight, haasBLeft, haasBRight;
    ReverseBuffer reverseLeft, reverseRight;
    float modPhase = 0.0f;

    std::atomic<int> syncedLeft { 0 }, syncedRight { 0 };
    // The tail figures of the last block, for the host's tail query: 1.5 times (room for
    // swing) the period the repeats follow, the lead-in of tap mode and the gain per period.
    std::atomic<int> tailLength { 0 }, tapLength { 0 };
    std::atomic<float> tailGain { 0.0f };
    std::atomic<float> publishedSampleRate { 44100.0f };
};
