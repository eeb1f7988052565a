#pragma once

#include "common/dsp/EQBand.h"
#include "common/dsp/TarnelSVF.h"
#include "tarnel/engine/DelayMemory.h"
#include "tarnel/engine/FeedbackEffects.h"
#include "tarnel/engine/Glide.h"
#include "tarnel/engine/LoopLine.h"
#include "tarnel/engine/ReverseBuffer.h"
#include "tarnel/engine/RingBuffer.h"
#include "tarnel/engine/TempoSync.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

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
// Memory follows the settings and the running rate: the lines hold what the longer time needs
// (stretched by swing, with the feel offset, the modulation and the read margins), the tap
// mode's input taps and the reverse grains exist only while that mode or reverse is on. When
// the settings or a new rate need more than the lines hold, the audio thread asks a worker for
// storage (serviceMemory) and plays the longest times it holds until it arrives; the lines
// then move over to it and copy their history a slice per block. Emptying (clear) also costs
// a slice per block, not the lines' length: the slots are zeroed just before they are used
// and in slices in between.
//
// Threading: prepare and reserve while processing is stopped (they allocate); serviceMemory on
// a worker thread (it allocates and frees); the getters marked as readable from any thread
// (the link mirroring) and the tail length anywhere; everything else on the audio thread,
// which allocates, frees and waits for nothing, unless told that nothing waits for it
// (setWaitsForMemory, an offline render).
class Delay
{
public:
    // The highest rate the loop may run at: twice the highest host rate the plug-in takes,
    // with the saturation inside the loop. Up to it every time the parameters reach plays as set.
    static constexpr double highestRate = 768000.0;

    // Until the first updateDecayEq the decay EQ passes the loops unchanged.
    Delay();

    // While processing is stopped: room for rates up to maxSampleRate, and no more, in what
    // does not grow with the settings (the Haas lines), so that setRate allocates nothing.
    void reserve (double maxSampleRate);

    // While processing is stopped: sets the running rate (reserving first when it exceeds the
    // reserved one), sizes the lines for the current settings, retunes the decay EQ and the
    // feedback effects and clears. Set the settings first: the glides start on their times.
    void prepare (double newSampleRate);

    // Audio thread: a new running rate (the loop moving to the oversampled path and back):
    // retunes and clears; the lines ask for what the rate needs.
    void setRate (double newSampleRate);

    // Empties the lines and filters; the times, swing and feel glides jump to their targets.
    void clear();

    // Switching reverse clears the delay.
    void setSettings (const DelaySettings& newSettings);

    // Boosts act at a quarter of their size inside the loops; cuts are unchanged.
    void updateDecayEq (const std::array<EQBand, 4>& bands);
    // The decay EQ's bands as the loops run them.
    static std::array<EQBand, 4> loopBands (const std::array<EQBand, 4>& bands) noexcept;

    // The settings of the effects inside both feedback paths.
    void updateEffects (const FeedbackEffects::Settings& effects);

    // Restarts the loop phasers' LFOs from the host position; once per block while playing.
    void syncPhasers (double seconds) noexcept;

    // Processes a stereo block in place: the delayed signal replaces the input.
    void process (float* left, float* right, int numSamples);

    // Worker thread: allocates the storage the audio thread asked for, frees what it gave back.
    void serviceMemory() { memory.service(); }

    // Audio thread: when nothing waits for the audio (an offline render), a block that needs
    // more memory waits for the worker to deliver it and copies at once, so the render plays
    // every time as set from its first block.
    void setWaitsForMemory (bool waits) noexcept
    {
        planValid = planValid && waits == waitsForMemory;
        waitsForMemory = waits;
    }

    struct Times
    {
        int left, right;
    };
    // The target times in samples as the settings ask for them; records synced times.
    Times getDelayTimes();
    int syncedTimeInSamples (int division, DelaySync sync) const;
    // The feel offset in samples, limited to the shorter time lengthened by half its swing.
    int getSwingOffset (int left, int right, float swing) const;

    // Audio thread: samples each loop line holds, each tap and each reverse buffer.
    DelayMemory::Sizes getHeldSizes() const noexcept;
    // Audio thread: whether the times of the last block played as set (no line too short).
    bool playsTimesAsSet() const noexcept { return timesAsSet; }

    // Readable from any thread.
    int getSyncedLeft() const { return syncedLeft.load (std::memory_order_relaxed); }
    int getSyncedRight() const { return syncedRight.load (std::memory_order_relaxed); }
    float getSampleRate() const { return publishedSampleRate.load (std::memory_order_relaxed); }

    // How long the echoes of these settings last after the input stops, at the given running
    // rate, when the stages inside the loops may hold a repeat back by loopLag samples on each
    // pass, lift it by up to loopLift and ring on for loopRing samples after it: the way into
    // the loops and out of them (tap, feel offset, reverse grains, Haas lines) and the repeats
    // until they have fallen from `level` (full scale 1) to 80 dB below full scale, at most
    // 60 s, for an input of up to `input` times full scale. From the settings alone, not from
    // what the lines hold: right whenever it is asked. Any thread.
    static double tailLengthSeconds (const DelaySettings& settings, double sampleRate, double loopLag, double loopLift = 1.0,
                                     double loopRing = 0.0, double level = 1.0, double input = 1.0);

private:
    // What the per-sample loop needs, worked out once per block.
    struct BlockPlan
    {
        DelayMode mode;   // classic ping-pong runs as ping-pong
        Times times;      // within what the lines hold
        int offset;
        float gainLeft, gainRight;
        bool boundShift;  // the loop shifter's mix is held to what enters it
        float inLeftGain, inRightGain;
        float accentA, accentB;
        float depthTarget;
        float modStep;
        bool haas;
        bool haasLeft, haasRight; // the Haas lines of a side delay (are longer than a slot)
        bool tapHeld;     // tap mode with its input taps in place
        int reverseHalfLeft, reverseHalfRight;
        int activeBands;  // decay EQ bands that are not Off, listed in bandOrder
        std::array<int, 4> bandOrder;
        bool loopEffects; // any feedback effect runs
        bool timesGlide, swingGlides, depthGlides; // glides not resting on their targets
        bool steady;      // every glide rests on its target and nothing modulates
    };

    // The plan of the block: what depends on the settings is worked out again only after
    // they, the rate, the loop's filters or effects or the storage changed (makePlan).
    BlockPlan planBlock();
    BlockPlan makePlan();
    // Samples [first, first + numSamples) one at a time, while anything glides or modulates.
    void processFrames (const BlockPlan& plan, float* left, float* right, int first, int numSamples);
    template <bool filling>
    void processFrame (const BlockPlan& plan, float& left, float& right, int sample);
    // The same sound in runs of samples, while every glide rests and nothing modulates.
    void processSteady (const BlockPlan& plan, float* left, float* right, int numSamples);
    void processSteadyRun (const BlockPlan& plan, float* left, float* right, int first, int numSamples);
    void finishBlock (int numSamples, int offsetBefore);

    // Memory.
    // What the times need at the running rate.
    DelayMemory::Sizes neededSizes (Times times, int offset) const;
    int lineNeed (int longestTime, int offset) const;
    // The times as set, shortened to what the lines and taps hold.
    Times heldTimes (Times times) const;
    void takeStorage();
    void askForStorage (DelayMemory::Sizes needed);
    void waitForStorage (DelayMemory::Sizes needed);
    bool isFilling() const noexcept;
    bool linesFilling() const noexcept;
    bool isCopying() const noexcept;
    void completeFills() noexcept;
    void releaseOldStorage() noexcept;

    // What the decay EQ and the loop effects after the shifter may lift a repeat by, at these
    // settings.
    double liftAroundShift();

    // The glides jump: times, feel offset (and in resetState swing), filters and loop effects
    // start afresh.
    void snapTimes();
    void resetState();
    void retune();

    DelaySettings settings;
    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    double reservedRate = 0.0;
    bool prepared = false;

    std::array<EQBand, 4> decayBands {};
    // The decay EQ's largest gain in the loop, worked out when first asked for after its bands or
    // the rate changed (-1 until then).
    double decayEqLift = -1.0;
    float decayEqRate = 0.0f;
    FeedbackEffects::Settings effectSettings;
    // The effects of the paths through the A lines and through the B lines.
    FeedbackEffects loopA, loopB;
    std::array<tarnel::SVF, 4> eqLoopALeft {}, eqLoopARight {}, eqLoopBLeft {}, eqLoopBRight {};

    Glide timeLeft { 1.0, 0.0, 0.1 }, timeRight { 1.0, 0.0, 0.1 };
    Glide swing { 1.0, 0.0, 1e-6 }, swingOffset { 1.0, 0.0, 1e-6 }, modDepth { 1.0, 0.0, 1e-6 };

    LoopLine tapLeft, tapRight;
    LoopLine lineALeft, lineARight, lineBLeft, lineBRight;
    RingBuffer haasALeft, haasARight, haasBLeft, haasBRight;
    ReverseBuffer reverseLeft, reverseRight;
    float modPhase = 0.0f;
    // What the lines gave the Haas lines last (A left, A right, B left, B right).
    std::array<float, 4> lastLineOutputs {};

    DelayMemory memory;
    // The storage the lines left, kept while they still copy from it.
    std::unique_ptr<DelayMemory::Storage> oldStorage;
    DelayMemory::Sizes lastAsked;
    bool waitsForMemory = false;
    BlockPlan cachedPlan {};
    bool planValid = false;
    bool timesAsSet = true;
    // The times held at the last clear were shorter than those set.
    bool snappedShort = false;
    // Slots from the write position on that hold writes ahead of it (a positive feel offset).
    int aheadWritten = 0;
    // Samples since the last clear: until the first repeat could come out, times may jump.
    std::int64_t samplesSinceClear = 0;

    std::atomic<int> syncedLeft { 0 }, syncedRight { 0 };
    std::atomic<float> publishedSampleRate { 44100.0f };
};
