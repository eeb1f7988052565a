#pragma once

#include "vapella/AllpassDiffuser.h"
#include "vapella/ChannelMix.h"
#include "vapella/DelayLine.h"
#include "vapella/ModulatedDelay.h"
#include "vapella/MultitapDelay.h"
#include "vapella/OnePoleHighPass.h"
#include "vapella/OnePoleLowPass.h"
#include "vapella/ParameterIndex.h"
#include "vapella/SampleBuffer.h"
#include "vapella/SimdLevel.h"
#include "vapella/SlidingLevel.h"
#include "vapella/StartPhaseGenerator.h"

#include <array>
#include <vector>

namespace vapella
{

// One mono reverb network: optional input high-pass and low-pass, a -90 dBFS gate, the
// pre-delay, the multitap early reflections, an optional early diffuser and up to twelve
// late lines, mixed into dry, pre-delayed, early and late outputs. Parameters arrive by
// index with their plain values; the seeded layouts are recomputed on the calling thread
// without allocating. An output level that moves slides to its new value over
// levelSlideSamples, from the level heard when it moved.
class ReverbChannel
{
public:
    static constexpr int maxLines = 12;

    // Built ready for 48000 Hz and blocks of blockSize.
    ReverbChannel (int blockSize, int channelIndex, StartPhaseGenerator& startPhases);

    // Applies one parameter; a value is stored for any index 0..45 first.
    void setParameter (int index, double value);

    // Re-derives every time and rate from the stored values at the new rate.
    void setSampleRate (int newSampleRate);

    // Sizes every memory for the sample rate and the block the lines feed back through,
    // zeroed. Not for the audio thread. setSampleRate with the same rate must follow. The
    // next call starts on the output levels as set.
    void prepare (int newSampleRate, int newBlockSize);

    // numSamples must not exceed DelayLine::blocksPerCall prepared blocks (the lines feed
    // back through one); the result is in getOutput(). The input must be finite (the
    // controller lets no other sample in): a filter or line that took in a NaN would hold it
    // for good.
    void process (const double* input, int numSamples);
    const double* getOutput() const { return output.data(); }

    // Silences the network at once: the filter states are zeroed and every delay memory
    // turns stale (see DelayRing); positions, phases, layouts and the output levels heard
    // stay.
    void clearBuffers();

    // Zeroes up to maxSamples stale delay samples; returns how many.
    int zeroStale (int maxSamples);
    int staleSamples() const;

    void updateLines();
    void updateLateDiffusers();

    // The vector width of every unit (see ReverbController::setSimdLevel).
    void setSimdLevel (SimdLevel level);

private:
    static constexpr double maxPreDelayMs = 1000.0;
    static constexpr double maxTapLengthMs = 500.0;
    static constexpr double maxDiffusionDelayMs = 100.0;
    static constexpr double maxLineDelayMs = 1000.0;
    static constexpr double maxLineDelaySpread = 1.5;
    static constexpr double maxLineModAmountMs = 2.5;
    static constexpr double gateThresholdSquared = 1e-9;
    static constexpr int initialSampleRate = 48000;
    static constexpr int initialPreDelaySamples = 100;
    static constexpr int initialLineCount = 8;
    static constexpr double initialHighPassHz = 20.0;
    static constexpr double initialLowPassHz = 20000.0;

    int msToSamples (double ms) const;
    double value (ParameterIndex index) const { return parameterValues[(size_t) index]; }

    std::array<double, parameterCount> parameterValues {};
    int sampleRate = initialSampleRate;
    ModulatedDelay<> preDelay;
    MultitapDelay multitap;
    AllpassDiffuser earlyDiffuser;
    std::vector<DelayLine> lines;
    OnePoleHighPass inputHighPass;
    OnePoleLowPass inputLowPass;
    SampleBuffer<double> scratch, output;
    int delaySeed = 0;
    int postDiffusionSeed = 0;
    int lineCount = initialLineCount;
    bool highPassEnabled = false;
    bool lowPassEnabled = false;
    bool diffusionEnabled = false;
    OutputLevels levels {};
    SlidingLevel<OutputLevels> heardLevels;
    double lineCross = 0.0;
    int channelIndex;
    // Set when memories are cleared, until a clearing pass finds none stale.
    bool clearing = false;
    SimdLevel simdLevel = availableSimdLevel();
};

} // namespace vapella
