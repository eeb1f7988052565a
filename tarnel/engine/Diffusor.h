#pragma once

#include "tarnel/engine/DiffusorBase.h"
#include "tarnel/engine/ModulatedDelayLine.h"
#include "tarnel/engine/RingBuffer.h"

#include "common/dsp/Random15.h"

#include <array>
#include <cstdint>

// The current diffuser: eight allpass lines, each modulated by a slow triangle of up to two
// samples, mixed by an 8-point Hadamard matrix whose outputs run through eight delay lines and
// feed back into the allpasses. Left feeds the even lines and right the odd ones. The size
// sets the line lengths (primes, gliding to new values), the allpass gain and the feedback
// (0 at size 0, 0.95 at size 1); a size change rescales what the allpasses hold to their new
// gain, so that moving it never adds energy. The start phases and the modulation rates come
// from the unit's own generator, so a seeded diffuser is deterministic.
class Diffusor : public DiffusorBase
{
public:
    static constexpr int numLines = 8;
    // Output tap delays, in units that the size's tap scale multiplies.
    static constexpr std::array<float, numLines> tapDistances { 942.0f, 1800.0f, 1500.0f, 1233.0f, 1923.0f, 1223.0f, 809.0f, 601.0f };

    explicit Diffusor (uint32_t seed);

    // Allocates the lines the first time (and when a higher rate needs longer output lines);
    // draws new modulation rates; then clear().
    void prepare (double sampleRate) override;
    void setSize (float size, bool smooth) override;
    void process (float* left, float* right, int numSamples, float dryGain, float wetGain) override;
    void clear() override;

    // Samples the diffuser at this size may ring for at this rate (see TailLength.h), its
    // ring reaching the output at `level` times what it holds.
    static double tailSamples (float size, double sampleRate, double level = 1.0);

    float getLineTarget (int line) const { return lines[(size_t) line].getTarget(); }
    float getLineLength (int line) const { return lines[(size_t) line].getLength(); }
    float getFeedback() const noexcept { return feedback; }
    float getAllpassGain() const noexcept { return allpassGain; }

private:
    // The most samples a run takes, for its scratch arrays.
    static constexpr int runLength = ModulatedDelayLine::maxRun;

    void processRun (float* left, float* right, int n, float tapScale, float dryGain, float wetGain);
    // Allpass line k's length for the fourth root of the size, at a rate of rateRatio times
    // 44.1 kHz.
    static int lineLength (int line, float root, float rateRatio);

    Random15 generator;
    std::array<float, numLines> phase {};
    std::array<float, numLines> rate {};
    float rateRatio = 1.0f;
    float allpassGain = 0.5f;
    float sizeRoot = 0.0f;
    float feedback = 0.0f;
    std::array<ModulatedDelayLine, numLines> lines;
    std::array<RingBuffer, numLines> outputLines;
    std::array<float, numLines> taps {};
};
