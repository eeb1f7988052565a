#pragma once

#include "vapella/ParameterIndex.h"
#include "vapella/ReverbChannel.h"
#include "vapella/SampleBuffer.h"
#include "vapella/SimdLevel.h"
#include "vapella/SlidingLevel.h"
#include "vapella/StartPhaseGenerator.h"

#include <array>

namespace vapella
{

// The stereo reverb: two independent channel networks fed through the InputMix
// cross-blend. Everything here runs on the audio thread except construction and
// prepare(); nothing allocates after prepare().
class ReverbController
{
public:
    // The late lines feed back through one prepared block, so the block size is part of
    // the sound: each loop lasts its line delay plus this many samples. The plug-in prepares
    // this size whatever the host's, so a project sounds the same at every buffer size.
    static constexpr int networkBlockSize = 128;
    // A level change at a block boundary then slides across exactly one network call.
    static_assert (levelSlideSamples == networkBlockSize);
    static constexpr int initialSampleRate = 48000;

    // Ready for 48000 Hz and blocks of networkBlockSize samples, every parameter 0.
    ReverbController();

    // Sizes both channels for the sample rate (truncated to an integer) and the largest
    // block, then re-applies every stored time and rate at that rate. Not for the audio
    // thread.
    void prepare (double newSampleRate, int samplesPerBlock);

    // Stores the normalised value and applies the plain value (bools 0 or 1, ints whole)
    // to the left and then the right channel.
    void setParameter (int index, double normalisedValue, double plainValue);

    // Blocks may be any length: longer ones are processed in pieces of longestCall().
    // Input and output may be the same arrays. A sample that is not finite enters as
    // silence, before the cross-blend: no network ever holds one, and its own output is
    // that of silence. An InputMix that moves slides over levelSlideSamples, as the
    // channels' output levels do.
    void processStereo (const float* const* input, float* const* output, int numSamples);

    // Channel 0 only, entering as in processStereo; the right network is cleared once when
    // mono processing starts and stays silent.
    void processMono (const float* const* input, float* const* output, int numSamples);

    // Silences both channels at once. Their delay memories are zeroed afterwards, a
    // bounded slice per block, by continueClearing() (processStereo and processMono call it
    // too); until then the stale samples read as 0. The levels heard stay: a level moved
    // meanwhile slides from them, as in a network never reset.
    void reset();

    // Zeroes at most clearingSamplesPerSample x numSamples stale delay samples, the share of
    // a block of numSamples; returns how many it zeroed.
    int continueClearing (int numSamples);
    int staleSamples() const { return left.staleSamples() + right.staleSamples(); }

    static constexpr int clearingSamplesPerSample = 256;

    // The vector width every unit runs at, at most what the processor runs (the widest by
    // default); every width gives the same output.
    void setSimdLevel (SimdLevel level);

    // Latest normalised value of every parameter, by index; only InputMix is read here.
    std::array<double, parameterCount> normalisedValues {};

private:
    // The channels take calls of a few prepared blocks (see DelayLine::blocksPerCall).
    int longestCall() const { return DelayLine::blocksPerCall * blockSize; }

    // Declared before the channels: they draw their LFO start phases from it as they are
    // built.
    StartPhaseGenerator startPhases;
    ReverbChannel left;
    ReverbChannel right;
    int blockSize = networkBlockSize;
    SampleBuffer<double> scratchLeft, scratchRight;
    bool rightCleared = false;
    SlidingLevel<double> heardInputMix;
    SimdLevel simdLevel = availableSimdLevel();
};

} // namespace vapella
