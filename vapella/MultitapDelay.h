#pragma once

#include "vapella/DelayRing.h"
#include "vapella/RandomSequence.h"
#include "vapella/SampleBuffer.h"
#include "vapella/SimdLevel.h"

#include <array>

namespace vapella
{

// Up to 50 early-reflection taps spread over `length` samples. Tap 0 sits at delay 0 and
// carries the direct signal at 1 - gain; the other taps' spacing comes from the first N
// values of a seeded sequence and their signs and sizes from the next N, tilted down
// along the taps by `decay` (a factor 10^(-2 x decay) at the last tap).
class MultitapDelay
{
public:
    static constexpr int maxTaps = 50;

    MultitapDelay();

    // Sizes the ring for tap spreads up to maxLengthSamples and the output for blocks up
    // to blockSize, zeroed, and lays the taps out again to fit. Not for the audio thread.
    void prepare (int maxLengthSamples, int blockSize);

    // Silences the taps at once; the old samples are zeroed later (see DelayRing).
    void clear() { ring.clear(); }
    int zeroStale (int maxSamples);
    int staleSamples() const { return ring.staleSamples(); }

    void setTapCount (int count) { tapCount = count; }
    void setLength (double samples) { length = samples; }
    void setGain (double newGain) { gain = newGain; }
    void setDecay (double newDecay) { decay = newDecay; }
    void setSeed (int newSeed) { seed = newSeed; }
    void setCross (double newCross) { cross = newCross; }

    // The taps a sequence lays out: positions in samples (0 first) and gains.
    struct Layout
    {
        int count = 1;
        std::array<int, maxTaps> positions {};
        std::array<double, maxTaps> gains {};
    };

    // The layout of tapCount taps (limited to 1..maxTaps) spread over length samples (at
    // most longestSpread) from a sequence of maxSequenceLength values.
    static Layout layOut (const double* sequence, int tapCount, double length, int longestSpread, double gain,
                          double decay);

    // Draws the sequence of seed and cross, then lays the taps out.
    void reseed();

    // Lays the taps out from the current sequence and settings.
    void update();

    // numSamples must not exceed the prepared block size.
    void process (const double* input, int numSamples);
    const double* getOutput() const { return output.data(); }

    // The vector width of the tap sums (see ReverbController::setSimdLevel).
    void setSimdLevel (SimdLevel level) { simdLevel = runnableSimdLevel (level); }

private:
    // Copies the ring's first mirrorLength samples to just past its end.
    void refreshMirror();

    // The ring is followed by a mirror of its first samples, one block long, so that every
    // tap reads its block as one run of memory, even across the ring's end.
    DelayRing<double> ring;
    int mirrorLength = 0;
    SampleBuffer<double> output;
    int longestSpread = 0;
    Layout layout;
    std::array<double, maxSequenceLength> randomValues {};
    int seed = 0;
    double cross = 0.0;
    int tapCount = 1;
    double length = 1.0;
    double gain = 1.0;
    double decay = 0.0;
    SimdLevel simdLevel = availableSimdLevel();
};

} // namespace vapella
